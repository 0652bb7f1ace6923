#pragma once
// The cloud the page talks to: the build's Firebase project or, in a build
// without one, the local cloud embedded in the program on a loopback port
// (also on the network for phones when the user chose so), or a vexlo-cloud
// of the user's own elsewhere.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "shell/app_config.h"
#include "shell/cloud_address.h"
#include "shell/network_settings.h"

namespace vexlo::shell {

class PageCloud {
 public:
  // Starts the embedded cloud (its data under `appDataDir`, on the network
  // too with `settings.phonesOnNetwork`) when the build has no Firebase
  // project. With `settings.ownCloud` nothing is embedded: the page uses that
  // cloud. An error when the embedded cloud cannot start.
  static Result<std::unique_ptr<PageCloud>> start(const std::filesystem::path& appDataDir, bool autoVerify,
                                                  const NetworkSettings& settings);
  ~PageCloud();
  PageCloud(const PageCloud&) = delete;
  PageCloud& operator=(const PageCloud&) = delete;

  [[nodiscard]] const std::optional<FirebaseSettings>& firebase() const { return m_firebase; }
  // The vexlo-cloud the page uses (embedded or the user's own); nullopt in
  // Firebase mode or when there is none.
  [[nodiscard]] std::optional<CloudAddress> address() const;
  // What phones need to reach the embedded cloud: {"available" (an embedded
  // cloud exists), "enabled" (asked for), "listening", "port", "urls",
  // "phoneUrl", "fingerprint", "authorityFile", "authorityUrl"}.
  [[nodiscard]] Json network() const;
  // Turns the embedded cloud's network listener on or off by starting the
  // cloud again on the same loopback port; the page's connections drop for a
  // moment and the SDK reconnects. An error (the cloud runs as before) when
  // there is no embedded cloud or the new one cannot start.
  Status setPhonesOnNetwork(bool enabled);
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
  std::optional<CloudAddress> m_ownCloud;
};

}  // namespace vexlo::shell
