#pragma once
// Feeding a stream parser whole, byte by byte and in random chunks: a
// ReadStream that hands out a string in planned chunk sizes, and the plans.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/process.h"

namespace vexlo::testing {

// Hands out `data` in chunks of the given sizes (cycled), never more than
// the reader asks for. Remembers the largest read it was asked for.
class ChunkedStream final : public base::ReadStream {
 public:
  ChunkedStream(std::string data, std::vector<std::size_t> sizes)
      : m_data(std::move(data)), m_sizes(std::move(sizes)) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    m_largestRequest = std::max(m_largestRequest, size);
    if (m_pos == m_data.size()) return std::size_t{0};
    const std::size_t n = std::min({size, m_data.size() - m_pos, m_sizes[m_turn++ % m_sizes.size()]});
    m_data.copy(buffer, n, m_pos);
    m_pos += n;
    return n;
  }
  [[nodiscard]] std::size_t largestRequest() const { return m_largestRequest; }

 private:
  std::string m_data;
  std::vector<std::size_t> m_sizes;
  std::size_t m_pos = 0;
  std::size_t m_turn = 0;
  std::size_t m_largestRequest = 0;
};

// Whole (as much as the reader takes at a time), byte by byte, and four
// random plans of 1-`largest` bytes from `seed`.
inline std::vector<std::vector<std::size_t>> chunkPlans(unsigned seed, std::size_t largest = 700) {
  std::vector<std::vector<std::size_t>> plans = {{std::size_t{1} << 20}, {1}};
  std::mt19937 rng(seed);
  for (int i = 0; i < 4; ++i) {
    std::vector<std::size_t> plan;
    for (int j = 0; j < 64; ++j) plan.push_back(std::uniform_int_distribution<std::size_t>(1, largest)(rng));
    plans.push_back(plan);
  }
  return plans;
}

}  // namespace vexlo::testing
