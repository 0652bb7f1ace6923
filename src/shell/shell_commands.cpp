/*
 * Registers the shell commands the page can call, each a named handler with typed arguments that
 * turns a desktop service call into JSON or an error. All handlers share one ShellCommandContext
 * moved onto the heap, so it lives as long as the table keeps any handler. Commands that only act
 * return null on success, and a service failure becomes an error carrying the service's message.
 * The updater commands are fixed replies that never reach a service.
 */
#include "shell/shell_commands.h"

#include <iostream>
#include <memory>

namespace vexlo::shell {

using core::ArgType;
using core::CallArgs;
using core::CommandKind;

namespace {

constexpr const char* kNoUpdate = "No update available";

}  // namespace

void registerShellCommands(core::CommandTable& table, ShellCommandContext context) {
  // A shared pointer so each handler's copy refers to the same context.
  auto ctx = std::make_shared<ShellCommandContext>(std::move(context));

  table.add({"shell_open",
             {{"path", ArgType::String, true}, {"with", ArgType::String, false}},
             CommandKind::Sync,
             [ctx](const CallArgs& a) -> Result<Json> {
               // A path that cannot be classified is rejected before any opener is looked at.
               auto target = classifyOpenTarget(a.string("path"));
               if (!target) return makeError(target.error());
               std::optional<std::string> opener;
               // with is optional; when given, checkOpener must accept it, and the value it
               // returns is used rather than the raw argument.
               if (auto with = a.optString("with")) {
                 auto checked = checkOpener(*with);
                 if (!checked) return makeError(checked.error());
                 opener = std::move(checked).value();
               }
               // Only local targets are checked; a launcher is shown in the file manager instead,
               // and the call still returns null, so the page cannot tell it was not opened.
               if (!target->localPath.empty() && isLauncher(target->localPath)) {
                 // A program or launcher the page (or a file it wrote) names
                 // would run; the person sees it in the file manager instead.
                 std::cout << "[Shell] Not opening " << target->localPath
                           << ": it is a program or launcher; showing it in the file manager" << std::endl;
                 auto revealed = ctx->services->revealInFileManager(target->localPath);
                 if (!revealed) return makeError(revealed.error());
                 return Json(nullptr);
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
               // Both flags default to false, so a call with no arguments chooses a single file.
               FileDialogOptions options{a.optBool("directory").value_or(false), a.optBool("multiple").value_or(false),
                                         a.optString("title"), a.optString("defaultPath")};
               // The chooser's JSON is returned as it is, including null on cancel.
               return ctx->services->chooseFiles(options);
             }});

  table.add({"process_restart", {}, CommandKind::Sync, [ctx](const CallArgs&) -> Result<Json> {
               ctx->services->restart();
               return Json(nullptr);
             }});

  table.add({"notification_show",
             {{"title", ArgType::String, true}, {"body", ArgType::String, true}},
             CommandKind::Sync,
             [ctx](const CallArgs& a) -> Result<Json> {
               auto status = ctx->services->notify(a.string("title"), a.string("body"));
               if (!status) return makeError(status.error());
               return Json(nullptr);
             }});

  table.add({"local_cloud_pending_actions",
             {{"email", ArgType::String, true}},
             CommandKind::Sync,
             [ctx](const CallArgs& a) -> Result<Json> {
               // An empty function means there is no embedded cloud to ask.
               if (!ctx->pendingCloudActions) {
                 return makeError("No pending actions: this build uses a Firebase project, which sends its e-mail");
               }
               return ctx->pendingCloudActions(a.string("email"));
             }});

  table.add({"window_state", {}, CommandKind::Sync, [ctx](const CallArgs&) -> Result<Json> {
               return ctx->services->windowState();
             }});

  table.add({"autostart_is_enabled", {}, CommandKind::Sync, [ctx](const CallArgs&) -> Result<Json> {
               // Answers with a plain boolean rather than null.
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
  // Accepts an event channel but never writes to it; it always fails with kNoUpdate.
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

  // Returns the config JSON held in the context, unchanged.
  table.add({"app_config", {}, CommandKind::Sync, [ctx](const CallArgs&) -> Result<Json> { return ctx->appConfig; }});
}

}  // namespace vexlo::shell
