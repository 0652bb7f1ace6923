/*
 * Connects the page's calls to two dispatchers. invoke parses the JSON arguments and uses the
 * command dispatcher if it knows the name, and the facilities dispatcher otherwise. It also passes
 * a resolver that turns {"__channel": N} values into sinks. Results and channel messages may come
 * from any thread. Both go through one shared MainThreadPoster, which queues them to the bridge's
 * thread and turns them away once the bridge is destroyed.
 */
#include "shell/bridge.h"

#include <QMetaObject>
#include <QPointer>
#include <cstdint>
#include <limits>
#include <mutex>

namespace vexlo::shell {

class MainThreadPoster {
 public:
  explicit MainThreadPoster(Bridge* bridge) : m_bridge(bridge) {}

  // Queued events to one receiver are delivered in the order posted, which
  // is what keeps a call's channel messages ahead of its result.
  bool post(std::function<void(Bridge&)> work) {
    // The lock keeps post and detach apart: a post either queues before the bridge is cleared, or
    // sees null and returns false.
    std::lock_guard lock(m_mutex);
    if (m_bridge == nullptr) return false;
    Bridge* bridge = m_bridge;
    // The bridge is also the context object of the queued call, so Qt drops that call if the
    // bridge is deleted before it runs.
    QMetaObject::invokeMethod(
        bridge, [bridge, work = std::move(work)] { work(*bridge); }, Qt::QueuedConnection);
    return true;
  }

  void detach() {
    std::lock_guard lock(m_mutex);
    m_bridge = nullptr;
  }

 private:
  std::mutex m_mutex;
  Bridge* m_bridge;
};

namespace {

class ChannelSink final : public core::EventSink {
 public:
  ChannelSink(std::shared_ptr<MainThreadPoster> poster, int channelId)
      : m_poster(std::move(poster)), m_channelId(channelId) {}

  bool send(const Json& message) override {
    // The replace handler substitutes invalid UTF-8 instead of throwing from inside a sink.
    const QString text = QString::fromStdString(message.dump(-1, ' ', false, Json::error_handler_t::replace));
    const int id = m_channelId;
    // A false return tells the sender that the bridge is gone.
    return m_poster->post([id, text](Bridge& bridge) { emit bridge.channelMessage(id, text); });
  }

 private:
  std::shared_ptr<MainThreadPoster> m_poster;
  int m_channelId;
};

}  // namespace

std::string outcomeJson(const core::CallOutcome& outcome) {
  const Json line = outcome.ok() ? Json{{"ok", outcome.value()}} : Json{{"error", outcome.error()}};
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Bridge::Bridge(core::Dispatcher& commands, core::Dispatcher& facilities, QObject* parent)
    : QObject(parent),
      m_commands(commands),
      m_facilities(facilities),
      m_poster(std::make_shared<MainThreadPoster>(this)) {}

// Sinks and finish callbacks share the poster and may outlive the bridge; detaching here stops
// them from posting to a destroyed object.
Bridge::~Bridge() { m_poster->detach(); }

void Bridge::sendHostEvent(const std::string& name, const Json& payload) {
  emit hostEvent(QString::fromStdString(name),
                 QString::fromStdString(payload.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

void Bridge::invoke(int callId, const QString& name, const QString& argsJson) {
  // The callbacks capture the shared poster, never this, so they stay usable after the bridge is
  // gone.
  auto poster = m_poster;
  auto finish = [poster, callId](const core::CallOutcome& outcome) {
    const QString text = QString::fromStdString(outcomeJson(outcome));
    poster->post([callId, text](Bridge& bridge) { emit bridge.callFinished(callId, text); });
  };

  Json args = Json::object();
  const std::string argsText = argsJson.toStdString();
  // Empty argument text stands for an empty object.
  if (!argsText.empty()) {
    // The non-throwing parse marks bad input as discarded. The call then finishes with an error,
    // still delivered through the queue.
    args = Json::parse(argsText, nullptr, false);
    if (args.is_discarded()) {
      finish(makeError("Invalid JSON arguments for command '" + name.toStdString() + "'"));
      return;
    }
  }
  core::ChannelResolver resolver = [poster](const std::string&, const Json& value) -> core::EventSinkPtr {
    if (!value.is_object()) return nullptr;
    const auto it = value.find("__channel");
    if (it == value.end() || !it->is_number_integer()) return nullptr;
    const auto id = it->get<std::int64_t>();
    // A negative id, or one beyond int range, gets no sink.
    if (id < 0 || id > std::numeric_limits<int>::max()) return nullptr;
    return std::make_shared<ChannelSink>(poster, static_cast<int>(id));
  };

  const std::string command = name.toStdString();
  // A name that both dispatchers know goes to the commands.
  core::Dispatcher& dispatcher = m_commands.table().find(command) != nullptr ? m_commands : m_facilities;
  dispatcher.call(command, args, resolver, finish);
}

}  // namespace vexlo::shell
