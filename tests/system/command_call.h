#pragma once
// Calls one command of a table the way the dispatcher does (validation, then
// the handler), on the test's thread.

#include "core/command_table.h"

namespace vexlo::testing {

inline Result<Json> callCommand(const core::CommandTable& table, const std::string& name,
                                const Json& args = Json::object()) {
  const auto* spec = table.find(name);
  if (spec == nullptr) return makeError("unknown command " + name);
  auto validated = core::validateArgs(*spec, args, [](const std::string&, const Json&) { return nullptr; });
  if (!validated) return makeError(validated.error());
  return spec->handler(*validated);
}

}  // namespace vexlo::testing
