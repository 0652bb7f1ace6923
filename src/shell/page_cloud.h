#pragma once
// The cloud the page talks to: the build's Firebase project or, in a build
// without one, the local cloud embedded in the program on a loopback port.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "shell/app_config.h"

namespace vexlo::shell {

class PageCloud {
 public:
  // Starts the embedded cloud (its data under `appDataDir`) when the build
  // has no Firebase project. An error when it cannot start.
  static Result<std::unique_ptr<PageCloud>> start(const std::filesystem::path& appDataDir, bool autoVerify);
  ~PageCloud();
  PageCloud(const PageCloud&) = delete;
  PageCloud& operator=(const PageCloud&) = delete;

  [[nodiscard]] const std::optional<FirebaseSettings>& firebase() const { return m_firebase; }
  // The embedded cloud's port; nullopt when it is not running.
  [[nodiscard]] std::optional<std::uint16_t> localPort() const;
  // The embedded cloud's waiting e-mail codes for one address (it sends no
  // mail, so the page shows them); empty without the embedded cloud.
  [[nodiscard]] std::function<Json(const std::string& email)> pendingActions() const;
  // Stops the embedded cloud, so that a successor can start.
  void stop();

 private:
  struct Local;
  PageCloud() = default;

  std::optional<FirebaseSettings> m_firebase;
  std::unique_ptr<Local> m_local;
};

}  // namespace vexlo::shell
