// Needs: IOKit (IOPMAssertionCreateWithName), Foundation (NSProcessInfo).
#include "platform/macos/power_macos.h"

#import <Foundation/Foundation.h>
#include <IOKit/pwr_mgt/IOPMLib.h>

#include <cstdio>

namespace vexlo::platform {
namespace {

// The token must stay referenced for the activity to last: held for the life
// of the process on purpose.
id gActivity = nil;

std::string returnCodeText(IOReturn code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(code));
  return text;
}

Result<std::uint64_t> createAssertion(const char* type, const std::string& reason) {
  CFStringRef typeRef = CFStringCreateWithCString(kCFAllocatorDefault, type, kCFStringEncodingUTF8);
  CFStringRef nameRef = CFStringCreateWithCString(kCFAllocatorDefault, reason.c_str(), kCFStringEncodingUTF8);
  IOPMAssertionID assertionId = 0;
  const IOReturn rc = IOPMAssertionCreateWithName(typeRef, kIOPMAssertionLevelOn, nameRef, &assertionId);
  if (typeRef != nullptr) CFRelease(typeRef);
  if (nameRef != nullptr) CFRelease(nameRef);
  if (rc != kIOReturnSuccess) return makeError(returnCodeText(rc));
  return static_cast<std::uint64_t>(assertionId);
}

}  // namespace

void MacPowerManager::beginActivity() {
  @autoreleasepool {
    gActivity = [[NSProcessInfo processInfo]
        beginActivityWithOptions:(NSActivityUserInitiated | NSActivityIdleSystemSleepDisabled)
                          reason:@"vexlo: Maintaining network connection for mobile clients"];
#if !__has_feature(objc_arc)
    [gActivity retain];
#endif
  }
}

Result<std::uint64_t> MacPowerManager::preventIdleSleep(const std::string& reason) {
  return createAssertion("PreventUserIdleSystemSleep", reason);
}

Result<std::uint64_t> MacPowerManager::preventSystemSleep(const std::string& reason) {
  return createAssertion("PreventSystemSleep", reason);
}

Status MacPowerManager::openEnergySettings() {
  auto opened = base::spawnDetached(
      m_launcher,
      base::ProcessSpec::fromArgv({"open", "x-apple.systempreferences:com.apple.Battery-Settings.extension"}));
  if (!opened) return Error{opened.error()};
  return okStatus();
}

}  // namespace vexlo::platform
