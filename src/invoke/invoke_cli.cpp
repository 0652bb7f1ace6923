#include "invoke/invoke_cli.h"

#include <condition_variable>
#include <iostream>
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
  if (spec == nullptr || !(args.is_object() || args.is_null())) return args;
  if (args.is_null()) args = Json::object();
  for (const auto& arg : spec->args) {
    if (arg.type == core::ArgType::Channel && (!args.contains(arg.name) || args[arg.name].is_null())) {
      args[arg.name] = true;
    }
  }
  return args;
}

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

}  // namespace

int invokeOne(core::Dispatcher& dispatcher, const std::string& name, const std::string& jsonArgs, std::ostream& out) {
  auto writer = std::make_shared<LineWriter>(out);
  Json args = Json::object();
  if (!jsonArgs.empty()) {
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
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    Json request = Json::parse(line, nullptr, false);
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
    dispatcher.call(name, args, resolver,
                    [writer, id](const core::CallOutcome& outcome) { writer->write(outcomeLine(id, true, outcome)); });
  }
  dispatcher.waitIdle();
  return 0;
}

int runInvoke(const std::vector<std::string>& args) {
  auto platform = platform::makePlatform();
  core::AppContext context{platform->appDataDir, platform.get()};
  const core::CommandTable table = core::buildCommandTable(context);
  core::Dispatcher dispatcher(table);

  if (args.size() == 1 && args[0] == "--stdin") {
    const int status = invokeStream(dispatcher, std::cin, std::cout);
    return status;
  }
  if (args.empty() || args.size() > 2) {
    std::cerr << "usage: vexlo invoke NAME [JSON]\n       vexlo invoke --stdin\n";
    return 2;
  }
  const int status = invokeOne(dispatcher, args[0], args.size() == 2 ? args[1] : std::string(), std::cout);
  dispatcher.waitIdle();
  return status;
}

}  // namespace vexlo::invoke
