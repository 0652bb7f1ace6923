#include "core/dispatcher.h"

#include <exception>

namespace vexlo::core {

CallOutcome runGuarded(const Handler& handler, const CallArgs& args) {
  try {
    return handler(args);
  } catch (const std::exception& e) {
    return makeError(std::string("Internal error: ") + e.what());
  } catch (...) {
    return makeError("Internal error");
  }
}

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
  m_pool.post([handler = spec->handler, callArgs = std::move(validated).value(), done = std::move(done)] {
    done(runGuarded(handler, callArgs));
  });
}

}  // namespace vexlo::core
