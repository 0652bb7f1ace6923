#pragma once
// How this desktop marks a schedule or an alert that the person at the desktop
// made, so that it runs like one a paired device signed. A keyed hash
// (HMAC-SHA-256) over the same payload a phone signs, under a key that never
// leaves this desktop's data folder: a cloud write cannot make one, and a seal
// copied to another document or another field value does not verify.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vexlo::trust {

inline constexpr const char* kSealKeyFileName = "desktop-seal.key";
// The `deviceId` a sealed document carries instead of a paired device's key id.
inline constexpr const char* kDesktopDeviceId = "desktop";

class DesktopSeal {
 public:
  // `dataDir` empty: every call fails.
  explicit DesktopSeal(const std::filesystem::path& dataDir);

  // base64url of the seal over `payload`; makes the key (32 random bytes,
  // mode 0600) on first use.
  Result<std::string> seal(std::string_view payload);
  // True when `seal` is this desktop's seal over `payload`; false also when
  // no key was ever made.
  Result<bool> verify(std::string_view payload, std::string_view seal) const;

 private:
  Result<std::string> loadKey(bool create) const;
  std::filesystem::path m_file;
  std::mutex m_mutex;  // one key, also when two seals are the first at once
};

}  // namespace vexlo::trust
