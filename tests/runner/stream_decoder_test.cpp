/*
 * Checks StreamDecoder, which turns each line of stream-json output into zero or more events sent
 * to a sink, and keeps the latest result text and error flag. Golden transcripts are fed through
 * base::LineReader under many chunk plans and must give their recorded events every time. A case
 * table maps single lines to exact events, and two more tests cover the kept result state and a
 * sink that refuses sends. decodeAll feeds whole lines to one decoder; decodeStream lets the line
 * reader split a chunked stream first.
 */
#include "runner/stream_decoder.h"

#include <gtest/gtest.h>

#include "base/line_reader.h"
#include "test_support.h"

namespace vexlo::runner {
namespace {

using testing::RecordingSink;

// A "result" event: the answer, then the run's cost and each kind of tokens.
Json resultEvent(const std::string& text, double cost, std::uint64_t turns, bool isError,
                 std::vector<std::uint64_t> tokens = {0, 0, 0, 0}) {
  // Cost appears twice, as cost_usd and totalCostUsd; the four token counts are input, output,
  // cache read and cache creation, in that order, and all default to zero.
  return Json{{"type", "result"},
              {"text", text},
              {"cost_usd", cost},
              {"turns", turns},
              {"is_error", isError},
              {"totalCostUsd", cost},
              {"inputTokens", tokens[0]},
              {"outputTokens", tokens[1]},
              {"cacheReadTokens", tokens[2]},
              {"cacheCreationTokens", tokens[3]}};
}

std::vector<Json> decodeAll(const std::vector<std::string>& lines) {
  RecordingSink sink;
  StreamDecoder decoder(sink);
  // A single decoder and sink see all the lines, so state carries from one line to the next.
  for (const auto& l : lines) decoder.decodeLine(l);
  return sink.events();
}

std::vector<Json> decodeStream(const std::string& data, const std::vector<std::size_t>& plan) {
  RecordingSink sink;
  StreamDecoder decoder(sink);
  testing::ChunkedStream stream(data, plan);
  base::LineReader reader(stream);
  std::string_view line;
  while (*reader.next(line)) decoder.decodeLine(line);
  return sink.events();
}

TEST(StreamDecoder, GoldenTranscriptsDecodeAlikeWholeByteByByteAndInRandomChunks) {
  for (const char* name : {"tool_session", "compaction", "max_turns", "noisy", "retries_and_limits"}) {
    const std::string input = testing::readFile(testing::fixture(std::string(name) + ".jsonl"));
    const auto expected = testing::readJsonLines(testing::fixture(std::string(name) + ".events.jsonl"));
    ASSERT_FALSE(input.empty()) << name;
    ASSERT_FALSE(expected.empty()) << name;
    unsigned seed = 1;
    for (const auto& plan : testing::chunkPlans(seed++)) {
      // The message names the transcript and the length of the plan's first chunk, enough to find
      // the failing split.
      EXPECT_EQ(decodeStream(input, plan), expected) << name << ", first chunk " << plan[0];
    }
  }
}

// An empty event list means the line is dropped silently: text that is not JSON, a blank line, a
// non-string type, an unknown kind, a user line, or an assistant line without an object message. A
// usage block with zero input and zero output sends no usage event.
TEST(StreamDecoder, LinesToEvents) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<Json> events;
  };
  // In the result case the usage event's input is 10 + 100 + 20 = 130, while the result event
  // keeps 10, 5, 100 and 20 apart. With the largest 64-bit input plus 5 cache-read tokens, the sum
  // stays at 18446744073709551615 instead of wrapping to 4. Counts that are negative, fractional
  // or strings become 0. Only the listed string fields of a tool input are copied to the top
  // level, so "other" and a numeric file_path stay inside input.
  const std::vector<Case> cases = {
      {"init carries model and session",
       R"({"type":"system","subtype":"init","model":"m1","session_id":"s1"})",
       {{{"type", "init"}, {"model", "m1"}, {"session_id", "s1"}}}},
      {"other system subtypes still count as init, with defaults",
       R"({"type":"system","subtype":"status","status":"compacting"})",
       {{{"type", "init"}, {"model", "unknown"}, {"session_id", ""}}}},
      {"an API retry, as Claude Code 2.1.348 writes it",
       R"({"type":"system","subtype":"api_retry","attempt":3,"max_retries":10,"retry_delay_ms":2198,
          "error_status":529,"error":"overloaded_error","session_id":"s","uuid":"u"})",
       {{{"type", "retry"},
         {"attempt", 3},
         {"maxRetries", 10},
         {"delayMs", 2198},
         {"error", "overloaded_error"},
         {"errorStatus", 529}}}},
      {"a retry without a status or with odd members keeps its shape",
       R"({"type":"system","subtype":"api_retry","attempt":"x","retry_delay_ms":-5,"error_status":null})",
       {{{"type", "retry"}, {"attempt", 0}, {"maxRetries", 0}, {"delayMs", 0}, {"error", ""}}}},
      {"a rate limit says which limit and when it resets",
       R"({"type":"rate_limit_event","rate_limit_info":{"status":"allowed_warning","resetsAt":1781234567,
          "rateLimitType":"five_hour","utilization":0.91},"uuid":"u","session_id":"s"})",
       {{{"type", "rate_limit"},
         {"status", "allowed_warning"},
         {"limitType", "five_hour"},
         {"resetsAt", 1781234567},
         {"utilization", 0.91}}}},
      {"a rate limit line without its info says nothing",
       R"({"type":"rate_limit_event","rate_limit_info":"soon"})",
       {}},
      {"compaction boundary", R"({"type":"system","subtype":"compact_boundary","model":"m"})", {{{"type", "compact"}}}},
      {"usage 0/0 is not sent, blocks keep their order",
       R"({"type":"assistant","message":{"usage":{"input_tokens":0,"output_tokens":0},"content":[
          {"type":"text","text":"a"},{"type":"tool_use","name":"Bash","input":{"command":"ls"}},{"type":"text","text":"b"}]}})",
       {{{"type", "text"}, {"content", "a"}},
        {{"type", "tool_use"}, {"tool", "Bash"}, {"input", {{"command", "ls"}}}, {"command", "ls"}},
        {{"type", "text"}, {"content", "b"}}}},
      {"usage comes before the blocks of its line",
       R"({"type":"assistant","message":{"usage":{"input_tokens":4,"output_tokens":0,"cache_read_input_tokens":9},
          "content":[{"type":"thinking","thinking":"hm"},{"type":"text","text":"x"}]}})",
       {{{"type", "usage"}, {"input_tokens", 4}, {"output_tokens", 0}}, {{"type", "text"}, {"content", "x"}}}},
      {"a numeric file_path stays inside input only",
       R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Write","input":{"file_path":3,"content":"c"}}]}})",
       {{{"type", "tool_use"}, {"tool", "Write"}, {"input", {{"file_path", 3}, {"content", "c"}}}, {"content", "c"}}}},
      {"every shown tool field is lifted",
       R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"X","input":{"file_path":"f","command":"c",
          "content":"t","old_string":"o","new_string":"n","pattern":"p","query":"q","other":"z"}}]}})",
       {{{"type", "tool_use"},
         {"tool", "X"},
         {"input",
          {{"file_path", "f"},
           {"command", "c"},
           {"content", "t"},
           {"old_string", "o"},
           {"new_string", "n"},
           {"pattern", "p"},
           {"query", "q"},
           {"other", "z"}}},
         {"file_path", "f"},
         {"command", "c"},
         {"content", "t"},
         {"old_string", "o"},
         {"new_string", "n"},
         {"pattern", "p"},
         {"query", "q"}}}},
      {"tool input that is not an object is passed as is",
       R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"T","input":"raw"}]}})",
       {{{"type", "tool_use"}, {"tool", "T"}, {"input", "raw"}}}},
      {"result adds the cache tokens to the input",
       R"({"type":"result","result":"done","is_error":false,"num_turns":2,"total_cost_usd":0.25,
          "usage":{"input_tokens":10,"output_tokens":5,"cache_read_input_tokens":100,"cache_creation_input_tokens":20}})",
       {{{"type", "usage"}, {"input_tokens", 130}, {"output_tokens", 5}},
        resultEvent("done", 0.25, 2, false, {10, 5, 100, 20})}},
      {"counts must be non-negative integers; cost any number",
       R"({"type":"result","num_turns":1.5,"total_cost_usd":3,"usage":{"input_tokens":-1,"output_tokens":"7"}})",
       {resultEvent("", 3.0, 0, false)}},
      {"huge counts saturate instead of wrapping",
       R"({"type":"result","usage":{"input_tokens":18446744073709551615,"cache_read_input_tokens":5}})",
       {{{"type", "usage"}, {"input_tokens", 18446744073709551615ULL}, {"output_tokens", 0}},
        resultEvent("", 0, 0, false, {18446744073709551615ULL, 0, 5, 0})}},
      {"user lines with tool results are skipped",
       R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t","content":"x"}]}})",
       {}},
      {"unknown kinds are skipped", R"({"type":"stream_event","event":{"type":"message_start"}})", {}},
      {"not JSON", "Error: something odd", {}},
      {"blank", " \t ", {}},
      {"type not a string", R"({"type":["system"]})", {}},
      {"JSON but not an object", "[1,2]", {}},
      {"assistant without message", R"({"type":"assistant","content":[{"type":"text","text":"x"}]})", {}},
      {"message that is not an object", R"({"type":"assistant","message":"hi"})", {}},
  };
  // Each line gets a fresh decoder and sink, so no case sees state left by another.
  for (const auto& c : cases) EXPECT_EQ(decodeAll({c.line}), c.events) << c.name;
}

