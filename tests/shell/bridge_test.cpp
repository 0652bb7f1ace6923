/*
 * Drives Bridge the way a page would: invoke takes a call id, a command name and JSON arguments, a
 * channel argument written as {"__channel": n} reaches the handler as an event sink, and the page
 * hears back through the channelMessage and callFinished signals. The fixture records both signals
 * into one list in arrival order, so each test can check what came before what. A name missing
 * from the command table is served by the facility dispatcher, and outcomes arrive as {"ok":
 * value} or {"error": text}.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "qt_test_util.h"

namespace vexlo::shell {
namespace {

using core::ArgType;
using core::CallArgs;
using core::CommandKind;
using testing::spinUntil;

// What the page would see, in arrival order: ("event", channel, json) and
// ("done", callId, outcome).
struct Arrival {
  std::string kind;
  // The channel number for an event, the call id for a done; the two are separate number spaces.
  int id;
  Json body;
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() {
    // Sends seq 0 to n-1 on the onEvent channel and then returns n, so n = 200 yields 200 messages
    // followed by {"ok":200}. Both the async and the sync command use this same handler so their
    // ordering can be compared.
    auto counter = [](const CallArgs& a) -> Result<Json> {
      const auto n = a.optUInt32("n").value_or(0);
      for (std::uint32_t i = 0; i < n; ++i) a.channel("onEvent")->send(Json{{"seq", i}});
      return Json(n);
    };
    m_commands.add({"count_async",
                    {{"onEvent", ArgType::Channel, true}, {"n", ArgType::UInt32, true}},
                    CommandKind::Async,
                    counter});
    m_commands.add({"count_sync",
                    {{"onEvent", ArgType::Channel, true}, {"n", ArgType::UInt32, true}},
                    CommandKind::Sync,
                    counter});
    // Copies the sink into the fixture, so it outlives the call and the bridge itself.
    m_commands.add({"keep_sink",
                    {{"onEvent", ArgType::Channel, true}},
                    CommandKind::Sync,
                    [this](const CallArgs& a) -> Result<Json> {
                      m_keptSink = a.channel("onEvent");
                      return Json(nullptr);
                    }});
    // Registered only in the second table, so reaching it shows the bridge falls back to the
    // facility dispatcher.
    m_facilities.add(
        {"facility", {}, CommandKind::Sync, [](const CallArgs&) -> Result<Json> { return Json("shell"); }});
    makeBridge();
  }

  void makeBridge() {
    m_bridge = std::make_unique<Bridge>(m_commandDispatcher, m_facilityDispatcher);
    QObject::connect(m_bridge.get(), &Bridge::channelMessage, [this](int id, const QString& json) {
      m_arrivals.push_back({"event", id, Json::parse(json.toStdString())});
    });
    QObject::connect(m_bridge.get(), &Bridge::callFinished, [this](int id, const QString& json) {
      m_arrivals.push_back({"done", id, Json::parse(json.toStdString())});
    });
  }

  // Calls and waits for the call's own result.
  Json invokeAndWait(int callId, const char* name, const std::string& args) {
    m_bridge->invoke(callId, QString::fromUtf8(name), QString::fromStdString(args));
    // Only this call id's done ends the wait; events and other results stay in m_arrivals for the
    // test.
    const auto finished = [&] {
      for (const auto& a : m_arrivals) {
        if (a.kind == "done" && a.id == callId) return true;
      }
      return false;
    };
    EXPECT_TRUE(spinUntil(finished)) << name;
    for (const auto& a : m_arrivals) {
      if (a.kind == "done" && a.id == callId) return a.body;
    }
    return nullptr;
  }

  core::CommandTable m_commands;
  core::CommandTable m_facilities;
  // Declared after the tables and before m_bridge: members are built in declaration order, so each
  // dispatcher gets a constructed table and the bridge is destroyed before the dispatchers it was
  // given.
  core::Dispatcher m_commandDispatcher{m_commands};
  core::Dispatcher m_facilityDispatcher{m_facilities};
  std::unique_ptr<Bridge> m_bridge;
  std::vector<Arrival> m_arrivals;
  core::EventSinkPtr m_keptSink;
};

TEST_F(BridgeTest, EveryChannelMessageArrivesInOrderBeforeTheResult) {
  for (const char* name : {"count_async", "count_sync"}) {
    m_arrivals.clear();
    // Channel 7 is the page's choice; every event must come back tagged 7, with the done as the
    // 201st and last arrival.
    const Json outcome = invokeAndWait(1, name, R"({"onEvent":{"__channel":7},"n":200})");
    EXPECT_EQ(outcome, Json({{"ok", 200}})) << name;
    ASSERT_EQ(m_arrivals.size(), 201U) << name;
    for (std::size_t i = 0; i < 200; ++i) {
      EXPECT_EQ(m_arrivals[i].kind, "event");
      EXPECT_EQ(m_arrivals[i].id, 7);
      EXPECT_EQ(m_arrivals[i].body, Json({{"seq", i}}));
    }
    EXPECT_EQ(m_arrivals.back().kind, "done");
  }
}

TEST_F(BridgeTest, ConcurrentCallsKeepTheirOwnChannelsOrdered) {
  for (int call = 1; call <= 4; ++call) {
    m_bridge->invoke(
        call, "count_async",
        QString::fromStdString(R"({"onEvent":{"__channel":)" + std::to_string(100 + call) + R"(},"n":50})"));
  }
  // Four calls of 50 events plus one done each gives 204 arrivals. Calls may interleave, so only
  // each call's own order is checked.
  ASSERT_TRUE(spinUntil([&] { return m_arrivals.size() == 4 * 51; }));
  for (int call = 1; call <= 4; ++call) {
    std::vector<Json> events;
    bool finished = false;
    for (const auto& a : m_arrivals) {
      if (a.kind == "event" && a.id == 100 + call) {
        EXPECT_FALSE(finished) << "message after the result of call " << call;
        events.push_back(a.body["seq"]);
      }
      if (a.kind == "done" && a.id == call) finished = true;
    }
    ASSERT_EQ(events.size(), 50U);
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], i);
  }
}

TEST_F(BridgeTest, RejectionsComeAsErrorTextsWithoutRunningAnything) {
  struct Case {
    const char* name;
    const char* args;
    std::vector<std::string> mentions;
  };
  // In order: n missing, n a string, onEvent not a channel object, a negative channel number,
  // malformed JSON, and a name no table knows.
  const Case cases[] = {
      {"count_async", R"({"onEvent":{"__channel":1}})", {"'n'", "count_async"}},
      {"count_async", R"({"onEvent":{"__channel":1},"n":"3"})", {"'n'", "count_async"}},
      {"count_async", R"({"onEvent":5,"n":1})", {"'onEvent'", "count_async"}},
      {"count_async", R"({"onEvent":{"__channel":-1},"n":1})", {"'onEvent'"}},
      {"count_async", R"({not json)", {"Invalid JSON", "count_async"}},
      {"find_claude_path", "{}", {"Unknown command: find_claude_path"}},
  };
  int callId = 10;
  for (const auto& c : cases) {
    m_arrivals.clear();
    const Json outcome = invokeAndWait(++callId, c.name, c.args);
    ASSERT_TRUE(outcome.contains("error")) << c.args << " -> " << outcome;
    for (const auto& text : c.mentions) {
      EXPECT_NE(outcome["error"].get<std::string>().find(text), std::string::npos) << outcome;
    }
    // The done is the only arrival: no handler ran to send events.
    EXPECT_EQ(m_arrivals.size(), 1U) << "no events for a rejected call";
  }
}

TEST_F(BridgeTest, ShellFacilitiesAreReachedAfterHostCommands) {
  // An empty argument string is accepted for a command with no parameters.
  EXPECT_EQ(invokeAndWait(1, "facility", ""), Json({{"ok", "shell"}}));
}

TEST_F(BridgeTest, SendingToAGonePageIsRefusedQuietly) {
  invokeAndWait(1, "keep_sink", R"({"onEvent":{"__channel":3}})");
  ASSERT_TRUE(m_keptSink);
  EXPECT_TRUE(m_keptSink->send(Json{{"still", "here"}}));
  m_bridge.reset();
  bool sent = true;
  // From another thread after the bridge is gone, send must return false.
  std::thread worker([&] { sent = m_keptSink->send(Json{{"too", "late"}}); });
  worker.join();
  EXPECT_FALSE(sent);
  QCoreApplication::processEvents();  // nothing queued for the dead bridge may run
}

TEST(OutcomeJson, ValueOrErrorTextAndInvalidUtf8Replaced) {
  // A value goes under "ok" and an error under "error"; the last case expects a lone 0xFF byte to
  // come back as the replacement character instead of failing.
  EXPECT_EQ(outcomeJson(Json{{"a", 1}}), R"({"ok":{"a":1}})");
  EXPECT_EQ(outcomeJson(Json(nullptr)), R"({"ok":null})");
  EXPECT_EQ(outcomeJson(makeError("stopped")), R"({"error":"stopped"})");
  EXPECT_EQ(outcomeJson(Json(std::string("a\xff"))), "{\"ok\":\"a\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace vexlo::shell
