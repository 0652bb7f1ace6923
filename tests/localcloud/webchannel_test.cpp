/*
 * Exercises the WebChannel transport. frameArrays and ChunkReader frame and reframe the
 * back-channel stream, and parseForwardBatch decodes form-encoded forward POSTs. WebChannelSession
 * numbers outgoing arrays, drops forward messages it has already accepted, and resends
 * unacknowledged arrays when a new back channel attaches. Other tests cover long polling,
 * keep-alive and close. Each FakeChannel's body and ended fields show what the session wrote and
 * whether it ended the response.
 */
#include <gtest/gtest.h>

#include <random>

#include "cloud_test_support.h"
#include "webchannel_framing.h"
#include "webchannel_session.h"

namespace vexlo::localcloud {
namespace {

// Three frames of a message with Hangul, an emoji, quotes and a newline are fed whole, one byte at
// a time, and in random pieces of 1 to 9 bytes. In every mode the reader must yield the same three
// arrays, so the frame length and the reader must count non-ASCII text the same way.
TEST(WebChannelFraming, LengthCountsCodeUnitsForNonAsciiInAnyChunking) {
  const Json message{{"text", "한국 😀 \"quoted\"\n"}};
  std::string stream;
  for (int id = 1; id <= 3; ++id) stream += frameArrays({{id, Json::array({message})}});
  for (const char* mode : {"whole", "byte", "random"}) {
    SCOPED_TRACE(mode);
    ChunkReader reader;
    std::vector<Json> got;
    // A fixed seed keeps the random chunking identical on every run.
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < stream.size();) {
      // By default a chunk takes the rest of the stream, so whole mode makes a single feed call.
      std::size_t n = stream.size();
      if (std::string(mode) == "byte") n = 1;
      if (std::string(mode) == "random") n = 1 + rng() % 9;
      reader.feed(stream.substr(i, n));
      i += n;
      for (auto& j : reader.drain()) got.push_back(j);
    }
    ASSERT_EQ(got.size(), 3u);
    // got[2] is the third frame, shaped [[id, [message]]]. So [0][0] is the array id 3 and
    // [0][1][0] is the message itself.
    EXPECT_EQ(got[2][0][0], 3);
    EXPECT_EQ(got[2][0][1][0], message);
  }
}

// Handshake headers travel as one CRLF-separated form field beside count, ofs and reqN___data__.
// Header names come back lowercased, and %2B decodes to a literal plus, not a space.
TEST(WebChannelFraming, ParsesForwardBatchesAndHandshakeHeaders) {
  const std::string body =
      "headers=X-Goog-Api-Client%3Agl-js%2F%20fire%2F12%0D%0AAuthorization%3ABearer%20abc.def%0D%0A&count=2&ofs=5&"
      "req0___data__=%7B%22a%22%3A1%7D&req1___data__=%7B%22b%22%3A%22%C3%BC%2B%22%7D";
  auto batch = parseForwardBatch(body);
  ASSERT_TRUE(batch.has_value());
  EXPECT_EQ(batch->offset, 5);
  ASSERT_EQ(batch->messages.size(), 2u);
  EXPECT_EQ(Json::parse(batch->messages[1])["b"], "\xC3\xBC+");
  EXPECT_EQ(batch->headers["authorization"], "Bearer abc.def");
  // A count of 2 with only req0 present is rejected, as is a non-numeric count.
  EXPECT_FALSE(parseForwardBatch("count=2&ofs=0&req0___data__=%7B%7D").has_value());
  EXPECT_FALSE(parseForwardBatch("count=x").has_value());
}

// acceptForward takes the offset of the first message and returns only new ones. Offsets 0–1 are
// accepted, and repeating 0–1 yields nothing. Sending 1–2 yields only c at offset 2, and offset 5,
// past the next expected offset 3, yields nothing.
TEST(WebChannelSession, DeduplicatesRetriedForwardMessages) {
  auto session = std::make_shared<WebChannelSession>("s");
  EXPECT_EQ(session->acceptForward(0, {"a", "b"}), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(session->acceptForward(0, {"a", "b"}), std::vector<std::string>{});       // retried POST
  EXPECT_EQ(session->acceptForward(1, {"b", "c"}), (std::vector<std::string>{"c"}));  // overlapping retry
  EXPECT_EQ(session->acceptForward(5, {"z"}), std::vector<std::string>{});            // gap: not yet
}

TEST(WebChannelSession, ResendsUnacknowledgedArraysOnANewBackChannel) {
  auto session = std::make_shared<WebChannelSession>("s");
  session->send(Json{{"n", 1}});
  session->send(Json{{"n", 2}});
  auto first = std::make_shared<FakeChannel>();
  // Attaching with acknowledgement 0 flushes arrays 1 and 2, which were queued before any back
  // channel existed.
  session->attachBackChannel(first, 0, false, {});
  session->send(Json{{"n", 3}});
  ChunkReader reader;
  reader.feed(first->body);
  auto got = reader.drain();
  ASSERT_EQ(got.size(), 2u);  // arrays 1-2 in one chunk, then 3
  EXPECT_EQ(got[1][0][0], 3);
  // The first element is 1 while a back channel is open; the long-polling test sees 0 once its
  // poll has ended. The second element is the last array id sent, 3.
  EXPECT_EQ(session->forwardAnswer(), Json::array({1, 3, 0}));

  // The client saw array 1 only; a new back channel must bring 2 and 3 again.
  first->closer();
  auto second = std::make_shared<FakeChannel>();
  // Attaching with 1 tells the session the client has array 1, so arrays 2 and 3 are resent
  // together in one chunk.
  session->attachBackChannel(second, 1, false, {});
  ChunkReader again;
  again.feed(second->body);
  got = again.drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), 2u);
  EXPECT_EQ(got[0][0][0], 2);
  EXPECT_EQ(got[0][1][0], 3);
}

