#pragma once
// One prompt through Claude Code: start it in the project folder, stream its
// output as run events, register it so it can be stopped, and end with the
// result text or an error text the page understands ("stopped", "Claude
// exited with code …").

#include <functional>
#include <memory>
#include <string>

#include "approval/approval_service.h"
#include "base/process.h"
#include "base/result.h"
#include "core/event_sink.h"
#include "runner/claude_command_line.h"
#include "runner/claude_locator.h"
#include "runner/run_journal.h"
#include "runner/run_registry.h"

namespace vexlo::runner {

class ClaudeRunner {
 public:
  using EnvironmentSource = std::function<HostEnvironment()>;

  ClaudeRunner(base::ProcessLauncher& launcher, std::shared_ptr<RunRegistry> registry, EnvironmentSource environment,
               ExistsProbe exists = pathExists)
      : m_launcher(launcher),
        m_registry(std::move(registry)),
        m_environment(std::move(environment)),
        m_exists(std::move(exists)) {}

  // Blocks for the whole run. Events go to `sink`, all before this returns.
  Result<std::string> run(const RunRequest& request, const core::EventSinkPtr& sink);

  [[nodiscard]] RunRegistry& registry() { return *m_registry; }
  // Notes every started process in `journal` until the run has reaped it.
  void setJournal(std::shared_ptr<RunJournal> journal) { m_journal = std::move(journal); }
  // Where asking runs send their permission prompts; without one they fail.
  void setApprovals(std::shared_ptr<approval::ApprovalService> approvals) { m_approvals = std::move(approvals); }

 private:
  base::ProcessLauncher& m_launcher;
  std::shared_ptr<RunRegistry> m_registry;
  EnvironmentSource m_environment;
  ExistsProbe m_exists;
  std::shared_ptr<RunJournal> m_journal;
  std::shared_ptr<approval::ApprovalService> m_approvals;
};

}  // namespace vexlo::runner