// The text changes only on a result line that carries one, but every result line sets the error
// flag again, and an is_error that is not a boolean counts as false.
TEST(StreamDecoder, ResultTextAndErrorFlagFollowTheLatestResultLine) {
  RecordingSink sink;
  StreamDecoder decoder(sink);
  decoder.decodeLine(R"({"type":"result","result":"first","is_error":true})");
  EXPECT_EQ(decoder.resultText(), "first");
  EXPECT_TRUE(decoder.resultIsError());
  decoder.decodeLine(R"({"type":"result","is_error":"true"})");  // no text: the earlier one stays
  EXPECT_EQ(decoder.resultText(), "first");
  EXPECT_FALSE(decoder.resultIsError());
  // The event carries the kept text "first" even though its own line had none.
  EXPECT_EQ(sink.events().back(), resultEvent("first", 0, 0, false));
}

// The sink refuses every send, yet it still records both attempts, and decoding goes on to record
// the result text.
TEST(StreamDecoder, AFailedSendDoesNotStopDecoding) {
  RecordingSink sink;
  sink.refuse();
  StreamDecoder decoder(sink);
  decoder.decodeLine(R"({"type":"system"})");
  decoder.decodeLine(R"({"type":"result","result":"r"})");
  EXPECT_EQ(sink.events().size(), 2u);
  EXPECT_EQ(decoder.resultText(), "r");
}

}  // namespace
}  // namespace vexlo::runner
