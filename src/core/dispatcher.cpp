/*
 * Routes one call: unknown names and invalid arguments are answered at once, sync handlers run on
 * the caller's thread, and async handlers are posted to the task pool. When an async command has a
 * time limit, the scheduler races the handler, and a shared OnceCompletion lets only the first of
 * the two call the completion.
 */
#include "core/dispatcher.h"

#include <atomic>
#include <exception>

namespace vexlo::core {
namespace {

// Whichever of the handler and the deadline comes first answers; the other
// finds the answer given.
class OnceCompletion {
 public:
  explicit OnceCompletion(Completion done) : m_done(std::move(done)) {}

  void finish(CallOutcome outcome) {
    // exchange checks and claims in one atomic step, so two threads finishing together cannot both
    // call m_done; clearing it then releases what the callback captured.
    if (m_finished.exchange(true)) return;
    m_done(std::move(outcome));
    m_done = nullptr;
  }

 private:
  std::atomic<bool> m_finished{false};
  Completion m_done;
};

// Whole seconds print bare; otherwise three fractional digits lose their trailing zeros: 1500 ms
// gives "1.500" then "1.5", 250 ms gives "0.250" then "0.25".
std::string formatSeconds(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  std::string text = std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
  while (text.back() == '0') text.pop_back();
  return text;
}

}  // namespace

CallOutcome runGuarded(const Handler& handler, const CallArgs& args) {
  try {
    return handler(args);
  } catch (const std::exception& e) {
    return makeError(std::string("Internal error: ") + e.what());
  } catch (...) {
    return makeError("Internal error");
  }
}

std::string timeLimitError(const std::string& command, std::chrono::milliseconds limit) {
  return "'" + command + "' did not finish within " + formatSeconds(limit) + " seconds";
}

Dispatcher::Dispatcher(const CommandTable& table)
    : m_table(table), m_ownTimer(std::make_unique<DeadlineTimer>()), m_deadlines(*m_ownTimer) {}

Dispatcher::Dispatcher(const CommandTable& table, Scheduler& deadlines) : m_table(table), m_deadlines(deadlines) {}

void Dispatcher::call(const std::string& name, const Json& args, const ChannelResolver& resolver, Completion done) {
  const CommandSpec* spec = m_table.find(name);
  if (spec == nullptr) {
    done(makeError("Unknown command: " + name));
    return;
  }
  auto validated = validateArgs(*spec, args, resolver);
  if (!validated) {
    done(makeError(validated.error()));
    return;
  }
  if (spec->kind == CommandKind::Sync) {
    done(runGuarded(spec->handler, *validated));
    return;
  }
  auto once = std::make_shared<OnceCompletion>(std::move(done));
  if (spec->timeLimit) {
    const auto limit = *spec->timeLimit;
    // The lambda copies the name and limit, so it needs nothing from this call once it fires.
    m_deadlines.after(limit, [once, name, limit] { once->finish(makeError(timeLimitError(name, limit))); });
  }
  m_pool.post([handler = spec->handler, callArgs = std::move(validated).value(), once] {
    once->finish(runGuarded(handler, callArgs));
  });
}

}  // namespace vexlo::core