// In both streaming and long-polling modes, sendAll of three messages must produce one chunk
// holding arrays 1 to 3.
TEST(WebChannelSession, MessagesSentTogetherLeaveInOneChunk) {
  for (const bool longPolling : {false, true}) {
    SCOPED_TRACE(longPolling ? "long polling" : "streaming");
    auto session = std::make_shared<WebChannelSession>("s");
    auto channel = std::make_shared<FakeChannel>();
    session->attachBackChannel(channel, 0, longPolling, {});
    session->sendAll({Json{{"documentChange", 1}}, Json{{"documentChange", 2}}, Json{{"targetChange", 3}}});
    ChunkReader reader;
    reader.feed(channel->body);
    auto got = reader.drain();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), 3u);
    EXPECT_EQ(got[0][0][0], 1);
    EXPECT_EQ(got[0][2][0], 3);
    EXPECT_EQ(got[0][2][1][0]["targetChange"], 3);
  }
}

TEST(WebChannelSession, LongPollingEndsEachResponseAfterOneBatch) {
  auto session = std::make_shared<WebChannelSession>("s");
  auto poll = std::make_shared<FakeChannel>();
  session->attachBackChannel(poll, 0, true, {});
  EXPECT_FALSE(poll->ended);  // nothing to say yet: hold the request
  session->send(Json{{"n", 1}});
  // The poll's response ends as soon as its batch is written.
  EXPECT_TRUE(poll->ended);
  EXPECT_EQ(session->forwardAnswer()[0], 0);  // no back channel until the client polls again
  session->send(Json{{"n", 2}});
  auto next = std::make_shared<FakeChannel>();
  // Array 2 was queued while no poll was open. The next poll, acknowledging 1, receives it at once
  // and also ends.
  session->attachBackChannel(next, 1, true, {});
  EXPECT_TRUE(next->ended);
  EXPECT_NE(next->body.find("[[2,"), std::string::npos);
}

TEST(WebChannelSession, KeepAliveSendsNoopOnlyToAnOpenQuietBackChannel) {
  auto session = std::make_shared<WebChannelSession>("s");
  session->keepAlive(std::chrono::milliseconds(0));  // no back channel: nothing queued
  auto channel = std::make_shared<FakeChannel>();
  session->attachBackChannel(channel, 0, false, {});
  session->keepAlive(std::chrono::hours(1));  // not quiet long enough
  EXPECT_TRUE(channel->body.empty());
  session->keepAlive(std::chrono::milliseconds(0));
  // The noop goes out as an ordinary numbered array, with id 1 because nothing was sent before.
  EXPECT_EQ(channel->body, frameArrays({{1, Json::array({"noop"})}}));
}

TEST(WebChannelSession, ClosedSessionEndsItsBackChannelAndExpires) {
  auto session = std::make_shared<WebChannelSession>("s");
  auto channel = std::make_shared<FakeChannel>();
  session->attachBackChannel(channel, 0, false, {});
  EXPECT_FALSE(session->expired(std::chrono::milliseconds(0)));  // a back channel is open
  session->close();
  EXPECT_TRUE(channel->ended);
  // Once closed with no back channel left, the session counts as expired even with a zero
  // allowance.
  EXPECT_TRUE(session->expired(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace vexlo::localcloud
