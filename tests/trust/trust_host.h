#pragma once
// The trust commands in a table of their own, over a temporary data folder and a
// clock the test sets, for the suites that call them as the page does.

#include <cstdint>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "command_call.h"
#include "core/command_table.h"
#include "support/temp_dir.h"
#include "trust/trust_commands.h"

namespace vexlo::testing {

constexpr std::int64_t kTrustNow = 1765951200000;

struct TrustHost {
  TempDir dir;
  std::int64_t now = kTrustNow;
  core::CommandTable table;
  TrustHost() {
    trust::registerCommands(table, trust::Services{dir.path(), [this] { return now; }});
  }
  Result<Json> call(const std::string& name, const Json& args = Json::object()) {
    return callCommand(table, name, args);
  }
};

}  // namespace vexlo::testing
