#pragma once
// What this desktop trusts, kept in its own data folder rather than in the
// cloud, where anyone signed in to the account could add to it: the devices
// it paired, whether phone messages must be signed, and the project folders
// it serves. One small file, read on every call (a `vexlo invoke` in another
// process may have changed it), replaced atomically, readable by the user only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"

namespace vexlo::trust {

inline constexpr const char* kTrustFileName = "trust.json";

struct PairedDevice {
  std::string id;  // the pairing request's id, or a fresh one for a key paired by hand
  std::string name;
  std::string os;
  std::string publicKey;  // base64url of the SPKI DER
  std::string keyId;      // what a signed message names as its deviceId
  std::int64_t pairedAt = 0;
};

struct AdoptedProject {
  std::string projectId;
  std::string path;
};

struct TrustState {
  std::vector<PairedDevice> devices;
  bool requireSignatures = true;
  std::vector<AdoptedProject> projects;

  [[nodiscard]] const PairedDevice* deviceByKeyId(const std::string& keyId) const;
  [[nodiscard]] bool isAdopted(const std::string& projectId, const std::string& path) const;
};

class TrustStore {
 public:
  // `dataDir` empty: the data folder could not be resolved; every call fails.
  explicit TrustStore(const std::filesystem::path& dataDir);

  // A missing file is the empty state with signatures required. A file that
  // does not parse is an error, never silently replaced.
  Result<TrustState> load() const;

  // Reads, lets `change` edit, and writes back when it succeeded; one change
  // at a time within this process.
  Status modify(const std::function<Status(TrustState&)>& change);

 private:
  Result<TrustState> loadLocked() const;

  std::filesystem::path m_file;
  mutable std::mutex m_mutex;
};

}  // namespace vexlo::trust
