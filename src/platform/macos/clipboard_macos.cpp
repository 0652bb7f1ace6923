#include "platform/macos/clipboard_macos.h"

#include <chrono>

namespace vexlo::platform {
namespace {

constexpr const char* kScript = R"(import AppKit
let pb = NSPasteboard.general
let urls = pb.readObjects(forClasses: [NSURL.self], options: [.urlReadingFileURLsOnly: true]) as? [URL] ?? []
if !urls.isEmpty {
  for url in urls { print(url.path) }
} else if let names = pb.propertyList(forType: NSPasteboard.PasteboardType("NSFilenamesPboardType")) as? [String] {
  for name in names { print(name) }
}
)";

// The interpreter's first start compiles the script; give it time, but not
// forever, since the window waits.
constexpr std::chrono::milliseconds kTimeout{15000};

}  // namespace

std::string MacClipboard::filePathText() {
  auto output = base::runWithTimeLimit(m_launcher, base::ProcessSpec::fromArgv({"swift", "-e", kScript}), kTimeout);
  if (!output) return {};
  return output->out;
}

}  // namespace vexlo::platform
