#pragma once
// What the start-up sweep of run notes stopped, kept for the page: it asks
// once its projects are known and writes one line in each project's log.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "runner/run_journal.h"

namespace vexlo::runner {

class LeftoverRuns {
 public:
  // Sweeps on a thread of its own (stopping a process waits for it).
  void sweepInBackground(std::shared_ptr<RunJournal> journal, std::chrono::milliseconds grace);
  // The runs the sweep stopped, handed out once: later calls answer none.
  // Waits up to `limit` for a sweep still in progress.
  std::vector<LeftoverRun> take(std::chrono::milliseconds limit);

 private:
  void finish(std::vector<LeftoverRun> stopped);

  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_sweeping = false;
  std::vector<LeftoverRun> m_stopped;
};

}  // namespace vexlo::runner
