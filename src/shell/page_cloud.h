#pragma once
// The cloud the page talks to: the build's Firebase project or, in a build
// without one, the local cloud embedded in the program on a loopback port.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/env.h"
#include "base/json.h"
#include "base/result.h"
#include "shell/app_config.h"

namespace vexlo::shell {

class PageCloud {
 public:
  // Starts the embedded cloud (its data under `appDataDir`) when the build
  // has no Firebase project. An error when it cannot start.
  //
  // VEXLO_TEST_CLOUD_PORT names a `vexlo-cloud` already running on that
  // loopback port instead: the page uses it and nothing is embedded. Tests
  // use it to take the cloud away and bring it back while the desktop runs.
  static Result<std::unique_ptr<PageCloud>> start(const std::filesystem::path& appDataDir, bool autoVerify,
                                                  const base::EnvLookup& env);
  ~PageCloud();
  PageCloud(const PageCloud&) = delete;
  PageCloud& operator=(const PageCloud&) = delete;

  [[nodiscard]] const std::optional<FirebaseSettings>& firebase() const { return m_firebase; }
  // The port of the loopback cloud the page uses (embedded or separate);
  // nullopt when there is none.
  [[nodiscard]] std::optional<std::uint16_t> localPort() const;
  // The embedded cloud's waiting e-mail codes for one address (it sends no
  // mail, so the page shows them); empty without the embedded cloud.
  [[nodiscard]] std::function<Json(const std::string& email)> pendingActions() const;
  // Told when the embedded cloud's writes start failing ("full",
  // "unwritable", "failing") and when they are stored again ("writable"),
  // once per change. It is called on a cloud request thread.
  using WriteHealthListener = std::function<void(const std::string& state)>;
  void setWriteHealthListener(WriteHealthListener listener);
  // Stops the embedded cloud and closes its database, so that a successor
  // can start.
  void stop();

 private:
  struct Local;
  struct HealthRelay;
  PageCloud() = default;

  std::optional<FirebaseSettings> m_firebase;
  std::unique_ptr<Local> m_local;
  // Shared with the cloud's observer, which may outlive a stopped PageCloud's listener.
  std::shared_ptr<HealthRelay> m_health;
  std::optional<std::uint16_t> m_separatePort;
};

}  // namespace vexlo::shell
