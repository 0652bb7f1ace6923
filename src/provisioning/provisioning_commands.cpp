#include "provisioning/provisioning_commands.h"

namespace vexlo::provisioning {

using core::ArgType;
using core::CommandKind;

void registerCommands(core::CommandTable& table, core::AppContext& /*context*/) {
  table.add({"install_claude",
             {{"onEvent", ArgType::Channel, true}},
             CommandKind::Async,
             core::notImplemented("install_claude")});
  table.add({"login_claude",
             {{"onEvent", ArgType::Channel, true}},
             CommandKind::Async,
             core::notImplemented("login_claude")});
  table.add({"check_claude_auth", {}, CommandKind::Async, core::notImplemented("check_claude_auth")});
  table.add({"get_usage", {}, CommandKind::Async, core::notImplemented("get_usage")});
  table.add({"ensure_claude_settings", {}, CommandKind::Sync, core::notImplemented("ensure_claude_settings")});
  table.add({"read_mcp_config",
             {{"scope", ArgType::String, true}, {"projectPath", ArgType::String, false}},
             CommandKind::Sync,
             core::notImplemented("read_mcp_config")});
  table.add(
      {"write_mcp_config",
       {{"scope", ArgType::String, true}, {"projectPath", ArgType::String, false}, {"content", ArgType::String, true}},
       CommandKind::Sync,
       core::notImplemented("write_mcp_config")});
  table.add({"get_api_key", {}, CommandKind::Sync, core::notImplemented("get_api_key")});
  table.add(
      {"store_api_key", {{"key", ArgType::String, true}}, CommandKind::Sync, core::notImplemented("store_api_key")});
}

}  // namespace vexlo::provisioning
