/*
 * Runs host commands from the command line and writes every event and result as one JSON line on
 * standard output. runInvoke checks its arguments, builds the platform and command table, then
 * lists the commands, runs one call through invokeOne, or reads one request per line in
 * invokeStream. Channel arguments are always filled in and resolved to a LineSink, so events go to
 * standard output too, and a shared LineWriter keeps lines written from different threads whole.
 */
#include "invoke/invoke_cli.h"

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>

#include "core/commands.h"
#include "platform/platform.h"

namespace vexlo::invoke {
namespace {

// Serialises whole lines from several threads.
class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : m_out(out) {}
  void write(const OrderedJson& line) {
    // Dumps before locking so the mutex covers only the write; invalid UTF-8 in strings is
    // replaced instead of throwing, and the flush sends each line out at once.
    const std::string text = line.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    std::lock_guard lock(m_mutex);
    m_out << text << '\n';
    m_out.flush();
  }

 private:
  std::ostream& m_out;
  std::mutex m_mutex;
};

class LineSink final : public core::EventSink {
 public:
  LineSink(std::shared_ptr<LineWriter> writer, Json id, bool tagged)
      : m_writer(std::move(writer)), m_id(std::move(id)), m_tagged(tagged) {}
  bool send(const Json& message) override {
    // Tagged lines wrap the event with the request's id, so a --stdin caller can match events from
    // overlapping calls; a single call writes the bare event.
    if (m_tagged) {
      m_writer->write(OrderedJson{{"id", m_id}, {"event", OrderedJson(message)}});
    } else {
      m_writer->write(OrderedJson(message));
    }
    return true;
  }

 private:
  std::shared_ptr<LineWriter> m_writer;
  Json m_id;
  bool m_tagged;
};

// On the command line the caller cannot create a channel: every channel
// argument is connected to standard output, whether given or not.
Json withChannels(const core::Dispatcher& dispatcher, const std::string& name, Json args) {
  const auto* spec = dispatcher.table().find(name);
  // Unknown commands and non-object args pass through untouched, so the dispatcher gives its usual
  // error.
  if (spec == nullptr || !(args.is_object() || args.is_null())) return args;
  if (args.is_null()) args = Json::object();
  for (const auto& arg : spec->args) {
    if (arg.type == core::ArgType::Channel && (!args.contains(arg.name) || args[arg.name].is_null())) {
      // Any non-null value gets past validation to the resolver, which ignores it; a value the
      // caller wrote is kept.
      args[arg.name] = true;
    }
  }
  return args;
}

// Gives {"id":…,"ok":…} or {"id":…,"error":…}; OrderedJson keeps insertion order, so the id comes
// first, and untagged lines have no id.
OrderedJson outcomeLine(const Json& id, bool tagged, const core::CallOutcome& outcome) {
  OrderedJson line = OrderedJson::object();
  if (tagged) line["id"] = OrderedJson(id);
  if (outcome.ok()) {
    line["ok"] = OrderedJson(outcome.value());
  } else {
    line["error"] = outcome.error();
  }
  return line;
}

// Short type names used by both listings, the --json one included.
const char* argTypeName(core::ArgType type) {
  switch (type) {
    case core::ArgType::String:
      return "string";
    case core::ArgType::Boolean:
      return "boolean";
    case core::ArgType::Number:
      return "number";
    case core::ArgType::UInt32:
      return "uint32";
    case core::ArgType::ByteArray:
      return "bytes";
    case core::ArgType::Channel:
      return "channel";
    case core::ArgType::Object:
      return "object";
    case core::ArgType::Any:
      return "any";
  }
  return "any";
}

// A command streams when it declares at least one channel argument, required or not.
bool streamsEvents(const core::CommandSpec& spec) {
  return std::any_of(spec.args.begin(), spec.args.end(),
                     [](const core::ArgSpec& arg) { return arg.type == core::ArgType::Channel; });
}

constexpr const char* kUsage =
    "usage: vexlo invoke NAME [JSON | -]\n"
    "       vexlo invoke --list [--json]\n"
    "       vexlo invoke --stdin\n"
    "NAME - reads the JSON arguments from standard input (keeps secrets out of the process list).\n"
    "Exit status: 0 success, 1 the command failed, 2 usage error.\n";

}  // namespace

// Commands appear in the table's name order, each with the keys name, kind, streams and args in
// that order.
OrderedJson describeCommands(const core::CommandTable& table) {
  OrderedJson list = OrderedJson::array();
  for (const auto& name : table.names()) {
    const auto* spec = table.find(name);
    OrderedJson args = OrderedJson::array();
    for (const auto& arg : spec->args) {
      args.push_back(OrderedJson{{"name", arg.name}, {"type", argTypeName(arg.type)}, {"required", arg.required}});
    }
    list.push_back(OrderedJson{{"name", name},
                               {"kind", spec->kind == core::CommandKind::Sync ? "sync" : "async"},
                               {"streams", streamsEvents(*spec)},
                               {"args", std::move(args)}});
  }
  return list;
}

void printCommandList(const core::CommandTable& table, std::ostream& out) {
  for (const auto& command : describeCommands(table)) {
    out << command["name"].get<std::string>();
    if (command["streams"].get<bool>()) out << "  (streams events)";
    out << '\n';
    for (const auto& arg : command["args"]) {
      std::string name = arg["name"].get<std::string>();
      std::string type = arg["type"].get<std::string>();
      // Pads names to 16 and types to 8 characters so the columns line up; longer values are kept
      // whole.
      name.resize(std::max<std::size_t>(name.size(), 16), ' ');
      type.resize(std::max<std::size_t>(type.size(), 8), ' ');
      out << "    " << name << ' ' << type << ' ' << (arg["required"].get<bool>() ? "required" : "optional") << '\n';
    }
  }
}

