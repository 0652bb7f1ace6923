#pragma once
// Claude Code's standard error during a run: every non-blank line goes into
// the run's error text (used when the program exits with an error code), and
// lines that are not JSON are shown to the page as warnings.

#include <string>
#include <string_view>

#include "base/process.h"
#include "core/event_sink.h"

namespace vexlo::runner {

class StderrCollector {
 public:
  explicit StderrCollector(core::EventSink& sink) : m_sink(sink) {}

  void addLine(std::string_view line);
  [[nodiscard]] const std::string& text() const { return m_text; }

 private:
  core::EventSink& m_sink;
  std::string m_text;
};

// Reads `stream` to its end. A read failure, or a line that is not valid
// UTF-8, ends the reading quietly; what was collected until then is kept.
std::string readStderr(base::ReadStream& stream, core::EventSink& sink);

}  // namespace vexlo::runner
