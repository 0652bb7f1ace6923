// The broker's rules: a request becomes a permission_request event and waits
// for the first of an answer, the time limit (moved by a manual clock) and
// the run's stop; nothing but the right run's key is heard.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "approval/approval_broker.h"
#include "support/manual_clock.h"
#include "support/recording_sink.h"

namespace vexlo::approval {
namespace {

using vexlo::testing::ManualClock;
using vexlo::testing::RecordingSink;

class Broker : public ::testing::Test {
 protected:
  // The clock is declared before the broker, so it is already built when the broker is constructed
  // from it; reordering the members would hand the broker an uninitialized pointer.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  ApprovalBroker broker{clock};
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();

  // Submits a Bash request for `key`; the decision lands in `decided`.
  Status ask(const RunKey& key, std::optional<Decision>& decided, const std::string& nonce = "n1",
             const std::string& tool = "Bash") {
    ApprovalRequest request{key.runId, key.secret, nonce, {tool, Json{{"command", "npm test"}}, "toolu_01"}};
    // The callback holds a reference to `decided`, so that optional must outlive the request; the
    // expectation fails the test if the broker ever decides one request twice.
    return broker.submit(request, [&decided](const Decision& d) {
      EXPECT_FALSE(decided.has_value()) << "decided twice";
      decided = d;
    });
  }
  // Uses back(), so the caller must already have caused at least one permission_request event.
  std::string lastRequestId() const { return sink->ofType("permission_request").back()["requestId"]; }
};

TEST_F(Broker, ARequestIsShownThenTheFirstAnswerWins) {
  const RunKey key = broker.openRun("p1", sink);
  std::optional<Decision> decided;
  ASSERT_TRUE(ask(key, decided));
  ASSERT_EQ(sink->ofType("permission_request").size(), 1u);
  const Json shown = sink->ofType("permission_request")[0];
  EXPECT_EQ(shown["toolName"], "Bash");
  EXPECT_EQ(shown["input"], (Json{{"command", "npm test"}}));
  EXPECT_EQ(shown["toolUseId"], "toolu_01");
  EXPECT_EQ(shown["summary"], "npm test");
  EXPECT_FALSE(decided);

  const std::string id = shown["requestId"];
  // The answer gives project, request id, allow, no message and no run-wide allowance; the
  // decision carries the original input back as updatedInput.
  ASSERT_TRUE(broker.answer({"p1", id, true, "", false}));
  ASSERT_TRUE(decided);
  EXPECT_TRUE(decided->allow);
  EXPECT_EQ(decided->updatedInput, (Json{{"command", "npm test"}}));

  // The phone's deny that arrives a moment later finds nothing.
  auto late = broker.answer({"p1", id, false, "no", false});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), kNoSuchRequest);
  EXPECT_EQ(sink->ofType("permission_resolved"),
            (std::vector<Json>{
                {{"type", "permission_resolved"}, {"requestId", id}, {"behavior", "allow"}, {"reason", "answered"}}}));
}

TEST_F(Broker, ADenialTellsClaudeTheUsersWordsOrAPlainReason) {
  const RunKey key = broker.openRun("p1", sink);
  // Each pass uses its own nonce ("n-not on main", "n-"), so the second request is not refused as
  // a replay; the empty message shows kDeniedMessage standing in for missing words.
  for (const std::string message : {"not on main", ""}) {
    std::optional<Decision> decided;
    ASSERT_TRUE(ask(key, decided, "n-" + message));
    ASSERT_TRUE(broker.answer({"p1", lastRequestId(), false, message, true}));
    ASSERT_TRUE(decided);
    EXPECT_FALSE(decided->allow);
    EXPECT_EQ(decided->message, message.empty() ? kDeniedMessage : message);
  }
  // "allow for the run" on a denial allows nothing later.
  std::optional<Decision> next;
  // The next request stays undecided: it waits for an answer instead of being settled by the
  // earlier run-wide flag.
  ASSERT_TRUE(ask(key, next, "n-next"));
  EXPECT_FALSE(next);
}

TEST_F(Broker, NoAnswerWithinTheLimitIsADenialThatSaysSo) {
  const RunKey key = broker.openRun("p1", sink);
  std::optional<Decision> decided;
  ASSERT_TRUE(ask(key, decided));
  const std::string id = lastRequestId();
  // One millisecond short of the limit nothing happens; at exactly kAnswerTimeLimit the request
  // expires, so the limit counts as reached when elapsed time equals it.
  clock->advance(kAnswerTimeLimit - std::chrono::milliseconds(1));
  broker.expireDue();
  EXPECT_FALSE(decided) << "still inside the limit";
  clock->advance(std::chrono::milliseconds(1));
  broker.expireDue();
  ASSERT_TRUE(decided);
  EXPECT_FALSE(decided->allow);
  EXPECT_EQ(decided->message, "No answer within 10 minutes");
  EXPECT_EQ(sink->ofType("permission_resolved").back()["reason"], "timeout");
  EXPECT_FALSE(broker.answer({"p1", id, true, "", false})) << "too late to allow";
}

