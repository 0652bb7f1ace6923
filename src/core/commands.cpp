/*
 * Builds the host command table by filling each subsystem's Services struct with the OS services
 * it needs and letting the subsystem register its commands. Environment and home lookups come from
 * the platform when there is one, otherwise from the process environment, so the table can be
 * built without OS services. The runner, approval service and broker are created together first,
 * then provisioning, system, power, trust and push register in turn.
 */
#include "core/commands.h"

#include "approval/approval_commands.h"
#include "base/env.h"
#include "base/http.h"
#include "base/process.h"
#include "platform/platform.h"
#include "power/power_commands.h"
#include "power/power_service.h"
#include "provisioning/credential_store.h"
#include "provisioning/provisioning_commands.h"
#include "push/push_commands.h"
#include "runner/leftover_runs.h"
#include "runner/run_journal.h"
#include "runner/run_registry.h"
#include "runner/runner_commands.h"
#include "system/system_commands.h"
#include "trust/trust_commands.h"

namespace vexlo::core {
namespace {

#ifdef VEXLO_TEST_ENVIRONMENT
// Decides whether test-only switches read from the environment can take effect.
constexpr bool kTestBuild = true;
#else
constexpr bool kTestBuild = false;
#endif

// The VAPID key's place in the OS credential store.
provisioning::CredentialId vapidKeyId() { return {"com.vexlo.desktop", "web-push-vapid-key"}; }

// Without a credential store push gets an empty SecretAccess; otherwise both callbacks share
// ownership of the store, so it lives as long as they do.
push::SecretAccess vapidSecret(const std::shared_ptr<provisioning::CredentialStore>& store) {
  if (!store) return {};
  return {[store] { return store->read(vapidKeyId()); },
          [store](const std::string& secret) { return store->write(vapidKeyId(), secret); }};
}

}  // namespace

// The one place that hands the OS services to the subsystems: each gets its
// own services and never sees the platform as a whole.
CommandTable buildCommandTable(AppContext& context) {
  // May be null; every use of p below is guarded, leaving the services it would supply unset.
  platform::Platform* p = context.platform;
  CommandTable table;
  // Without a platform (tests of the table) HOME is the only source of the
  // home folder.
  const base::EnvLookup env = p != nullptr ? p->env : base::processEnv();
  const base::HomeLookup home = p != nullptr ? p->home : base::homeFromEnv(env);

  runner::Services runnerServices;
  // The host environment is recomputed on each call of this function, from copies of the two
  // lookups.
  runnerServices.environment = [env, home] { return runner::HostEnvironment::from(env, home); };
  runnerServices.runner = std::make_shared<runner::ClaudeRunner>(platform::systemProcessLauncher(), runner::childPids(),
                                                                 runnerServices.environment);
  // Journalling and the leftover sweep need the platform's process service; without it runs are
  // not journalled and nothing is swept.
  if (p != nullptr && p->processes) {
    auto journal = std::make_shared<runner::RunJournal>(context.appDataDir / "runs", p->processes);
    runnerServices.runner->setJournal(journal);
    runnerServices.leftovers = std::make_shared<runner::LeftoverRuns>();
    // The sweep works on the same journal the new runner writes to.
    if (context.sweepLeftoverRuns) runnerServices.leftovers->sweepInBackground(journal, runner::kStopGrace);
  }
  // A time limit set in the context overrides the broker's default answer limit.
  runnerServices.approvals = std::make_shared<approval::ApprovalService>(
      platform::makeLocalSockets(env),
      std::make_shared<approval::ApprovalBroker>(std::make_shared<approval::SteadyClock>(),
                                                 context.approvalTimeLimit.value_or(approval::kAnswerTimeLimit)),
      platform::currentExecutable());
  runnerServices.runner->setApprovals(runnerServices.approvals);
  // The approval commands use the broker inside the same service the runner was given.
  approval::registerCommands(table, runnerServices.approvals->sharedBroker());
  runner::registerCommands(table, runnerServices);

  provisioning::Services provisioningServices;
  provisioningServices.appDataDir = context.appDataDir;
  provisioningServices.env = env;
  provisioningServices.home = home;
  if (p != nullptr) {
    provisioningServices.credentialStore = p->credentialStore;
    provisioningServices.claudeCredentials = p->claudeCredentials;
    provisioningServices.terminal = p->terminal;
  }
  provisioningServices.http = http::makeCurlClient();
  provisioningServices.launcher = &platform::systemProcessLauncher();
  provisioning::registerCommands(table, provisioningServices);

  system::Services systemServices;
  systemServices.appDataDir = context.appDataDir;
  systemServices.env = env;
  if (p != nullptr) {
    // The home folder is resolved once here; when the lookup yields nothing, system commands get
    // an empty path.
    auto homeDir = home();
    systemServices.homeDir = homeDir ? *homeDir : std::filesystem::path();
    systemServices.info = p->systemInfo.get();
    systemServices.clipboard = p->clipboard.get();
    systemServices.privacy = p->privacy.get();
  }
  system::registerCommands(table, systemServices);

  power::Services powerServices;
  // Without a platform the power subsystem gets a null service; the active flag is the
  // process-wide ASSERTION_ACTIVE in every case.
  powerServices.power = p != nullptr ? p->power.get() : nullptr;
  powerServices.active = &power::ASSERTION_ACTIVE;
  power::registerCommands(table, powerServices);

  trust::Services trustServices;
  trustServices.appDataDir = context.appDataDir;
  trust::registerCommands(table, trustServices);

  push::Services pushServices;
  pushServices.http = http::makeCurlClient();
  if (p != nullptr) pushServices.vapidSecret = vapidSecret(p->credentialStore);
  // Loopback endpoints are allowed only in a test build and only when the variable is exactly "1".
  pushServices.allowLoopbackEndpoints =
      kTestBuild && env("VEXLO_TEST_PUSH_LOOPBACK") == std::optional<std::string>("1");
  push::registerCommands(table, pushServices);
  return table;
}

}  // namespace vexlo::core
