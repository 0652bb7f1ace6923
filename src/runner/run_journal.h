#pragma once
// A note in the data folder for every Claude Code process a run starts, kept
// until the run has reaped it: one file per process naming it (id and start
// time), its project and the instance that started it. An instance that ends
// without stopping its runs (killed, crashed) leaves the notes behind, and
// the next start stops what they name.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/process_table.h"

namespace vexlo::runner {

struct LeftoverRun {
  std::string projectId;
  std::uint32_t pid = 0;
  friend bool operator==(const LeftoverRun&, const LeftoverRun&) = default;
};

class RunJournal {
 public:
  RunJournal(std::filesystem::path dir, std::shared_ptr<ProcessTable> processes);

  // Notes a run's process. A note that cannot be written is reported on
  // standard error; the run goes on without it.
  void record(std::uint32_t pid, const std::string& projectId);
  // The run has reaped its process.
  void forget(std::uint32_t pid);

  // At start: stops every noted process whose instance has ended but which
  // still runs as the same process (id and start time both match) with
  // SIGTERM, then SIGKILL after `grace`, and drops every note that names no
  // such process. Notes of an instance that still runs (a `vexlo invoke`) stay.
  // Answers the runs it stopped.
  std::vector<LeftoverRun> sweep(std::chrono::milliseconds grace);

 private:
  [[nodiscard]] std::filesystem::path noteOf(std::uint32_t pid) const;

  std::filesystem::path m_dir;
  std::shared_ptr<ProcessTable> m_processes;
  std::uint32_t m_selfPid = 0;
  std::optional<std::string> m_selfStart;
};

}  // namespace vexlo::runner
