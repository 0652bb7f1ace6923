/*
 * Scripted process objects for tests of code that starts programs. FakeProcessLauncher::start
 * takes the next queued FakeProcessScript and wraps it in a FakeProcess. That process's stdout and
 * stderr can each be taken once, as a FakeReadStream that replays the stream's chunks. Tests queue
 * scripts with push before the code under test starts anything. Afterwards they inspect specs(),
 * process(i), and each process's waits() and signals(). The launcher and each process guard their
 * records with their own mutex.
 */
#pragma once
// Scripted stand-ins for the process interface, for tests of code that starts
// programs: each start hands out the next script and records the program,
// arguments and environment it was asked to start.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/process.h"

namespace vexlo::base {

struct FakeStreamScript {
  bool available = true;               // false: the pipe cannot be taken
  std::vector<std::string> chunks;     // handed out one per read
  std::optional<std::string> failure;  // read error after the chunks
};

// By default a process starts with pid 4242, offers both pipes with no output, and exits with
// status 0.
struct FakeProcessScript {
  std::uint32_t pid = 4242;
  FakeStreamScript out;
  FakeStreamScript err;
  Result<ExitStatus> exit = ExitStatus::exited(0);
};

class FakeReadStream final : public ReadStream {
 public:
  explicit FakeReadStream(FakeStreamScript script) : m_script(std::move(script)) {}
  // Serves the current chunk, never more than `size` and never across a chunk boundary. Used-up or
  // empty chunks are skipped, so an empty chunk does not look like end of stream. Example: chunks
  // {"abc", "de"} read with size 2 give "ab", "c", "de", then 0. After the last chunk, every
  // further call repeats the scripted failure, or returns 0 if there is none.
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    while (m_next < m_script.chunks.size()) {
      std::string& chunk = m_script.chunks[m_next];
      if (m_offset == chunk.size()) {
        ++m_next;
        m_offset = 0;
        continue;
      }
      const std::size_t n = std::min(size, chunk.size() - m_offset);
      chunk.copy(buffer, n, m_offset);
      m_offset += n;
      return n;
    }
    if (m_script.failure) return makeError(*m_script.failure);
    return std::size_t{0};
  }

 private:
  FakeStreamScript m_script;
  std::size_t m_next = 0;
  std::size_t m_offset = 0;
};

class FakeProcess final : public Process {
 public:
  explicit FakeProcess(FakeProcessScript script) : m_script(std::move(script)) {}

  [[nodiscard]] std::uint32_t pid() const override { return m_script.pid; }
  std::unique_ptr<ReadStream> takeStdout() override { return take(m_script.out, m_outTaken); }
  std::unique_ptr<ReadStream> takeStderr() override { return take(m_script.err, m_errTaken); }
  std::unique_ptr<WriteStream> takeStdin() override { return nullptr; }
  Result<ExitStatus> wait() override {
    std::lock_guard lock(m_mutex);
    ++m_waits;
    return m_script.exit;
  }
  // Goes through wait, so it also counts in waits(), and it reports the process as finished with
  // the scripted status whenever wait succeeds.
  Result<std::optional<ExitStatus>> tryWait() override {
    auto status = wait();
    if (!status) return Error{status.error()};
    return std::optional<ExitStatus>(*status);
  }
  bool signal(int sig) override {
    std::lock_guard lock(m_mutex);
    m_signals.push_back(sig);
    return true;
  }

  std::vector<int> signals() const {
    std::lock_guard lock(m_mutex);
    return m_signals;
  }
  int waits() const {
    std::lock_guard lock(m_mutex);
    return m_waits;
  }

 private:
  // Each pipe yields a stream at most once. The stream gets its own copy of the script, so reading
  // it leaves the process's script unchanged.
  std::unique_ptr<ReadStream> take(const FakeStreamScript& script, bool& taken) {
    std::lock_guard lock(m_mutex);
    if (!script.available || taken) return nullptr;
    taken = true;
    return std::make_unique<FakeReadStream>(script);
  }

  FakeProcessScript m_script;
  mutable std::mutex m_mutex;
  bool m_outTaken = false;
  bool m_errTaken = false;
  std::vector<int> m_signals;
  int m_waits = 0;
};

class FakeProcessLauncher final : public ProcessLauncher {
 public:
  // Queues the outcome of the next start: a script, or a start failure.
  void push(Result<FakeProcessScript> next) {
    std::lock_guard lock(m_mutex);
    m_scripts.push_back(std::move(next));
  }

  // The spec is recorded before anything can fail, so specs() counts every attempt, while
  // process(i) indexes only successful starts. Example: after push(error) then push(script), two
  // starts leave two specs, and process(0) belongs to the second start.
  Result<std::shared_ptr<Process>> start(const ProcessSpec& spec) override {
    std::lock_guard lock(m_mutex);
    m_specs.push_back(spec);
    if (m_scripts.empty()) return makeError("no script queued");
    auto next = std::move(m_scripts.front());
    m_scripts.pop_front();
    if (!next) return Error{next.error()};
    auto process = std::make_shared<FakeProcess>(std::move(*next));
    m_processes.push_back(process);
    return std::shared_ptr<Process>(process);
  }

  std::vector<ProcessSpec> specs() const {
    std::lock_guard lock(m_mutex);
    return m_specs;
  }
  std::shared_ptr<FakeProcess> process(std::size_t index) const {
    std::lock_guard lock(m_mutex);
    return index < m_processes.size() ? m_processes[index] : nullptr;
  }

 private:
  mutable std::mutex m_mutex;
  std::deque<Result<FakeProcessScript>> m_scripts;
  std::vector<ProcessSpec> m_specs;
  std::vector<std::shared_ptr<FakeProcess>> m_processes;
};

}  // namespace vexlo::base
