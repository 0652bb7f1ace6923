#pragma once
// Writes a realistic Claude Code stream-json transcript of about `bytes`
// bytes: an init line, then turns of thinking, text and tool-use lines with
// repeated message ids and usage snapshots, tool results (a few of them
// large), rate-limit and status lines, and a final result.

#include <cstddef>
#include <string>

namespace vexlo::bench {

struct TranscriptStats {
  std::size_t bytes = 0;
  std::size_t lines = 0;
  std::size_t longestLine = 0;
};

TranscriptStats writeTranscript(const std::string& path, std::size_t bytes, std::size_t longestLine);

}  // namespace vexlo::bench
