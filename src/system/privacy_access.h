#pragma once
// The operating system's privacy controls over the user's folders (macOS's
// Full Disk Access). Systems without such controls answer plainly.

#include "base/result.h"

namespace vexlo::system {

class PrivacyAccess {
 public:
  virtual ~PrivacyAccess() = default;
  // Touches the protected folders so the system registers the request, and
  // reports whether the Documents folder can be listed now.
  virtual bool requestFileAccess() = 0;
  // Opens the system's Full Disk Access list without waiting for it. The
  // error is the cause only; the command adds its own context.
  virtual Status openFullDiskAccessSettings() = 0;
};

}  // namespace vexlo::system
