/*
 * Checks a call's JSON arguments against the declared ArgSpecs and wraps what passes in CallArgs,
 * whose typed getters read only what validateArgs accepted. validateArgs copies each accepted
 * non-channel value into one JSON object and asks the ChannelResolver for a sink for each channel
 * argument. CallArgs keeps the two apart, so has() looks in both while the value getters read only
 * the object. CommandTable is a name-keyed map of CommandSpec that callers search before
 * validating.
 */
#include "core/command_table.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vexlo::core {
namespace {

// Stands in for a channel the transport did not supply: send drops the message and reports false,
// like a receiver that is gone.
class NullSink final : public EventSink {
 public:
  bool send(const Json& /*message*/) override { return false; }
};

const char* typeName(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "a string";
    case ArgType::Boolean:
      return "a boolean";
    case ArgType::Number:
      return "a number";
    case ArgType::UInt32:
      return "an unsigned 32-bit integer";
    case ArgType::ByteArray:
      return "an array of bytes (0 to 255)";
    case ArgType::Channel:
      return "an event channel";
    case ArgType::Object:
      return "an object";
    case ArgType::Any:
      return "a value";
  }
  return "a value";
}

// JSON numbers are stored in one of three forms, so each is range-checked on its own: 4294967295
// passes as unsigned, -1 fails as signed, 3.0 passes as float while 3.5 or infinity fails.
bool isUInt32(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    return i >= 0 && i <= std::numeric_limits<std::uint32_t>::max();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    return std::isfinite(d) && d >= 0 && d <= std::numeric_limits<std::uint32_t>::max() && std::floor(d) == d;
  }
  return false;
}

// Same three-way check with 255 as the bound: 255.0 counts as a byte, 255.5 and -1 do not.
bool isByte(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 255;
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    return i >= 0 && i <= 255;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    return d >= 0 && d <= 255 && std::floor(d) == d;
  }
  return false;
}

// Channel arguments never reach this check, because validateArgs resolves them first. An empty
// array is a valid ByteArray.
bool matches(ArgType type, const Json& v) {
  switch (type) {
    case ArgType::String:
      return v.is_string();
    case ArgType::Boolean:
      return v.is_boolean();
    case ArgType::Number:
      return v.is_number();
    case ArgType::UInt32:
      return isUInt32(v);
    case ArgType::ByteArray:
      if (!v.is_array()) return false;
      for (const auto& b : v) {
        if (!isByte(b)) return false;
      }
      return true;
    case ArgType::Object:
      return v.is_object();
    case ArgType::Channel:
    case ArgType::Any:
      return true;
  }
  return false;
}

}  // namespace

// A channel argument counts as present through m_channels though it has no entry in m_values; a
// stored null counts as absent.
bool CallArgs::has(const std::string& name) const {
  if (m_channels.count(name) != 0) return true;
  auto it = m_values.find(name);
  return it != m_values.end() && !it->is_null();
}

std::string CallArgs::string(const std::string& name) const { return m_values.at(name).get<std::string>(); }

std::optional<std::string> CallArgs::optString(const std::string& name) const {
  if (!has(name)) return std::nullopt;
  return m_values.at(name).get<std::string>();
}

bool CallArgs::boolean(const std::string& name) const { return m_values.at(name).get<bool>(); }

std::optional<bool> CallArgs::optBool(const std::string& name) const {
  if (!has(name)) return std::nullopt;
  return m_values.at(name).get<bool>();
}

// Validation admits integral floats such as 7.0, which are read as double and cast; both paths
// hold values within 0..2^32-1 after validation, so the casts keep the value.
std::optional<std::uint32_t> CallArgs::optUInt32(const std::string& name) const {
  if (!has(name)) return std::nullopt;
  const auto& v = m_values.at(name);
  if (v.is_number_float()) return static_cast<std::uint32_t>(v.get<double>());
  return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

double CallArgs::number(const std::string& name) const { return m_values.at(name).get<double>(); }

// Every element passed isByte, so a float such as 12.0 is a whole number in 0..255 and either cast
// keeps it.
std::vector<std::uint8_t> CallArgs::bytes(const std::string& name) const {
  const auto& v = m_values.at(name);
  std::vector<std::uint8_t> out;
  out.reserve(v.size());
  for (const auto& b : v) {
    if (b.is_number_float()) {
      out.push_back(static_cast<std::uint8_t>(b.get<double>()));
    } else {
      out.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
    }
  }
  return out;
}

// Unknown names get a reference to a static null, which stays valid for the whole program.
const Json& CallArgs::raw(const std::string& name) const {
  static const Json kNull;
  auto it = m_values.find(name);
  return it == m_values.end() ? kNull : *it;
}

// A new NullSink is returned when the name has no sink or a null one, so handlers can send without
// checking.
EventSinkPtr CallArgs::channel(const std::string& name) const {
  auto it = m_channels.find(name);
  if (it != m_channels.end() && it->second) return it->second;
  return std::make_shared<NullSink>();
}

// The name is copied first because the right side of the assignment, which moves spec, is
// evaluated before the map lookup. Adding a name twice replaces the earlier spec.
void CommandTable::add(CommandSpec spec) {
  auto name = spec.name;
  m_commands[name] = std::move(spec);
}

const CommandSpec* CommandTable::find(const std::string& name) const {
  auto it = m_commands.find(name);
  return it == m_commands.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(m_commands.size());
  for (const auto& [name, spec] : m_commands) out.push_back(name);
  return out;
}

// Only declared arguments are read: extra keys are ignored and never reach CallArgs. A null args
// acts as an empty object, so a command with only optional arguments can be called with none.
Result<CallArgs> validateArgs(const CommandSpec& spec, const Json& args, const ChannelResolver& resolver) {
  if (!args.is_null() && !args.is_object()) {
    return makeError("Invalid arguments for command '" + spec.name + "': expected an object");
  }
  Json values = Json::object();
  std::map<std::string, EventSinkPtr> channels;
  for (const auto& arg : spec.args) {
    const Json* given = nullptr;
    if (args.is_object()) {
      auto it = args.find(arg.name);
      // An explicit null is treated exactly like a missing key.
      if (it != args.end() && !it->is_null()) given = &*it;
    }
    if (given == nullptr) {
      if (arg.required) {
        return makeError("Missing required argument '" + arg.name + "' for command '" + spec.name + "'");
      }
      continue;
    }
    if (arg.type == ArgType::Channel) {
      // Without a resolver any given channel argument fails; an omitted optional channel is no
      // error and later reads as a NullSink.
      EventSinkPtr sink = resolver ? resolver(arg.name, *given) : nullptr;
      if (!sink) {
        return makeError("Invalid argument '" + arg.name + "' for command '" + spec.name +
                         "': expected an event channel");
      }
      channels[arg.name] = std::move(sink);
      continue;
    }
    if (!matches(arg.type, *given)) {
      return makeError("Invalid argument '" + arg.name + "' for command '" + spec.name + "': expected " +
                       typeName(arg.type));
    }
    values[arg.name] = *given;
  }
  return CallArgs(std::move(values), std::move(channels));
}

}  // namespace vexlo::core
