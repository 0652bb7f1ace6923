#pragma once
// The program's self-updater: reads the release manifest, checks everything
// it says against the build's minisign key, downloads the archive with
// progress events and installs it (archive_installer.h). Nothing is
// installed that has not been verified, and a release that is not newer
// than both the running version and the installed one is never offered or
// installed. The signature's trusted comment carries an expiry: a manifest
// past it is refused, so an old copy served in place of the current one
// cannot hide newer releases for longer than that.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/http.h"
#include "base/json.h"
#include "base/process.h"
#include "base/result.h"
#include "updater/install_location.h"
#include "updater/manifest.h"
#include "updater/minisign.h"

namespace vexlo::updater {

// The wall clock the manifest's expiry is judged by.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct UpdaterConfig {
  std::string baseUrl;    // the update server; empty turns updates off
  std::string publicKey;  // base64 of the minisign public key file
  std::string currentVersion;
  std::string platform = currentPlatform();
  InstallLocation location;
  WallClock now = [] { return std::chrono::system_clock::now(); };
};

// The manifest is small; a larger one (announced, or after the transfer's
// decompression) is refused before it fills memory.
inline constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{256} * 1024;

// A release that was found newer and whose signature metadata checked out.
struct Update {
  Release release;
  Signature signature;
  std::string currentVersion;
  InstallKind kind = InstallKind::Unmanaged;
};

// {"event":"Started","data":{"contentLength":N}} (no length when the server
// announced none), {"event":"Progress","data":{"chunkLength":N}},
// {"event":"Finished"}.
using ProgressSink = std::function<void(const Json& event)>;

// What the page receives for an update (without its handle).
Json describeUpdate(const Update& update);

class Updater {
 public:
  Updater(UpdaterConfig config, http::Client& http, base::ProcessLauncher& launcher);

  // The manifest's address ("<base>/updates/latest.json"); empty when off.
  [[nodiscard]] std::string manifestUrl() const;

  // nullopt when updates are off or no newer version is published.
  Result<std::optional<Update>> check();

  // Downloads and verifies the archive; the verified file's path.
  Result<std::filesystem::path> download(const Update& update, const ProgressSink& progress);

  // Verifies the downloaded file again and installs it.
  Status install(const Update& update, const std::filesystem::path& archive);

  // The program a restart should start: the current version of a per-user
  // install, otherwise `running`.
  [[nodiscard]] std::filesystem::path restartProgram(const std::filesystem::path& running) const;

  // At start: removes what an update left behind once this version runs.
  void finishStartup();

 private:
  Result<PublicKey> key() const;
  Result<std::string> fetchManifest(const std::string& url);
  Status checkFresh(const Signature& signature) const;
  Status checkNewer(const std::string& version) const;

  UpdaterConfig m_config;
  http::Client& m_http;
  base::ProcessLauncher& m_launcher;
  std::mutex m_busy;  // one download or installation at a time
};

}  // namespace vexlo::updater
