#pragma once
// Helpers shared by the runner suites.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/process.h"
#include "core/event_sink.h"

namespace vexlo::runner::testing {

class RecordingSink final : public core::EventSink {
 public:
  bool send(const Json& message) override {
    std::lock_guard lock(m_mutex);
    m_events.push_back(message);
    return m_accepting;
  }
  std::vector<Json> events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  std::vector<Json> ofType(const std::string& type) const {
    std::vector<Json> out;
    for (const auto& e : events()) {
      if (e.value("type", "") == type) out.push_back(e);
    }
    return out;
  }
  // A page that went away: sends fail, the run must go on.
  void refuse() { m_accepting = false; }

 private:
  mutable std::mutex m_mutex;
  std::vector<Json> m_events;
  bool m_accepting = true;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<Json> readJsonLines(const std::filesystem::path& path) {
  std::vector<Json> out;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(Json::parse(line));
  }
  return out;
}

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VEXLO_RUNNER_FIXTURES) / name;
}

// Hands out a string in chunks of the given sizes (cycled).
class ChunkedStream final : public base::ReadStream {
 public:
  ChunkedStream(std::string data, std::vector<std::size_t> sizes)
      : m_data(std::move(data)), m_sizes(std::move(sizes)) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    if (m_pos == m_data.size()) return std::size_t{0};
    const std::size_t n = std::min({size, m_data.size() - m_pos, m_sizes[m_turn++ % m_sizes.size()]});
    m_data.copy(buffer, n, m_pos);
    m_pos += n;
    return n;
  }

 private:
  std::string m_data;
  std::vector<std::size_t> m_sizes;
  std::size_t m_pos = 0;
  std::size_t m_turn = 0;
};

// Whole (one 8 KiB read at a time), byte by byte, and a few random plans.
inline std::vector<std::vector<std::size_t>> chunkPlans(unsigned seed) {
  std::vector<std::vector<std::size_t>> plans = {{std::size_t{1} << 20}, {1}};
  std::mt19937 rng(seed);
  for (int i = 0; i < 4; ++i) {
    std::vector<std::size_t> plan;
    for (int j = 0; j < 64; ++j) plan.push_back(std::uniform_int_distribution<std::size_t>(1, 700)(rng));
    plans.push_back(plan);
  }
  return plans;
}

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
