#pragma once
// The program's version ("1.0.107"). It is defined in a generated source of
// its own (app_version.cpp.in), so a second program built from the same
// libraries with another version costs one compile and one link.

namespace vexlo::shell {

const char* appVersion();

}  // namespace vexlo::shell
