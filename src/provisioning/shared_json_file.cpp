/*
 * Reads a JSON file into one of three states, and builds the error texts and the output text used
 * when rewriting it.
 */
#include "provisioning/shared_json_file.h"

#include "base/atomic_file.h"

namespace vexlo::provisioning {

SharedJsonFile readSharedJsonFile(const std::filesystem::path& path) {
  SharedJsonFile file;
  auto content = readFileIfExists(path);
  if (!content) {
    file.state = SharedJsonFile::State::Broken;
    file.problem = content.error();
    return file;
  }
  // An absent file keeps the default Missing state with an empty document.
  if (!content->has_value()) return file;
  try {
    // The parser also rejects text that is not valid UTF-8.
    file.document = Json::parse(**content);
    file.state = SharedJsonFile::State::Parsed;
  } catch (const Json::exception& e) {
    file.state = SharedJsonFile::State::Broken;
    file.problem = describeJsonError(e);
  }
  return file;
}

std::string describeJsonError(const Json::exception& error) {
  std::string text = error.what();
  if (const auto bracket = text.find("] "); text.rfind("[json.exception.", 0) == 0 && bracket != std::string::npos) {
    text.erase(0, bracket + 2);
  }
  // Everything from the "; last read:" marker to the end is cut, which removes the parser's echo
  // of the input.
  if (const auto quote = text.find("; last read:"); quote != std::string::npos) text.erase(quote);
  return text;
}

std::string prettyJson(const Json& document) { return document.dump(2, ' ', false); }

std::string notReplacedMessage(const std::filesystem::path& path, const std::string& problem) {
  return path.string() + " is not readable JSON, so it was left unchanged (" + problem + ")";
}

}  // namespace vexlo::provisioning
