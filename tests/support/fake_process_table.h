/*
 * An in-memory runner::ProcessTable. Entries map a pid to a start time, and signal removes an
 * entry as if the process stopped, unless the entry ignores a terminate request. Tests seed it
 * with add, run the code under test, then check running() and the sent() log.
 */
#pragma once
// A process table in memory: processes by id with a start time, which stop
// (or ignore a stop) as a test says, and a log of every signal asked for.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runner/process_table.h"

namespace vexlo::testing {

class FakeProcessTable final : public runner::ProcessTable {
 public:
  struct Entry {
    std::string startTime;
    bool ignoresTerminate = false;
  };
  struct Sent {
    std::uint32_t pid;
    runner::StopSignal signal;
    friend bool operator==(const Sent&, const Sent&) = default;
  };

  explicit FakeProcessTable(std::uint32_t self = 1, std::string selfStart = "self") : m_self(self) {
    m_processes[self] = Entry{std::move(selfStart)};
  }

  void add(std::uint32_t pid, std::string startTime, bool ignoresTerminate = false) {
    std::lock_guard lock(m_mutex);
    m_processes[pid] = Entry{std::move(startTime), ignoresTerminate};
  }
  [[nodiscard]] bool running(std::uint32_t pid) const {
    std::lock_guard lock(m_mutex);
    return m_processes.count(pid) != 0;
  }
  [[nodiscard]] std::vector<Sent> sent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }

  [[nodiscard]] std::uint32_t selfPid() const override { return m_self; }
  [[nodiscard]] std::optional<std::string> startTime(std::uint32_t pid) const override {
    std::lock_guard lock(m_mutex);
    auto it = m_processes.find(pid);
    if (it == m_processes.end()) return std::nullopt;
    return it->second.startTime;
  }
  // Only a matching pid and start time is signalled; otherwise nothing is logged and false comes
  // back. Kill always removes the entry. Other signals remove it unless ignoresTerminate is set,
  // so such a process stays until a Kill.
  bool signal(std::uint32_t pid, const std::string& startTime, runner::StopSignal signal) override {
    std::lock_guard lock(m_mutex);
    auto it = m_processes.find(pid);
    if (it == m_processes.end() || it->second.startTime != startTime) return false;
    m_sent.push_back({pid, signal});
    if (signal == runner::StopSignal::Kill || !it->second.ignoresTerminate) m_processes.erase(it);
    return true;
  }
  // Answers at once and ignores the timeout. The process counts as gone when the pid is absent or
  // now carries a different start time.
  bool waitGone(std::uint32_t pid, const std::string& startTime, std::chrono::milliseconds) override {
    return this->startTime(pid) != startTime;
  }

 private:
  mutable std::mutex m_mutex;
  std::uint32_t m_self;
  std::map<std::uint32_t, Entry> m_processes;
  std::vector<Sent> m_sent;
};

}  // namespace vexlo::testing