TEST_F(Broker, AStoppedRunDeniesAtOnceAndAClosedRunIsNotHeard) {
  std::atomic<bool> stopped{false};
  const RunKey key = broker.openRun("p1", sink);
  // The probe is consulted by expireDue; setting the flag alone decides nothing until expireDue
  // runs.
  broker.setStopProbe(key.runId, [&stopped] { return stopped.load(); });
  std::optional<Decision> waiting;
  ASSERT_TRUE(ask(key, waiting));
  stopped = true;
  broker.expireDue();  // what stop_claude calls right after the stop
  ASSERT_TRUE(waiting);
  EXPECT_FALSE(waiting->allow);
  EXPECT_EQ(waiting->message, kStoppedMessage);
  EXPECT_EQ(sink->ofType("permission_resolved").back()["reason"], "stopped");

  std::optional<Decision> afterStop;
  ASSERT_TRUE(ask(key, afterStop, "n2"));
  // With the probe reporting a stop, submit decides with a denial inside the call itself.
  ASSERT_TRUE(afterStop) << "a stopped run is denied without asking";
  EXPECT_FALSE(afterStop->allow);

  // The run ends: what it still waits for is denied, and its key is dead.
  const RunKey other = broker.openRun("p2", sink);
  std::optional<Decision> pending;
  ASSERT_TRUE(ask(other, pending));
  // Closing the run denies what it still waits for and forgets its key, so a later submit with
  // that key fails.
  broker.closeRun(other.runId);
  ASSERT_TRUE(pending);
  EXPECT_FALSE(pending->allow);
  std::optional<Decision> replay;
  EXPECT_FALSE(ask(other, replay, "n3"));
  EXPECT_EQ(broker.pendingCount(), 0u);
}

TEST_F(Broker, OnlyTheRunsOwnKeyIsHeardAndANonceOnlyOnce) {
  const RunKey a = broker.openRun("pa", sink);
  const RunKey b = broker.openRun("pb", sink);
  std::optional<Decision> decided;
  struct Case {
    const char* name;
    ApprovalRequest request;
  };
  const std::vector<Case> refused = {
      {"forged secret", {a.runId, std::string(a.secret.size(), '0'), "x1", {"Bash", Json::object(), ""}}},
      {"secret one byte short", {a.runId, a.secret.substr(1), "x2", {"Bash", Json::object(), ""}}},
      {"empty secret", {a.runId, "", "x3", {"Bash", Json::object(), ""}}},
      {"another run's secret", {a.runId, b.secret, "x4", {"Bash", Json::object(), ""}}},
      {"unknown run", {"feedface", a.secret, "x5", {"Bash", Json::object(), ""}}},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(broker.submit(c.request, [&decided](const Decision& d) { decided = d; })) << c.name;
  }
  EXPECT_FALSE(decided);
  EXPECT_TRUE(sink->ofType("permission_request").empty());

  ASSERT_TRUE(ask(a, decided, "once"));
  std::optional<Decision> replayed;
  // Reusing a nonce on the same run is refused while the first request is still pending.
  EXPECT_FALSE(ask(a, replayed, "once")) << "a replayed request";
  // An answer naming another project's id does not decide a's request.
  const std::string id = lastRequestId();
  // The request belongs to project pa, so neither pb's answer nor an unknown id decides it.
  EXPECT_FALSE(broker.answer({"pb", id, true, "", false}));
  EXPECT_FALSE(broker.answer({"pa", "not-an-id", true, "", false}));
  EXPECT_FALSE(decided);
}

TEST_F(Broker, AllowingAToolForTheRunAnswersItsLaterRequestsWithoutAsking) {
  const RunKey key = broker.openRun("p1", sink);
  // A second run of the same project, showing the allowance is tied to a run key, not a project
  // id.
  const RunKey otherRun = broker.openRun("p1", sink);
  std::optional<Decision> first;
  ASSERT_TRUE(ask(key, first, "n1", "Edit"));
  ASSERT_TRUE(broker.answer({"p1", lastRequestId(), true, "", true}));

  std::optional<Decision> second;
  ASSERT_TRUE(ask(key, second, "n2", "Edit"));
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->allow);
  // Still one permission_request: the second Edit was allowed without being shown.
  EXPECT_EQ(sink->ofType("permission_request").size(), 1u);
  const Json resolved = sink->ofType("permission_resolved").back();
  EXPECT_EQ(resolved["reason"], "allowed_for_run");
  EXPECT_EQ(resolved["toolName"], "Edit");

  std::optional<Decision> otherTool;
  ASSERT_TRUE(ask(key, otherTool, "n3", "Bash"));
  EXPECT_FALSE(otherTool) << "only that tool";
  std::optional<Decision> nextRun;
  ASSERT_TRUE(ask(otherRun, nextRun, "n4", "Edit"));
  EXPECT_FALSE(nextRun) << "only that run";
}

TEST_F(Broker, ARunCannotFloodTheUserWithRequests) {
  const RunKey key = broker.openRun("p1", sink);
  // Sized up front because each ask captures a reference to its element; growing the vector later
  // would move elements out from under the callbacks.
  std::vector<std::optional<Decision>> decided(kMaxPendingPerRun + 1);
  // kMaxPendingPerRun undecided requests fill the run's quota, so the next submit is refused.
  for (std::size_t i = 0; i < kMaxPendingPerRun; ++i) ASSERT_TRUE(ask(key, decided[i], "n" + std::to_string(i)));
  EXPECT_FALSE(ask(key, decided.back(), "one-more"));
}

}  // namespace
}  // namespace vexlo::approval
