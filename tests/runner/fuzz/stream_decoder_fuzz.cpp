// libFuzzer target for the stream-json decoder and the stderr collector: any
// bytes, split into lines in two different ways, must give the same events,
// and every event must be one of the known kinds with well-typed members.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "base/line_reader.h"
#include "base/utf8.h"
#include "runner/stderr_reader.h"
#include "runner/stream_decoder.h"
#include "support/chunked_stream.h"

namespace {

using vexlo::Json;
using vexlo::testing::ChunkedStream;

void check(bool condition) {
  if (!condition) std::abort();
}

class CheckingSink final : public vexlo::core::EventSink {
 public:
  bool send(const Json& event) override {
    static const std::set<std::string> kTypes = {"init",   "compact", "usage", "text",      "tool_use",
                                                 "result", "warning", "retry", "rate_limit"};
    check(event.is_object() && event.contains("type") && event["type"].is_string());
    const auto type = event["type"].get<std::string>();
    check(kTypes.count(type) == 1);
    if (type == "usage")
      check(event["input_tokens"].is_number_unsigned() && event["output_tokens"].is_number_unsigned());
    if (type == "result") {
      check(event["text"].is_string() && event["cost_usd"].is_number() && event["turns"].is_number_unsigned() &&
            event["is_error"].is_boolean());
    }
    if (type == "retry") check(event["attempt"].is_number_unsigned() && event["error"].is_string());
    if (type == "rate_limit") check(event["status"].is_string() && event["resetsAt"].is_number_unsigned());
    if (type == "init") check(event["model"].is_string() && event["session_id"].is_string());
    if (type == "text") check(event["content"].is_string());
    if (type == "warning") check(event["message"].is_string() && !event["message"].get<std::string>().empty());
    (void)event.dump();  // must serialise: throws on invalid UTF-8
    events.push_back(event);
    return true;
  }
  std::vector<Json> events;
};

std::vector<Json> decode(const std::string& data, std::size_t chunk, std::string& resultText) {
  CheckingSink sink;
  vexlo::runner::StreamDecoder decoder(sink);
  ChunkedStream stream(data, {chunk});
  vexlo::base::LineReader reader(stream);
  std::string_view line;
  while (*reader.next(line)) {
    if (!vexlo::base::isValidUtf8(line)) break;  // the run ends with a read error here
    decoder.decodeLine(line);
  }
  resultText = decoder.resultText();
  return sink.events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 97;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string wholeText;
  std::string chunkedText;
  const auto whole = decode(input, vexlo::base::LineReader::kChunkSize, wholeText);
  const auto chunked = decode(input, chunk, chunkedText);
  check(whole == chunked);
  check(wholeText == chunkedText);

  CheckingSink errSink;
  ChunkedStream errStream(input, {chunk});
  const std::string collected = vexlo::runner::readStderr(errStream, errSink);
  check(collected.empty() || collected.back() == '\n');
  return 0;
}
