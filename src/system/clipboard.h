#pragma once
// Files the user copied in the file manager, as the system clipboard holds
// them.

#include <string>

namespace vexlo::system {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The copied files' paths, one per line, as raw bytes; empty when the
  // clipboard holds no files or cannot be read. Never blocks for long.
  virtual std::string filePathText() = 0;
};

}  // namespace vexlo::system
