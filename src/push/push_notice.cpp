/*
 * Validates a notice and turns it into the JSON payload and urgency sent to phones. makeNotice
 * rejects an unknown kind, a malformed project id or an empty title, then trims the title and body
 * in bytes without splitting a UTF-8 character. noticePayload and urgencyOf expect a notice that
 * has already passed makeNotice.
 */
#include "push/push_notice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace vexlo::push {
namespace {

constexpr std::size_t kMaxProjectIdLength = 128;
constexpr std::array<std::string_view, 3> kKinds = {"finished", "failed", "needs-answer"};

// At most `limit` bytes of valid UTF-8, never half a character.
std::string cut(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool isProjectId(const std::string& id) {
  return !id.empty() && id.size() <= kMaxProjectIdLength && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
  });
}

}  // namespace

Result<Notice> makeNotice(Notice notice) {
  if (std::find(kKinds.begin(), kKinds.end(), notice.kind) == kKinds.end()) {
    return makeError("Invalid notice kind: finished, failed or needs-answer");
  }
  if (!isProjectId(notice.projectId)) return makeError("Invalid project id");
  // The empty-title check runs before the cut, so a title made only of long characters can't reach
  // here as empty.
  if (notice.title.empty()) return makeError("A notice needs a title");
  notice.title = cut(notice.title, kMaxTitleBytes);
  notice.body = cut(notice.body, kMaxBodyBytes);
  return notice;
}

std::string noticePayload(const Notice& notice) {
  Json payload{{"kind", notice.kind}, {"projectId", notice.projectId}, {"title", notice.title}};
  // The body key is left out when the body is empty, not sent as "".
  if (!notice.body.empty()) payload["body"] = notice.body;
  return payload.dump();
}

const char* urgencyOf(const Notice& notice) { return notice.kind == "needs-answer" ? "high" : "normal"; }

}  // namespace vexlo::push
