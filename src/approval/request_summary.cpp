#include "approval/request_summary.h"

#include "base/utf8.h"

namespace vexlo::approval {

namespace {

// Cuts at a character boundary of valid UTF-8.
std::string shorten(std::string text) {
  text = base::toValidUtf8(text);
  if (text.size() <= kSummaryLimit) return text;
  static const std::string kEllipsis = "\xE2\x80\xA6";
  std::size_t cut = kSummaryLimit - kEllipsis.size();
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + kEllipsis;
}

}  // namespace

std::string summarizeToolInput(const std::string& toolName, const Json& input) {
  // The member that says most about each kind of tool, in order of preference.
  static constexpr const char* kTelling[] = {"command", "file_path", "notebook_path", "url",
                                             "pattern", "query",     "path",          "description"};
  if (input.is_object()) {
    for (const char* name : kTelling) {
      auto it = input.find(name);
      if (it != input.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
        return shorten(it->get<std::string>());
      }
    }
  }
  if (input.is_object() && input.empty()) return shorten(toolName);
  return shorten(toolName + " " + input.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace vexlo::approval