int invokeOne(core::Dispatcher& dispatcher, const std::string& name, const std::string& jsonArgs, std::ostream& out) {
  auto writer = std::make_shared<LineWriter>(out);
  Json args = Json::object();
  // No JSON text means an empty object.
  if (!jsonArgs.empty()) {
    // Parses without exceptions; malformed text gives a discarded value and status 1 before
    // anything runs.
    args = Json::parse(jsonArgs, nullptr, false);
    if (args.is_discarded()) {
      writer->write(OrderedJson{{"error", "Invalid JSON arguments"}});
      return 1;
    }
  }
  args = withChannels(dispatcher, name, std::move(args));
  auto sink = std::make_shared<LineSink>(writer, nullptr, false);
  core::ChannelResolver resolver = [sink](const std::string&, const Json&) { return sink; };

  std::mutex mutex;
  std::condition_variable cv;
  bool finished = false;
  int status = 1;
  // The completion may run on a worker or the deadline timer's thread, so status and finished are
  // set under the mutex; the result line is written before the waiting thread is released.
  dispatcher.call(name, args, resolver, [&](const core::CallOutcome& outcome) {
    writer->write(outcomeLine(nullptr, false, outcome));
    std::lock_guard lock(mutex);
    status = outcome.ok() ? 0 : 1;
    finished = true;
    cv.notify_all();
  });
  std::unique_lock lock(mutex);
  cv.wait(lock, [&] { return finished; });
  return status;
}

int invokeStream(core::Dispatcher& dispatcher, std::istream& in, std::ostream& out) {
  auto writer = std::make_shared<LineWriter>(out);
  std::string line;
  while (std::getline(in, line)) {
    // Accepts CRLF line ends and skips lines of only spaces and tabs.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    Json request = Json::parse(line, nullptr, false);
    // Every request needs an id, of any JSON type; a bad line gets an error with a null id and
    // reading goes on.
    if (request.is_discarded() || !request.is_object() || !request.contains("command") ||
        !request["command"].is_string() || !request.contains("id")) {
      writer->write(OrderedJson{{"id", nullptr},
                                {"error", "Invalid request: expected {\"id\":…,\"command\":NAME,\"args\":{…}}"}});
      continue;
    }
    Json id = request["id"];
    const std::string name = request["command"].get<std::string>();
    Json args = withChannels(dispatcher, name, request.value("args", Json::object()));
    auto sink = std::make_shared<LineSink>(writer, id, true);
    core::ChannelResolver resolver = [sink](const std::string&, const Json&) { return sink; };
    // Calls are not awaited, so async requests from later lines can run at once and answer out of
    // order; the id tells their results apart.
    dispatcher.call(name, args, resolver,
                    [writer, id](const core::CallOutcome& outcome) { writer->write(outcomeLine(id, true, outcome)); });
  }
  // Waits for workers still running when input ends, so their result lines are written before the
  // function returns.
  dispatcher.waitIdle();
  return 0;
}

int runInvoke(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  const bool list = !args.empty() && args[0] == "--list";
  const bool listJson = list && args.size() == 2 && args[1] == "--json";
  const bool stream = args.size() == 1 && args[0] == "--stdin";
  // A single call is one or two arguments whose first does not start with '-', e.g. `NAME
  // {"a":1}`.
  const bool single = !args.empty() && args.size() <= 2 && args[0].rfind('-', 0) != 0;
  if (!(stream || single || (list && (args.size() == 1 || listJson)))) {
    if (args.empty()) {
      std::cerr << "vexlo invoke: a command name is needed\n";
    } else {
      // Names the first offending argument: the first when it is an option, else the second.
      std::cerr << "vexlo invoke: unexpected arguments starting at '" << args[args[0].rfind('-', 0) == 0 ? 0 : 1]
                << "'\n";
    }
    std::cerr << kUsage;
    return 2;
  }

  auto platform = platform::makePlatform();
  // The remaining fields keep their defaults, so this never sweeps leftover runs and uses the
  // default approval limit.
  core::AppContext context{platform->appDataDir, platform.get()};
  const core::CommandTable table = core::buildCommandTable(context);
  if (list) {
    if (listJson) {
      std::cout << describeCommands(table).dump(2) << '\n';
    } else {
      printCommandList(table, std::cout);
    }
    return 0;
  }
  core::Dispatcher dispatcher(table);
  if (stream) return invokeStream(dispatcher, std::cin, std::cout);

  std::string jsonArgs = args.size() == 2 ? args[1] : std::string();
  if (jsonArgs == "-") {
    // Arguments on standard input stay out of the process list.
    jsonArgs.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    // Input of only whitespace counts as no arguments.
    if (jsonArgs.find_first_not_of(" \t\r\n") == std::string::npos) jsonArgs.clear();
  }
  const int status = invokeOne(dispatcher, args[0], jsonArgs, std::cout);
  // A call that timed out has already answered while its worker may still run, so the pool is
  // drained before returning.
  dispatcher.waitIdle();
  return status;
}

}  // namespace vexlo::invoke
