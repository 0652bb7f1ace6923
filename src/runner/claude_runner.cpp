#include "runner/claude_runner.h"

#include <mutex>
#include <thread>

#include "base/line_reader.h"
#include "base/utf8.h"
#include "runner/run_permissions.h"
#include "runner/scratch_folder.h"
#include "runner/stderr_reader.h"
#include "runner/stream_decoder.h"

namespace vexlo::runner {

namespace {

// Passes events on until the run has answered; later events (a stderr line
// that arrives after a read error ended the run) are dropped, so the page
// never sees an event after the result.
class GatedSink final : public core::EventSink {
 public:
  explicit GatedSink(core::EventSinkPtr target) : m_target(std::move(target)) {}
  bool send(const Json& message) override {
    std::lock_guard lock(m_mutex);
    return m_target != nullptr && m_target->send(message);
  }
  void close() {
    std::lock_guard lock(m_mutex);
    m_target.reset();
  }

 private:
  std::mutex m_mutex;
  core::EventSinkPtr m_target;
};

// The run has answered early (a pipe, read or wait failure) but its process
// may still be running and registered: wait for it in the background so it
// never stays a zombie, then drop its entry (unless a newer run replaced it).
// The run's scratch folder, if any, goes only after the process ended.
void finishInBackground(std::shared_ptr<base::Process> process, std::shared_ptr<RunRegistry> registry,
                        std::shared_ptr<RunJournal> journal, std::string projectId, std::shared_ptr<RunTicket> ticket,
                        std::thread stderrThread, std::shared_ptr<ScratchFolder> scratch) {
  std::thread([process = std::move(process), registry = std::move(registry), journal = std::move(journal),
               projectId = std::move(projectId), ticket = std::move(ticket), stderrThread = std::move(stderrThread),
               scratch = std::move(scratch)]() mutable {
    // Pipes nobody reads any more are closed, or a child blocked writing to
    // one would never end.
    process->takeStdout().reset();
    process->takeStderr().reset();
    if (stderrThread.joinable()) stderrThread.join();
    (void)process->wait();
    registry->remove(projectId, *ticket);
    if (journal && ticket->pid != 0) journal->forget(ticket->pid);
    scratch.reset();
  }).detach();
}

base::ProcessSpec claudeSpec(const RunRequest& request, const std::string& program, const std::string& home) {
  base::ProcessSpec spec;
  // The locator found a bare "claude" in the host's working directory, not on
  // a PATH: start exactly that file.
  spec.program = program.find('/') == std::string::npos ? "./" + program : program;
  spec.args = buildClaudeArgs(request);
  spec.workDir = request.workDir;
  spec.setEnv["PATH"] = buildSearchPath(home, findNodeBinDir(home));
  spec.setEnv["HOME"] = home;
  if (!request.apiKey.empty()) spec.setEnv["ANTHROPIC_API_KEY"] = request.apiKey;
  // The prompt is an argument. Given the host's stdin, Claude Code 2.1 waits
  // 3 s for data on it, and under `vexlo invoke --stdin` would read the
  // commands meant for the host.
  spec.stdinMode = base::Stdio::Null;
  spec.stdoutMode = base::Stdio::Pipe;
  spec.stderrMode = base::Stdio::Pipe;
  // A group of its own, so a stop reaches what its tools started (a test
  // suite, a build) and not only Claude Code itself.
  spec.newSession = true;
  return spec;
}

}  // namespace

Result<std::string> ClaudeRunner::run(const RunRequest& request, const core::EventSinkPtr& sink) {
  const HostEnvironment env = m_environment();
  // Claude Code keeps its login and settings under the home folder; started
  // with a made-up one it would not find them.
  if (!env.home || env.home->empty()) return makeError("Failed to start claude: no home folder is known");
  const std::string program = findClaudePath(env, m_exists);
  // Lives until this returns: then what the run still asks about is denied.
  RunRequest prepared = request;
  auto asking = preparePermissions(prepared, m_approvals.get(), sink);
  if (!asking) return makeError("Failed to start claude (" + program + "): " + asking.error());
  std::shared_ptr<ScratchFolder> scratch;
  if (prepared.scratchFolder) {
    auto made = ScratchFolder::make(ScratchFolder::defaultParent());
    if (!made) return makeError("Failed to start claude (" + program + "): " + made.error());
    scratch = std::move(*made);
    prepared.workDir = scratch->path().string();
  }
  auto started = m_launcher.start(claudeSpec(prepared, program, *env.home));
  if (!started) return makeError("Failed to start claude (" + program + "): " + started.error());
  std::shared_ptr<base::Process> process = std::move(*started);

  auto ticket = std::make_shared<RunTicket>(process->pid(), process);
  if (*asking) (*asking)->watchStop([ticket] { return ticket->stopRequested.load(); });
  if (ticket->pid != 0) {
    if (m_journal) m_journal->record(ticket->pid, request.projectId);
    m_registry->add(request.projectId, ticket);
  }

  auto out = process->takeStdout();
  if (!out) {
    finishInBackground(process, m_registry, m_journal, request.projectId, ticket, std::thread(), scratch);
    return makeError("Failed to capture stdout");
  }
  auto err = process->takeStderr();
  if (!err) {
    out.reset();
    finishInBackground(process, m_registry, m_journal, request.projectId, ticket, std::thread(), scratch);
    return makeError("Failed to capture stderr");
  }

  auto gate = std::make_shared<GatedSink>(sink);
  auto stderrText = std::make_shared<std::string>();
  std::thread stderrThread([err = std::move(err), gate, stderrText] { *stderrText = readStderr(*err, *gate); });

  StreamDecoder decoder(*gate);
  base::LineReader reader(*out);
  std::string readError;
  std::string_view line;
  for (;;) {
    auto more = reader.next(line);
    if (!more) {
      readError = more.error();
      break;
    }
    if (!*more) break;
    if (!base::isValidUtf8(line)) {
      readError = "stream did not contain valid UTF-8";
      break;
    }
    decoder.decodeLine(line);
  }
  if (!readError.empty()) {
    out.reset();
    gate->close();
    finishInBackground(process, m_registry, m_journal, request.projectId, ticket, std::move(stderrThread), scratch);
    return makeError("Read error: " + readError);
  }
  out.reset();

  stderrThread.join();
  auto exit = process->wait();
  gate->close();
  if (!exit) {
    finishInBackground(process, m_registry, m_journal, request.projectId, ticket, std::thread(), scratch);
    return makeError("Process error: " + exit.error());
  }

  m_registry->remove(request.projectId, *ticket);
  if (m_journal && ticket->pid != 0) m_journal->forget(ticket->pid);
  const std::string& resultText = decoder.resultText();
  // Claude Code catches SIGTERM and exits with 143: a stop the user asked for
  // must still read as a stop, not as a failure.
  if (ticket->stopRequested && resultText.empty()) return makeError("stopped");
  if (exit->success() || !resultText.empty()) {
    if (decoder.resultIsError()) return makeError(resultText);
    return resultText;
  }
  if (exit->signaled) return makeError("stopped");
  return makeError("Claude exited with code " + std::to_string(exit->code) + ": " +
                   std::string(trimBlank(*stderrText)));
}

}  // namespace vexlo::runner
