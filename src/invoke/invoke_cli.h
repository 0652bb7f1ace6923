#pragma once
// `vexlo invoke NAME [JSON | -]`, `vexlo invoke --list [--json]` and
// `vexlo invoke --stdin`: run host commands without a window, through the
// same dispatcher as the bridge.

#include <iosfwd>
#include <string>
#include <vector>

#include "core/dispatcher.h"

namespace vexlo::invoke {

// argv after "invoke". Returns the process exit status.
int runInvoke(const std::vector<std::string>& args);

// Every command of `table` with its arguments (name, type, required), its
// kind and whether it streams events, straight from the table.
OrderedJson describeCommands(const core::CommandTable& table);
void printCommandList(const core::CommandTable& table, std::ostream& out);

// One call: prints each event as a JSON line, then {"ok":…} or {"error":…}.
// Returns 0 on success, 1 on error.
int invokeOne(core::Dispatcher& dispatcher, const std::string& name, const std::string& jsonArgs, std::ostream& out);

// Many calls, one request per input line, run as the bridge would; returns 0
// once input has ended and every call has answered.
int invokeStream(core::Dispatcher& dispatcher, std::istream& in, std::ostream& out);

}  // namespace vexlo::invoke
