/*
 * Writes a reproducible stream-json transcript to a file, line by line, and reports its size, line
 * count and longest line. The generator is seeded the same way every time, so the same arguments
 * give the same file. It writes an init line first. Then it writes turns until the running byte
 * count reaches the budget. Each turn is four lines: thinking, text, tool-use and tool-result.
 * Every fiftieth turn adds a rate-limit line. A result line comes last. Each line goes through one
 * emit lambda, which also keeps the statistics, so the reported figures match what is on disk.
 */
#include "transcript_generator.h"

#include <fstream>
#include <random>

#include "base/json.h"

namespace vexlo::bench {

namespace {

const char* const kSession = "8f2c4d1e-3b6a-4c7d-9e0f-1a2b3c4d5e6f";

// Appends random words from the fixed list until the text reaches length bytes. The result
// overshoots by at most one word and its separator. About one word in eleven ends a sentence with
// a newline. The multibyte words make byte counts and character counts differ.
std::string prose(std::mt19937& rng, std::size_t length) {
  static const char* const kWords[] = {"the",   "cart",  "total", "function", "returns", "quantity", "test",
                                       "fixed", "price", "käse",  "日本語",   "módulo",  "and",      "a"};
  std::string out;
  while (out.size() < length) {
    out += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
    out += rng() % 11 == 0 ? ".\n" : " ";
  }
  return out;
}

// Random token counts for one turn. All lines of that turn share them.
Json usage(std::mt19937& rng) {
  return Json{{"input_tokens", rng() % 20},
              {"cache_creation_input_tokens", rng() % 5000},
              {"cache_read_input_tokens", rng() % 90000},
              {"output_tokens", 1},
              {"service_tier", "standard"}};
}

// Wraps one content block in an assistant event. A turn calls this three times with the same id
// and usage, the way one message arrives split into blocks.
Json assistant(const std::string& id, Json block, const Json& use) {
  return Json{{"type", "assistant"},
              {"message",
               {{"id", id},
                {"type", "message"},
                {"role", "assistant"},
                {"model", "claude-sonnet-4-6"},
                {"content", Json::array({std::move(block)})},
                {"stop_reason", nullptr},
                {"usage", use}}},
              {"parent_tool_use_id", nullptr},
              {"session_id", kSession}};
}

}  // namespace

TranscriptStats writeTranscript(const std::string& path, std::size_t bytes, std::size_t longestLine) {
  // The fixed seed makes the file identical across runs for the same bytes and longestLine, so
  // bench rounds are comparable.
  std::mt19937 rng(42);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  TranscriptStats stats;
  // Counts each line's bytes with its newline, so stats.bytes equals the file's size.
  auto emit = [&](const Json& line) {
    const std::string text = line.dump();
    out << text << '\n';
    stats.bytes += text.size() + 1;
    stats.lines += 1;
    stats.longestLine = std::max(stats.longestLine, text.size());
  };
  emit(Json{{"type", "system"},
            {"subtype", "init"},
            {"cwd", "/Users/ann/code/shop"},
            {"session_id", kSession},
            {"tools", {"Bash", "Edit", "Glob", "Grep", "Read", "Write", "TodoWrite"}},
            {"mcp_servers", Json::array()},
            {"model", "claude-sonnet-4-6"},
            {"permissionMode", "default"},
            {"claude_code_version", "2.1.348"}});
  // Leaves 2048 bytes for the final result line. Requests of 2048 bytes or less give a budget of
  // 0, which means no turns at all: only the init and result lines.
  const std::size_t budget = bytes > 2048 ? bytes - 2048 : 0;
  int turn = 0;
  // The budget is checked only between turns. The last turn can carry the total past bytes, by up
  // to a long tool result.
  while (stats.bytes < budget) {
    const std::string id = "msg_01Bench" + std::to_string(turn);
    const Json use = usage(rng);
    emit(assistant(id, {{"type", "thinking"}, {"thinking", prose(rng, 300)}, {"signature", "EqoBCkgIBxAB"}}, use));
    emit(assistant(id, {{"type", "text"}, {"text", prose(rng, 200 + rng() % 1500)}}, use));
    const std::string toolId = "toolu_01Bench" + std::to_string(turn);
    emit(assistant(id,
                   {{"type", "tool_use"},
                    {"id", toolId},
                    {"name", "Edit"},
                    {"input",
                     {{"file_path", "/Users/ann/code/shop/src/cart" + std::to_string(turn % 40) + ".ts"},
                      {"old_string", prose(rng, 120)},
                      {"new_string", prose(rng, 160)}}}},
                   use));
    // Most tool results are small; every 200th is the longest line.
    const std::size_t resultSize = turn % 200 == 199 ? longestLine - 300 : 400 + rng() % 6000;
    emit(
        Json{{"type", "user"},
             {"message",
              {{"role", "user"},
               {"content", {{{"tool_use_id", toolId}, {"type", "tool_result"}, {"content", prose(rng, resultSize)}}}}}},
             {"parent_tool_use_id", nullptr},
             {"session_id", kSession}});
    // Adds a rate-limit line on turns 0, 50, 100 and so on.
    if (turn % 50 == 0) {
      emit(Json{{"type", "rate_limit_event"},
                {"rate_limit_info", {{"status", "allowed"}, {"rateLimitType", "five_hour"}, {"utilization", 0.4}}},
                {"session_id", kSession}});
    }
    ++turn;
  }
  // num_turns is the count of turns written. The result "Done." is what the bench's runner check
  // expects.
  emit(Json{{"type", "result"},
            {"subtype", "success"},
            {"is_error", false},
            {"num_turns", turn},
            {"result", "Done."},
            {"session_id", kSession},
            {"total_cost_usd", 12.75},
            {"usage",
             {{"input_tokens", 1200},
              {"cache_creation_input_tokens", 50000},
              {"cache_read_input_tokens", 900000},
              {"output_tokens", 42000}}}});
  return stats;
}

}  // namespace vexlo::bench
