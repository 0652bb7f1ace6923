#pragma once
// Turns Claude Code's stream-json output, one line at a time, into run events
// for the page, and keeps what the end of the run needs: the latest result
// text and whether that result was an error. Lines that are not JSON, or of a
// kind the page does not show, produce nothing.

#include <string>
#include <string_view>

#include "core/event_sink.h"

namespace vexlo::runner {

class StreamDecoder {
 public:
  explicit StreamDecoder(core::EventSink& sink) : m_sink(sink) {}

  void decodeLine(std::string_view line);

  [[nodiscard]] const std::string& resultText() const { return m_resultText; }
  [[nodiscard]] bool resultIsError() const { return m_resultIsError; }

 private:
  void decodeSystem(const Json& line);
  void decodeAssistant(Json& line);
  void decodeResult(const Json& line);
  void decodeRateLimit(const Json& line);
  void send(const Json& event) { m_sink.send(event); }

  core::EventSink& m_sink;
  std::string m_resultText;
  bool m_resultIsError = false;
};

// White space at both ends removed (ASCII blanks, tabs and line ends).
std::string_view trimBlank(std::string_view text);

}  // namespace vexlo::runner
