#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/dispatcher.h"

namespace vexlo::core {
namespace {

CommandTable sampleTable(std::thread::id* syncThread, std::promise<void>* release) {
  CommandTable t;
  t.add({"echo_sync",
         {{"text", ArgType::String, true}},
         CommandKind::Sync,
         [syncThread](const CallArgs& a) -> Result<Json> {
           *syncThread = std::this_thread::get_id();
           return Json(a.string("text"));
         }});
  t.add({"blocking_async", {}, CommandKind::Async, [release](const CallArgs&) -> Result<Json> {
           release->get_future().wait();
           return Json(true);
         }});
  t.add({"fails", {}, CommandKind::Async, [](const CallArgs&) -> Result<Json> { return makeError("boom: cause"); }});
  t.add({"throws", {}, CommandKind::Sync, [](const CallArgs&) -> Result<Json> { throw std::runtime_error("bad"); }});
  return t;
}

TEST(Dispatcher, RunsSyncCommandsOnTheCallingThread) {
  std::thread::id seen;
  std::promise<void> release;
  auto table = sampleTable(&seen, &release);
  Dispatcher d(table);
  std::optional<CallOutcome> got;
  d.call("echo_sync", Json{{"text", "hi"}}, nullptr, [&](CallOutcome o) { got = std::move(o); });
  ASSERT_TRUE(got.has_value());  // answered before call() returned
  EXPECT_EQ(got->value(), "hi");
  EXPECT_EQ(seen, std::this_thread::get_id());
}

TEST(Dispatcher, AsyncCommandsOverlapAndDoNotBlockSyncOnes) {
  std::thread::id seen;
  std::promise<void> release;
  auto table = sampleTable(&seen, &release);
  Dispatcher d(table);
  std::promise<CallOutcome> asyncDone;
  d.call("blocking_async", Json::object(), nullptr, [&](CallOutcome o) { asyncDone.set_value(std::move(o)); });
  std::optional<CallOutcome> syncDone;
  d.call("echo_sync", Json{{"text", "x"}}, nullptr, [&](CallOutcome o) { syncDone = std::move(o); });
  EXPECT_TRUE(syncDone.has_value());
  release.set_value();
  auto fut = asyncDone.get_future();
  EXPECT_EQ(fut.get().value(), true);
}

TEST(Dispatcher, ErrorsAreTextsAndNothingThrows) {
  std::thread::id seen;
  std::promise<void> release;
  auto table = sampleTable(&seen, &release);
  Dispatcher d(table);
  auto callSync = [&](const std::string& name, const Json& args) {
    std::promise<CallOutcome> p;
    d.call(name, args, nullptr, [&](CallOutcome o) { p.set_value(std::move(o)); });
    return p.get_future().get();
  };
  EXPECT_EQ(callSync("nope", Json::object()).error(), "Unknown command: nope");
  EXPECT_EQ(callSync("echo_sync", Json::object()).error(), "Missing required argument 'text' for command 'echo_sync'");
  EXPECT_EQ(callSync("fails", Json::object()).error(), "boom: cause");
  EXPECT_EQ(callSync("throws", Json::object()).error(), "Internal error: bad");
}

}  // namespace
}  // namespace vexlo::core
