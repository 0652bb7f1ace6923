#include "system/system_commands.h"

namespace vexlo::system {

using core::ArgType;
using core::CommandKind;

void registerCommands(core::CommandTable& table, core::AppContext& /*context*/) {
  table.add({"get_or_create_desktop_id",
             {{"fallbackId", ArgType::String, true}},
             CommandKind::Sync,
             core::notImplemented("get_or_create_desktop_id")});
  table.add({"get_system_info", {}, CommandKind::Async, core::notImplemented("get_system_info")});
  table.add(
      {"get_file_size", {{"path", ArgType::String, true}}, CommandKind::Async, core::notImplemented("get_file_size")});
  table.add({"read_file_bytes",
             {{"path", ArgType::String, true}},
             CommandKind::Async,
             core::notImplemented("read_file_bytes")});
  table.add({"write_temp_file",
             {{"fileName", ArgType::String, true}, {"data", ArgType::ByteArray, true}},
             CommandKind::Async,
             core::notImplemented("write_temp_file")});
  table.add({"get_clipboard_file_paths", {}, CommandKind::Sync, core::notImplemented("get_clipboard_file_paths")});
  table.add({"request_file_access", {}, CommandKind::Sync, core::notImplemented("request_file_access")});
  table.add({"open_fda_settings", {}, CommandKind::Sync, core::notImplemented("open_fda_settings")});
}

}  // namespace vexlo::system
