#pragma once
// What a notice tells the phone: which project, what happened, and a short
// title the page wrote in the user's language. Nothing of the answer itself
// and nothing secret: the push service stores the (encrypted) message and
// the phone shows it on a locked screen.

#include <string>

#include "base/json.h"
#include "base/result.h"

namespace vexlo::push {

inline constexpr std::size_t kMaxTitleBytes = 120;
inline constexpr std::size_t kMaxBodyBytes = 200;

struct Notice {
  std::string kind;  // "finished", "failed" or "needs-answer"
  std::string projectId;
  std::string title;
  std::string body;  // may be empty
};

// Checks the kind and the project id; cuts the title and the body to their
// limits at a character boundary.
Result<Notice> makeNotice(Notice notice);

// The JSON the service worker reads: kind, projectId, title, body.
std::string noticePayload(const Notice& notice);

// "needs-answer" is worth waking the phone for; a run's end can wait for
// the phone's next wake-up.
const char* urgencyOf(const Notice& notice);

}  // namespace vexlo::push
