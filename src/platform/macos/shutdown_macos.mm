#include "platform/macos/shutdown_macos.h"

#import <AppKit/AppKit.h>
#include <objc/runtime.h>

namespace vexlo::platform {

namespace {

MacShutdownRequests* g_requests = nullptr;

NSApplicationTerminateReply shouldTerminate(id /*self*/, SEL /*command*/, NSApplication* /*sender*/) {
  if (g_requests != nullptr) g_requests->request();
  // The quit ends the process itself; until then AppKit (and a log-out) waits.
  return NSTerminateLater;
}

}  // namespace

}  // namespace vexlo::platform

// For a program whose delegate is not set yet.
@interface VexloTerminationDelegate : NSObject <NSApplicationDelegate>
@end

@implementation VexloTerminationDelegate
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  return vexlo::platform::shouldTerminate(self, _cmd, sender);
}
@end

namespace vexlo::platform {

Status MacShutdownRequests::start(Handler handler) {
  if (auto watched = PosixShutdownSignals::start(std::move(handler)); !watched) return watched;
  g_requests = this;
  NSApplication* application = [NSApplication sharedApplication];
  id delegate = [application delegate];
  if (delegate == nil) {
    static VexloTerminationDelegate* own = [[VexloTerminationDelegate alloc] init];
    [application setDelegate:own];
    return okStatus();
  }
  // The toolkit's delegate answers everything else; only this one answer
  // changes, because its own would close the windows (which only hide).
  class_replaceMethod([delegate class], @selector(applicationShouldTerminate:), reinterpret_cast<IMP>(&shouldTerminate),
                      "Q@:@");
  return okStatus();
}

}  // namespace vexlo::platform
