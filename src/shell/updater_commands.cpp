/*
 * Offers the updater to the page as five commands that share one handle table. A check stores the
 * update it finds and returns its handle as "rid"; a download stores the archive path under a
 * second handle; install takes both handles. The page holds only these numbers across calls, while
 * the update and archive objects stay in this process. updater_download_and_install does both
 * steps in one call without giving the archive a handle, and updater_release drops either kind.
 */
#include "shell/updater_commands.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <variant>

#include "base/http.h"
#include "platform/platform.h"
#include "shell/app_version.h"
#include "updater/update_config.h"

namespace vexlo::shell {

using core::ArgType;
using core::CallArgs;
using core::CommandKind;

namespace {

// Updates found and archives downloaded, by handle. Commands run on worker
// threads, so every access is locked.
class Handles {
 public:
  using Entry = std::variant<std::shared_ptr<const updater::Update>, std::filesystem::path>;

  // Handles count up from 1 and are not reused until the 32-bit counter wraps, so a released
  // handle names nothing afterwards.
  std::uint32_t add(Entry entry) {
    std::lock_guard lock(m_mutex);
    const std::uint32_t id = m_next++;
    m_entries.emplace(id, std::move(entry));
    return id;
  }
  std::shared_ptr<const updater::Update> update(std::uint32_t id) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(id);
    if (it == m_entries.end()) return nullptr;
    // A handle of the other kind counts as unknown: an archive handle passed as "rid" gives null,
    // just as a released handle does.
    auto* update = std::get_if<std::shared_ptr<const updater::Update>>(&it->second);
    return update ? *update : nullptr;
  }
  std::optional<std::filesystem::path> archive(std::uint32_t id) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(id);
    if (it == m_entries.end()) return std::nullopt;
    auto* path = std::get_if<std::filesystem::path>(&it->second);
    return path ? std::optional(*path) : std::nullopt;
  }
  // Returns whether the handle existed; the commands ignore this, so releasing twice does not
  // fail.
  bool release(std::uint32_t id) {
    std::lock_guard lock(m_mutex);
    return m_entries.erase(id) > 0;
  }

 private:
  std::mutex m_mutex;
  std::uint32_t m_next = 1;
  std::map<std::uint32_t, Entry> m_entries;
};

constexpr const char* kUnknownUpdate = "No update with this handle: check for updates again";

struct Downloaded {
  std::shared_ptr<const updater::Update> update;
  std::filesystem::path archive;
};

// The update a call names by "rid", downloaded with its progress sent to the
// call's "onEvent" channel.
Result<Downloaded> downloadNamedUpdate(updater::Updater& facility, Handles& handles, const CallArgs& a) {
  // Both commands that call this declare "rid" as required.
  auto update = handles.update(*a.optUInt32("rid"));
  if (!update) return makeError(kUnknownUpdate);
  auto channel = a.channel("onEvent");
  // Each progress event is forwarded to the page's channel as it arrives.
  auto archive = facility.download(*update, [&channel](const Json& event) { channel->send(event); });
  if (!archive) return makeError(archive.error());
  return Downloaded{std::move(update), std::move(archive).value()};
}

}  // namespace

updater::UpdaterConfig buildUpdaterConfig(const std::filesystem::path& executable, const base::EnvLookup& env,
                                          bool testEnvironment) {
  updater::UpdaterConfig config;
  config.baseUrl = updater::build::kUpdateBaseUrl;
  config.publicKey = updater::build::kUpdatePublicKey;
  // Only a test build reads the two overrides from the environment; otherwise the compiled-in
  // address and key stay.
  if (testEnvironment) {
    if (auto url = env("VEXLO_TEST_UPDATE_BASE_URL")) config.baseUrl = *url;
    if (auto key = env("VEXLO_TEST_UPDATE_PUBLIC_KEY")) config.publicKey = *key;
  }
  config.currentVersion = appVersion();
  config.location = updater::locateInstall(executable);
  return config;
}

std::unique_ptr<updater::Updater> makeBuildUpdater(const std::filesystem::path& executable) {
  // One HTTP client is created on the first call and is shared by every updater this builds, for
  // the rest of the process.
  static const auto http = http::makeCurlClient();
  return std::make_unique<updater::Updater>(
      buildUpdaterConfig(executable, base::processEnv(), updater::build::kTestEnvironment), *http,
      platform::systemProcessLauncher());
}

void registerUpdaterCommands(core::CommandTable& table, updater::Updater& updater) {
  auto handles = std::make_shared<Handles>();
  // The commands keep only a pointer to `updater`, so it must outlive the table's use of them.
  updater::Updater* facility = &updater;

  table.add({"updater_check", {}, CommandKind::Async, [facility, handles](const CallArgs&) -> Result<Json> {
               auto found = facility->check();
               if (!found) return makeError(found.error());
               // When no update is available the result is null rather than an error, so the page
               // can tell "up to date" apart from a failed check.
               if (!found->has_value()) return Json(nullptr);
               auto update = std::make_shared<const updater::Update>(std::move(**found));
               Json record = updater::describeUpdate(*update);
               record["rid"] = handles->add(update);
               return record;
             }});

  table.add({"updater_download",
             {{"rid", ArgType::UInt32, true}, {"onEvent", ArgType::Channel, false}},
             CommandKind::Async,
             [facility, handles](const CallArgs& a) -> Result<Json> {
               auto downloaded = downloadNamedUpdate(*facility, *handles, a);
               if (!downloaded) return makeError(downloaded.error());
               // The result is the archive handle that the page passes back as "bytesRid".
               return Json(handles->add(std::move(downloaded->archive)));
             }});

  table.add({"updater_install",
             {{"rid", ArgType::UInt32, true}, {"bytesRid", ArgType::UInt32, true}},
             CommandKind::Async,
             [facility, handles](const CallArgs& a) -> Result<Json> {
               auto update = handles->update(*a.optUInt32("rid"));
               auto archive = handles->archive(*a.optUInt32("bytesRid"));
               // A handle that is missing, or of the wrong kind, gives the same message, which
               // asks for a new check.
               if (!update || !archive) return makeError(kUnknownUpdate);
               auto installed = facility->install(*update, *archive);
               if (!installed) return makeError(installed.error());
               // The archive handle is released only after a successful install. The update handle
               // stays until updater_release, and after a failed install both handles remain for
               // another try.
               handles->release(*a.optUInt32("bytesRid"));
               return Json(nullptr);
             }});

  table.add({"updater_download_and_install",
             {{"rid", ArgType::UInt32, true}, {"onEvent", ArgType::Channel, false}},
             CommandKind::Async,
             [facility, handles](const CallArgs& a) -> Result<Json> {
               auto downloaded = downloadNamedUpdate(*facility, *handles, a);
               if (!downloaded) return makeError(downloaded.error());
               auto installed = facility->install(*downloaded->update, downloaded->archive);
               if (!installed) return makeError(installed.error());
               return Json(nullptr);
             }});

  table.add({"updater_release",
             {{"rid", ArgType::UInt32, true}},
             CommandKind::Sync,
             [handles](const CallArgs& a) -> Result<Json> {
               handles->release(*a.optUInt32("rid"));
               return Json(nullptr);
             }});
}

}  // namespace vexlo::shell
