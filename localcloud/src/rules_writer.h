#pragma once
// Writes a rules file (firestore.rules, storage.rules) from a policy table:
// the blocks nested by their patterns, each allow with its rules condition,
// allows with the same condition joined ("allow read, write: if ...").

#include <string>

#include "access_policy.h"

namespace vexlo::localcloud {

std::string writeRules(const RulesService& service);

}  // namespace vexlo::localcloud
