/*
 * Gives the runner suites fixture paths, a reader for files of expected events, a check for
 * whether a process id has gone, and a polling wait. It also brings the shared chunked-stream,
 * file and sink helpers into this namespace.
 */
#pragma once
// Helpers shared by the runner suites (beside tests/support).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/json.h"
#include "support/chunked_stream.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace vexlo::runner::testing {

using vexlo::testing::ChunkedStream;
using vexlo::testing::chunkPlans;
using vexlo::testing::readFile;
using vexlo::testing::RecordingSink;

inline std::vector<Json> readJsonLines(const std::filesystem::path& path) {
  std::vector<Json> out;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines are skipped, so a trailing newline or a gap adds no event.
    if (!line.empty()) out.push_back(Json::parse(line));
  }
  return out;
}

inline std::filesystem::path fixture(const std::string& name) {
  // VEXLO_RUNNER_FIXTURES must be defined when this header is compiled.
  return std::filesystem::path(VEXLO_RUNNER_FIXTURES) / name;
}

// Whether no process with this id exists any more (a zombie still does).
inline bool gone(std::uint32_t pid) {
  std::error_code ec;
  return !std::filesystem::exists("/proc/" + std::to_string(pid), ec);
}

// Polls every 5 ms until the condition holds or the limit passes, then checks once more, so a
// condition that turns true right at the deadline still counts.
template <class F>
bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

}  // namespace vexlo::runner::testing
