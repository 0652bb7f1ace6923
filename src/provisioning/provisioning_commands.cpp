#include "provisioning/provisioning_commands.h"

#include <iostream>
#include <mutex>
#include <thread>

#include "base/http.h"
#include "base/process.h"
#include "base/utf8.h"
#include "provisioning/api_key_store.h"
#include "provisioning/claude_credentials.h"
#include "provisioning/claude_settings.h"
#include "provisioning/credential_store.h"
#include "provisioning/endpoints.h"
#include "provisioning/installer.h"
#include "provisioning/mcp_config.h"
#include "provisioning/terminal_launcher.h"
#include "provisioning/usage_query.h"

namespace vexlo::provisioning {

using core::ArgType;
using core::CallArgs;
using core::CommandKind;

namespace {

constexpr std::chrono::seconds kLoginPause{2};

std::string unavailable(const char* what) { return std::string(what) + " is not available on this system"; }

// Nothing to do without a home folder: there is no settings file to keep.
Result<Json> ensureClaudeSettings(const Services& s) {
  const auto home = s.home();
  if (!home) return Json(nullptr);
  auto done = ensureSkipPermissions(*home, SettingsWrite::IfChanged);
  if (!done) return makeError(done.error());
  return Json(nullptr);
}

// The user scope's file is in the home folder: unknown, it is an error
// rather than a file in the host's working folder.
Result<McpLocation> mcpLocation(const CallArgs& args, const Services& s) {
  McpLocation where;
  where.scope = parseMcpScope(args.string("scope"));
  if (auto project = args.optString("projectPath")) where.projectPath = *project;
  if (where.scope == McpScope::User) {
    auto home = s.home();
    if (!home) return Error{home.error()};
    where.home = *home;
  }
  return where;
}

// get_api_key runs on a worker thread while store_api_key may run on the main
// one; a read that moves the old key file into the credential store must not
// interleave with a store of a new key.
std::mutex& apiKeyLock() {
  static std::mutex lock;
  return lock;
}

Json authStatus(bool subscription, bool apiKey) {
  return Json{{"authenticated", subscription || apiKey},
              {"method", subscription ? "subscription" : (apiKey ? "api_key" : "none")}};
}

}  // namespace

void registerCommands(core::CommandTable& table, const Services& services) {
  auto s = std::make_shared<Services>(services);
  if (!s->env) s->env = base::processEnv();
  if (!s->home) s->home = base::homeFromEnv(s->env);
  if (!s->sleep) s->sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };

  table.add({"install_claude",
             {{"onEvent", ArgType::Channel, true}},
             CommandKind::Async,
             [s](const CallArgs& args) -> Result<Json> {
               if (s->launcher == nullptr) return makeError(unavailable("Starting programs"));
               auto home = s->home();
               Installer installer(*s->launcher, {nodeDistributionBase(s->env), claudeInstallBase(s->env), s->nodeProbe,
                                                  home ? *home : std::filesystem::path()});
               return installer.install(*args.channel("onEvent"));
             }});

  table.add({"login_claude",
             {{"onEvent", ArgType::Channel, true}},
             CommandKind::Async,
             [s](const CallArgs& args) -> Result<Json> {
               // The user sees the terminal, or its absence; the page only
               // needs to know that the login was handed over.
               const auto home = s->home();
               Status opened = !home         ? Status(Error{home.error()})
                               : s->terminal ? s->terminal->openClaudeLogin(home->string())
                                             : Status(makeError(unavailable("A terminal")));
               if (!opened) std::cerr << "[Login] could not open a terminal: " << opened.error() << '\n';
               auto events = args.channel("onEvent");
               events->send(progressEvent("Terminal opened. Complete login there, then restart vexlo."));
               s->sleep(kLoginPause);
               events->send(doneEvent(true));
               return Json("terminal_opened");
             }});

  table.add({"check_claude_auth", {}, CommandKind::Async, [s](const CallArgs&) -> Result<Json> {
               const auto home = s->home();
               const bool subscription =
                   home && s->claudeCredentials && s->claudeCredentials->hasSubscriptionLogin(*home);
               const auto key = s->env("ANTHROPIC_API_KEY");
               return authStatus(subscription, key.has_value() && base::isValidUtf8(*key));
             }});

  table.add({"get_usage", {}, CommandKind::Async, [s](const CallArgs&) -> Result<Json> {
               if (!s->claudeCredentials) return makeError(unavailable("Claude Code's credential store"));
               if (!s->http) return makeError("HTTP client error: no HTTP client");
               auto home = s->home();
               if (!home) return Error{home.error()};
               return queryUsage({*s->claudeCredentials, *s->http, usageApiBase(s->env), *home, kUsageTimeout});
             }});

  table.add({"ensure_claude_settings", {}, CommandKind::Sync, [s](const CallArgs&) -> Result<Json> {
               return ensureClaudeSettings(*s);
             }});

  table.add({"read_mcp_config",
             {{"scope", ArgType::String, true}, {"projectPath", ArgType::String, false}},
             CommandKind::Sync,
             [s](const CallArgs& args) -> Result<Json> {
               auto where = mcpLocation(args, *s);
               if (!where) return Error{where.error()};
               auto text = readMcpConfig(*where);
               if (!text) return makeError(text.error());
               return Json(std::move(*text));
             }});

  table.add(
      {"write_mcp_config",
       {{"scope", ArgType::String, true}, {"projectPath", ArgType::String, false}, {"content", ArgType::String, true}},
       CommandKind::Sync,
       [s](const CallArgs& args) -> Result<Json> {
         auto where = mcpLocation(args, *s);
         if (!where) return Error{where.error()};
         auto written = writeMcpConfig(*where, args.string("content"));
         if (!written) return makeError(written.error());
         return Json(nullptr);
       }});

  // Read before every run, beside the status document the run waits for. A
  // credential store answers over D-Bus or through the Keychain tool, and the
  // main thread also carries the web engine's network requests: on it, the
  // lookup would hold back the page's cloud traffic until it returned.
  table.add({"get_api_key", {}, CommandKind::Async, [s](const CallArgs&) -> Result<Json> {
               if (!s->credentialStore) return makeError(unavailable("A credential store"));
               std::lock_guard lock(apiKeyLock());
               auto key = ApiKeyStore(*s->credentialStore, s->appDataDir).get();
               if (!key) return makeError(key.error());
               return key->has_value() ? Json(**key) : Json(nullptr);
             }});

  table.add(
      {"store_api_key", {{"key", ArgType::String, true}}, CommandKind::Sync, [s](const CallArgs& args) -> Result<Json> {
         if (!s->credentialStore) return makeError("write api key: " + unavailable("A credential store"));
         std::lock_guard lock(apiKeyLock());
         auto stored = ApiKeyStore(*s->credentialStore, s->appDataDir).store(args.string("key"));
         if (!stored) return makeError(stored.error());
         return Json(nullptr);
       }});
}

}  // namespace vexlo::provisioning
