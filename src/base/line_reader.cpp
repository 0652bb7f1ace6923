#include "base/line_reader.h"

#include <algorithm>
#include <cstring>

namespace vexlo::base {

namespace {

// A buffer that grew for one long line is given back once that line is done.
constexpr std::size_t kKeepCapacity = std::size_t{1} << 20;

std::string_view withoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

Result<bool> LineReader::next(std::string_view& line) {
  for (;;) {
    if (m_scanned < m_end) {
      const void* hit = std::memchr(m_buffer.data() + m_scanned, '\n', m_end - m_scanned);
      if (hit != nullptr) {
        const auto newline = static_cast<std::size_t>(static_cast<const char*>(hit) - m_buffer.data());
        line = withoutCr(std::string_view(m_buffer.data() + m_begin, newline - m_begin));
        m_begin = m_scanned = newline + 1;
        return true;
      }
      m_scanned = m_end;
    }
    if (m_eof) {
      if (m_begin == m_end) return false;
      line = withoutCr(std::string_view(m_buffer.data() + m_begin, m_end - m_begin));
      m_begin = m_scanned = m_end;
      return true;
    }

    // Make room for one more chunk. Moving the unfinished tail to the front
    // only once at least as many bytes were consumed keeps copying linear.
    if (m_begin == m_end) {
      m_begin = m_scanned = m_end = 0;
      if (m_buffer.size() > kKeepCapacity) std::string().swap(m_buffer);
    } else if (m_begin > 0 && m_begin >= m_end - m_begin) {
      std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
      m_scanned -= m_begin;
      m_end -= m_begin;
      m_begin = 0;
    }
    if (m_buffer.size() - m_end < kChunkSize) {
      m_buffer.resize(std::max(m_buffer.size() * 2, m_end + kChunkSize));
    }

    auto got = m_stream.read(m_buffer.data() + m_end, kChunkSize);
    if (!got.ok()) return Error{got.error()};
    if (*got == 0) {
      m_eof = true;
    } else {
      m_end += *got;
    }
  }
}

}  // namespace vexlo::base
