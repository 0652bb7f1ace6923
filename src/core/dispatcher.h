#pragma once
// Dispatch of one command call, shared by the window's bridge and by
// `vexlo invoke`: look the name up, validate the arguments, then run sync
// commands at once on the calling (main) thread and async ones on the pool.

#include <functional>
#include <memory>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "core/command_table.h"
#include "core/deadline_timer.h"
#include "core/task_pool.h"

namespace vexlo::core {

using CallOutcome = Result<Json>;
// Called exactly once per call: on the calling thread for sync commands and
// for calls rejected before running, on a worker thread (or the deadline
// timer's, when a time limit ran out) for async ones.
using Completion = std::function<void(CallOutcome)>;

class Dispatcher {
 public:
  explicit Dispatcher(const CommandTable& table);
  // `deadlines` enforces the commands' time limits; it outlives the dispatcher.
  Dispatcher(const CommandTable& table, Scheduler& deadlines);

  void call(const std::string& name, const Json& args, const ChannelResolver& resolver, Completion done);

  // Blocks until every async call has finished.
  void waitIdle() { m_pool.waitIdle(); }

  [[nodiscard]] const CommandTable& table() const { return m_table; }

 private:
  const CommandTable& m_table;
  std::unique_ptr<DeadlineTimer> m_ownTimer;  // declared before the pool: outlives its tasks
  Scheduler& m_deadlines;
  TaskPool m_pool;
};

// Runs a handler and turns any escaping exception into an error text, so
// nothing throws across a thread or the bridge.
CallOutcome runGuarded(const Handler& handler, const CallArgs& args);

// "'NAME' did not finish within N seconds": the answer of a call whose time
// limit ran out.
std::string timeLimitError(const std::string& command, std::chrono::milliseconds limit);

}  // namespace vexlo::core
