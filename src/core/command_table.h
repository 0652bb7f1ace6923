#pragma once
// The table of host commands: names, declared arguments, sync/async kind and
// handlers. Arguments are validated against the declaration before a handler
// runs, so handlers can read them without re-checking types.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "core/event_sink.h"

namespace vexlo::core {

enum class ArgType {
  String,
  Boolean,
  Number,     // any JSON number
  UInt32,     // non-negative integer that fits in 32 bits
  ByteArray,  // array of integers 0..255
  Channel,    // an event channel supplied by the transport
  Object,
  Any,
};

struct ArgSpec {
  std::string name;
  ArgType type = ArgType::String;
  bool required = true;
};

// Sync commands run on the caller's thread, which in the window is the UI
// thread: a sync command must never wait on another program (a credential
// store, D-Bus, a helper tool, the network, a prompt). Everything that can
// wait is Async and runs on the task pool.
enum class CommandKind { Sync, Async };

// Validated arguments of one call. Optional arguments given as null are
// treated as absent.
class CallArgs {
 public:
  CallArgs() = default;
  CallArgs(Json values, std::map<std::string, EventSinkPtr> channels)
      : m_values(std::move(values)), m_channels(std::move(channels)) {}

  [[nodiscard]] bool has(const std::string& name) const;
  [[nodiscard]] std::string string(const std::string& name) const;
  [[nodiscard]] std::optional<std::string> optString(const std::string& name) const;
  [[nodiscard]] bool boolean(const std::string& name) const;
  [[nodiscard]] std::optional<bool> optBool(const std::string& name) const;
  [[nodiscard]] std::optional<std::uint32_t> optUInt32(const std::string& name) const;
  [[nodiscard]] double number(const std::string& name) const;
  [[nodiscard]] std::vector<std::uint8_t> bytes(const std::string& name) const;
  [[nodiscard]] const Json& raw(const std::string& name) const;
  // Never null for a declared channel argument; a sink that drops messages
  // when the transport supplied none.
  [[nodiscard]] EventSinkPtr channel(const std::string& name) const;

 private:
  Json m_values = Json::object();
  std::map<std::string, EventSinkPtr> m_channels;
};

using Handler = std::function<Result<Json>(const CallArgs&)>;

struct CommandSpec {
  std::string name;
  std::vector<ArgSpec> args;
  CommandKind kind = CommandKind::Async;
  Handler handler;
  // An async command that waits on something outside the process answers by
  // then at the latest, with an error naming the command, even while its
  // worker is still stuck; what the handler returns later is dropped. None
  // for commands that end otherwise (a run ends by stop_claude).
  std::optional<std::chrono::milliseconds> timeLimit = std::nullopt;
};

// Turns a channel argument as the caller wrote it into a sink; returns null
// when the value does not name a usable channel.
using ChannelResolver = std::function<EventSinkPtr(const std::string& argName, const Json& value)>;

class CommandTable {
 public:
  void add(CommandSpec spec);
  [[nodiscard]] const CommandSpec* find(const std::string& name) const;
  [[nodiscard]] std::vector<std::string> names() const;

 private:
  std::map<std::string, CommandSpec> m_commands;
};

// Checks `args` against the declaration of `spec` and builds the validated
// arguments. The error names the argument and the command.
Result<CallArgs> validateArgs(const CommandSpec& spec, const Json& args, const ChannelResolver& resolver);

}  // namespace vexlo::core
