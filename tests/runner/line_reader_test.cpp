#include "base/line_reader.h"

#include <gtest/gtest.h>

#include "support/chunked_stream.h"

namespace vexlo::base {
namespace {

using testing::ChunkedStream;

std::vector<std::string> readAll(ReadStream& stream) {
  LineReader reader(stream);
  std::vector<std::string> lines;
  std::string_view line;
  for (;;) {
    auto more = reader.next(line);
    EXPECT_TRUE(more.ok());
    if (!more.ok() || !*more) return lines;
    lines.emplace_back(line);
  }
}

TEST(LineReader, SplitsTheSameWayWholeByteByByteAndInRandomChunks) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const std::string big(20000, 'x');
  const std::vector<Case> cases = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"no newline at end", {"no newline at end"}},
      {"cr only at end\r", {"cr only at end"}},
      {"\n\n", {"", ""}},
      {"inner\rcr\n", {"inner\rcr"}},
      {"x\r\r\n", {"x\r"}},
      {big + "\n" + big + "\r\nshort", {big, big, "short"}},
  };
  unsigned seed = 7;
  for (const auto& c : cases) {
    // Random chunks up to a little more than the reader's own reads.
    for (const auto& plan : testing::chunkPlans(seed++, 9000)) {
      ChunkedStream stream(c.input, plan);
      EXPECT_EQ(readAll(stream), c.lines) << "input of " << c.input.size() << " bytes, first chunk " << plan[0];
      EXPECT_LE(stream.largestRequest(), LineReader::kChunkSize);
    }
  }
}

TEST(LineReader, AHugeLineCostsLinearTime) {
  // Quadratic copying would make this take minutes rather than a moment.
  std::string data(48u << 20, 'y');
  data += "\nafter\n";
  ChunkedStream stream(std::move(data), {LineReader::kChunkSize});
  LineReader reader(stream);
  std::string_view line;
  ASSERT_TRUE(*reader.next(line));
  EXPECT_EQ(line.size(), 48u << 20);
  ASSERT_TRUE(*reader.next(line));
  EXPECT_EQ(line, "after");
  EXPECT_FALSE(*reader.next(line));
}

TEST(LineReader, PassesReadErrorsOn) {
  class Failing final : public ReadStream {
   public:
    Result<std::size_t> read(char* buffer, std::size_t) override {
      if (m_done) return makeError("Input/output error");
      m_done = true;
      buffer[0] = 'a';
      buffer[1] = '\n';
      buffer[2] = 'b';
      return std::size_t{3};
    }
    bool m_done = false;
  } failing;
  LineReader reader(failing);
  std::string_view line;
  ASSERT_TRUE(*reader.next(line));
  EXPECT_EQ(line, "a");
  auto r = reader.next(line);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Input/output error");
}

}  // namespace
}  // namespace vexlo::base
