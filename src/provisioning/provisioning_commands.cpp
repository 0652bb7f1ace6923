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

// Answer by then at the latest (see CommandSpec::timeLimit). A helper tool or
// a file probe answers in well under a second; the installer downloads and
// runs scripts; the key commands may wait on a keyring that asks the person
// (each credential-store call has its own limit, a read may move the old key
// file into the store, so two calls fit).
constexpr std::chrono::milliseconds kToolLimit{30'000};
constexpr std::chrono::milliseconds kInstallLimit{30 * 60'000};
constexpr std::chrono::milliseconds kUsageLimit{60'000};
constexpr std::chrono::milliseconds kKeyLimit{130'000};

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

// Both key commands run on worker threads; a read that moves the old key file
// into the credential store must not interleave with a store of a new key.
std::mutex& apiKeyLock() {
  static std::mutex lock;
  return lock;
}

// The configuration commands run on worker threads; two writes of one of
// Claude Code's files must not interleave their read-modify-write.
std::mutex& claudeFilesLock() {
  static std::mutex lock;
  return lock;
}

// Where the OS has no credential store the key can still go to the key file.
class NoCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(const CredentialId&) override { return makeError(unavailable()); }
  Status write(const CredentialId&, const std::string&) override { return makeError(unavailable()); }

 private:
  static std::string unavailable() { return "A credential store is not available on this system"; }
};

CredentialStore& credentialStoreOf(const Services& s) {
  static NoCredentialStore none;
  return s.credentialStore ? *s.credentialStore : none;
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
             },
             kInstallLimit});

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
             },
             kToolLimit});

  table.add({"check_claude_auth",
             {},
             CommandKind::Async,
             [s](const CallArgs&) -> Result<Json> {
               const auto home = s->home();
               const bool subscription =
                   home && s->claudeCredentials && s->claudeCredentials->hasSubscriptionLogin(*home);
               const auto key = s->env("ANTHROPIC_API_KEY");
               return authStatus(subscription, key.has_value() && base::isValidUtf8(*key));
             },
             kToolLimit});

  table.add({"get_usage",
             {},
             CommandKind::Async,
             [s](const CallArgs&) -> Result<Json> {
               if (!s->claudeCredentials) return makeError(unavailable("Claude Code's credential store"));
               if (!s->http) return makeError("HTTP client error: no HTTP client");
               auto home = s->home();
               if (!home) return Error{home.error()};
               return queryUsage({*s->claudeCredentials, *s->http, usageApiBase(s->env), *home, kUsageTimeout});
             },
             kUsageLimit});

  // Claude Code's files can be large (its state file keeps every project's
  // history), so they are read and written off the UI thread.
  table.add({"ensure_claude_settings", {}, CommandKind::Async, [s](const CallArgs&) -> Result<Json> {
               std::lock_guard lock(claudeFilesLock());
               return ensureClaudeSettings(*s);
             }});

  table.add({"read_mcp_config",
             {{"scope", ArgType::String, true}, {"projectPath", ArgType::String, false}},
             CommandKind::Async,
             [s](const CallArgs& args) -> Result<Json> {
               auto where = mcpLocation(args, *s);
               if (!where) return Error{where.error()};
               std::lock_guard lock(claudeFilesLock());
               auto text = readMcpConfig(*where);
               if (!text) return makeError(text.error());
               return Json(std::move(*text));
             }});

  table.add(
      {"write_mcp_config",
       {{"scope", ArgType::String, true}, {"projectPath", ArgType::String, false}, {"content", ArgType::String, true}},
       CommandKind::Async,
       [s](const CallArgs& args) -> Result<Json> {
         auto where = mcpLocation(args, *s);
         if (!where) return Error{where.error()};
         std::lock_guard lock(claudeFilesLock());
         auto written = writeMcpConfig(*where, args.string("content"));
         if (!written) return makeError(written.error());
         return Json(nullptr);
       }});

  // Read before every run. A credential store answers over D-Bus or through
  // the Keychain tool and may ask the person to unlock it: never on the UI
  // thread, which also carries the web engine's network requests.
  table.add({"get_api_key",
             {},
             CommandKind::Async,
             [s](const CallArgs&) -> Result<Json> {
               std::lock_guard lock(apiKeyLock());
               auto key = ApiKeyStore(credentialStoreOf(*s), s->appDataDir).get();
               if (!key) return makeError(key.error());
               return key->has_value() ? Json(**key) : Json(nullptr);
             },
             kKeyLimit});

  // `keyFile`: the person chose this program's own key file over a keyring
  // that refused or did not answer; the choice is remembered.
  table.add({"store_api_key",
             {{"key", ArgType::String, true}, {"keyFile", ArgType::Boolean, false}},
             CommandKind::Async,
             [s](const CallArgs& args) -> Result<Json> {
               const auto place = args.optBool("keyFile").value_or(false) ? KeyPlace::KeyFile : KeyPlace::Remembered;
               std::lock_guard lock(apiKeyLock());
               auto stored = ApiKeyStore(credentialStoreOf(*s), s->appDataDir).store(args.string("key"), place);
               if (!stored) return makeError(stored.error());
               return Json(nullptr);
             },
             kKeyLimit});
}

}  // namespace vexlo::provisioning
