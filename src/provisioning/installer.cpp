/*
 * Installs Node.js when the probe finds none, then runs the second install step, then sets skipped
 * permissions in the user's settings. Each step is a bash child whose output lines become progress
 * events. install sends a done event with false when a step exits unsuccessfully, or with true at
 * the end. A process that cannot be started or waited on returns an error with no done event.
 */
#include "provisioning/installer.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/line_reader.h"
#include "base/utf8.h"
#include "provisioning/claude_settings.h"
#include "provisioning/install_scripts.h"
#include "provisioning/shared_json_file.h"

namespace vexlo::provisioning {
namespace {

// The two output readers share one channel; a sink need not be thread-safe.
class SerialSink final : public core::EventSink {
 public:
  explicit SerialSink(core::EventSink& inner) : m_inner(inner) {}
  bool send(const Json& message) override {
    std::lock_guard lock(m_mutex);
    return m_inner.send(message);
  }

 private:
  core::EventSink& m_inner;
  std::mutex m_mutex;
};

// Sends one progress event per line until the stream ends; a read error ends the pump early.
Status pumpLines(base::ReadStream& stream, core::EventSink& events) {
  base::LineReader reader(stream);
  std::string_view line;
  for (;;) {
    auto more = reader.next(line);
    if (!more) return makeError(more.error());
    if (!*more) return okStatus();
    // Installer output is bytes; the page only takes text.
    events.send(progressEvent(base::toValidUtf8(line)));
  }
}

}  // namespace

Json progressEvent(const std::string& message) { return Json{{"type", "progress"}, {"message", message}}; }
Json doneEvent(bool success) { return Json{{"type", "done"}, {"success", success}}; }

Installer::Installer(base::ProcessLauncher& launcher, InstallerConfig config)
    : m_launcher(launcher), m_config(std::move(config)) {}

bool Installer::isNodeInstalled() {
  // A configured probe replaces the bash check entirely.
  if (m_config.nodeProbe) return m_config.nodeProbe();
  base::ProcessSpec spec;
  spec.program = "bash";
  spec.args = {"-c", nodeProbeScript()};
  spec.stdinMode = base::Stdio::Null;
  spec.stdoutMode = base::Stdio::Null;
  spec.stderrMode = base::Stdio::Null;
  auto started = m_launcher.start(spec);
  // A launch failure counts as not installed, so install goes on to install Node.js.
  if (!started) return false;
  auto status = (*started)->wait();
  return status && status->success();
}

Result<bool> Installer::runStep(core::EventSink& events, const std::string& program,
                                const std::vector<std::string>& args) {
  base::ProcessSpec spec;
  spec.program = program;
  spec.args = args;
  spec.stdinMode = base::Stdio::Null;
  spec.stdoutMode = base::Stdio::Pipe;
  spec.stderrMode = base::Stdio::Pipe;
  auto started = m_launcher.start(spec);
  if (!started) return makeError("Failed to start installer: " + started.error());
  auto process = *started;
  auto out = process->takeStdout();
  auto err = process->takeStderr();
  SerialSink serial(events);

  // Both streams at once: an installer blocked on a full stderr pipe would
  // never finish its stdout.
  std::thread errReader;
  // The thread holds err and serial by reference; both stay alive because the join below comes
  // before they leave scope.
  if (err) errReader = std::thread([&err, &serial] { (void)pumpLines(*err, serial); });
  if (out) (void)pumpLines(*out, serial);
  if (errReader.joinable()) errReader.join();

  auto status = process->wait();
  if (!status) return makeError("Installer failed: " + status.error());
  // An error means the exit status could not be obtained; false means the step ran and failed.
  return status->success();
}

Result<Json> Installer::install(core::EventSink& events) {
  if (!isNodeInstalled()) {
    events.send(progressEvent("Node.js not found. Installing Node.js..."));
    auto node =
        runStep(events, "bash",
                {"-c", nodeInstallScript(), "vexlo-node-install", m_config.nodeDistributionBase, nodeArchiveOs()});
    if (!node) return makeError(node.error());
    if (!*node) {
      events.send(doneEvent(false));
      return makeError("Node.js installation failed");
    }
    events.send(progressEvent("Node.js installed successfully."));
  }

  events.send(progressEvent("Installing Claude Code..."));
  auto claude =
      runStep(events, "bash", {"-c", claudeInstallScript(), "vexlo-claude-install", m_config.claudeInstallBase});
  if (!claude) return makeError(claude.error());
  if (!*claude) {
    events.send(doneEvent(false));
    return makeError("Claude Code installation failed");
  }

  events.send(progressEvent("Configuring Claude Code permissions..."));
  // An empty home skips the settings step, and done(true) is still sent.
  if (!m_config.home.empty()) {
    // Not fatal: Claude Code is installed either way, and a settings file we
    // cannot read is one we must not replace.
    (void)ensureSkipPermissions(m_config.home, SettingsWrite::Always);
  }
  events.send(doneEvent(true));
  return Json("installed");
}

}  // namespace vexlo::provisioning
