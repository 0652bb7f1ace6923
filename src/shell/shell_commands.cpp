#include "shell/shell_commands.h"

#include <memory>

namespace vexlo::shell {

using core::ArgType;
using core::CallArgs;
using core::CommandKind;

namespace {

constexpr const char* kNoUpdate = "No update available";

}  // namespace

void registerShellCommands(core::CommandTable& table, ShellCommandContext context) {
  auto ctx = std::make_shared<ShellCommandContext>(std::move(context));

  table.add({"shell_open",
             {{"path", ArgType::String, true}, {"with", ArgType::String, false}},
             CommandKind::Sync,
             [ctx](const CallArgs& a) -> Result<Json> {
               auto target = classifyOpenTarget(a.string("path"));
               if (!target) return makeError(target.error());
               std::optional<std::string> opener;
               if (auto with = a.optString("with")) {
                 auto checked = checkOpener(*with);
                 if (!checked) return makeError(checked.error());
                 opener = std::move(checked).value();
               }
               auto status = ctx->services->openExternal(*target, opener);
               if (!status) return makeError(status.error());
               return Json(nullptr);
             }});

  table.add({"dialog_open",
             {{"directory", ArgType::Boolean, false},
              {"multiple", ArgType::Boolean, false},
              {"title", ArgType::String, false},
              {"defaultPath", ArgType::String, false}},
             CommandKind::Sync,
             [ctx](const CallArgs& a) -> Result<Json> {
               FileDialogOptions options{a.optBool("directory").value_or(false), a.optBool("multiple").value_or(false),
                                         a.optString("title"), a.optString("defaultPath")};
               return ctx->services->chooseFiles(options);
             }});

  table.add({"process_restart", {}, CommandKind::Sync, [ctx](const CallArgs&) -> Result<Json> {
               ctx->services->restart();
               return Json(nullptr);
             }});

  table.add({"autostart_is_enabled", {}, CommandKind::Sync, [ctx](const CallArgs&) -> Result<Json> {
               return Json(ctx->autostart.isEnabled());
             }});
  table.add({"autostart_enable", {}, CommandKind::Sync, [ctx](const CallArgs&) -> Result<Json> {
               auto status = ctx->autostart.enable();
               if (!status) return makeError(status.error());
               return Json(nullptr);
             }});
  table.add({"autostart_disable", {}, CommandKind::Sync, [ctx](const CallArgs&) -> Result<Json> {
               auto status = ctx->autostart.disable();
               if (!status) return makeError(status.error());
               return Json(nullptr);
             }});

  // Until the update flow lands there is never an update, and checking
  // must not touch the network.
  table.add({"updater_check", {}, CommandKind::Async, [](const CallArgs&) -> Result<Json> { return Json(nullptr); }});
  table.add({"updater_download",
             {{"onEvent", ArgType::Channel, false}},
             CommandKind::Async,
             [](const CallArgs&) -> Result<Json> { return makeError(kNoUpdate); }});
  table.add({"updater_install", {}, CommandKind::Async, [](const CallArgs&) -> Result<Json> {
               return makeError(kNoUpdate);
             }});
  table.add({"updater_download_and_install",
             {{"onEvent", ArgType::Channel, false}},
             CommandKind::Async,
             [](const CallArgs&) -> Result<Json> { return makeError(kNoUpdate); }});
  table.add(
      {"updater_release", {}, CommandKind::Sync, [](const CallArgs&) -> Result<Json> { return makeError(kNoUpdate); }});

  table.add({"app_config", {}, CommandKind::Sync, [ctx](const CallArgs&) -> Result<Json> { return ctx->appConfig; }});
}

}  // namespace vexlo::shell
