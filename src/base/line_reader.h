#pragma once
// Splits a byte stream into lines. Reads through a fixed 8 KiB chunk, never
// limits the length of a line, and touches every byte a constant number of
// times: a 50 MB line costs about 50 MB of copying, not 50 MB per read.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/process.h"
#include "base/result.h"

namespace vexlo::base {

class LineReader {
 public:
  static constexpr std::size_t kChunkSize = 8192;

  explicit LineReader(ReadStream& stream) : m_stream(stream) {}

  // Stores the next line in `line`, without its '\n' and without one '\r'
  // before it, and answers true; false at the end of the stream. A last line
  // without a newline still counts. The view stays valid until the next call.
  Result<bool> next(std::string_view& line);

 private:
  ReadStream& m_stream;
  std::string m_buffer;
  std::size_t m_begin = 0;    // first byte not yet handed out
  std::size_t m_scanned = 0;  // bytes before this hold no newline after m_begin
  std::size_t m_end = 0;      // end of the bytes read
  bool m_eof = false;
};

}  // namespace vexlo::base
