/*
 * Feeds standard error line by line into a StderrCollector, which keeps the trimmed text and warns
 * the page about each line that does not start like JSON.
 */
#include "runner/stderr_reader.h"

#include "base/line_reader.h"
#include "base/utf8.h"
#include "runner/stream_decoder.h"

namespace vexlo::runner {

void StderrCollector::addLine(std::string_view line) {
  const std::string_view trimmed = trimBlank(line);
  if (trimmed.empty()) return;
  m_text.append(trimmed);
  m_text.push_back('\n');
  // Lines starting with { or [ stay in the error text but are not sent as warnings.
  if (trimmed.front() == '{' || trimmed.front() == '[') return;
  m_sink.send(Json{{"type", "warning"}, {"message", std::string(trimmed)}});
}

std::string readStderr(base::ReadStream& stream, core::EventSink& sink) {
  StderrCollector collector(sink);
  base::LineReader reader(stream);
  std::string_view line;
  for (;;) {
    auto more = reader.next(line);
    if (!more.ok() || !*more || !base::isValidUtf8(line)) break;
    collector.addLine(line);
  }
  return collector.text();
}

}  // namespace vexlo::runner
