#include "runner/leftover_runs.h"

#include <thread>
#include <utility>

namespace vexlo::runner {

void LeftoverRuns::sweepInBackground(std::shared_ptr<RunJournal> journal, std::chrono::milliseconds grace) {
  {
    std::lock_guard lock(m_mutex);
    m_sweeping = true;
  }
  // The object lives as long as the command table, which lives as long as
  // the process.
  std::thread([this, journal = std::move(journal), grace] { finish(journal->sweep(grace)); }).detach();
}

void LeftoverRuns::finish(std::vector<LeftoverRun> stopped) {
  {
    std::lock_guard lock(m_mutex);
    m_stopped.insert(m_stopped.end(), stopped.begin(), stopped.end());
    m_sweeping = false;
  }
  m_done.notify_all();
}

std::vector<LeftoverRun> LeftoverRuns::take(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  m_done.wait_for(lock, limit, [this] { return !m_sweeping; });
  return std::exchange(m_stopped, {});
}

}  // namespace vexlo::runner
