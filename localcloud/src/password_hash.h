#pragma once
// Slow salted password hashes (argon2id) for stored accounts.

#include <string>

namespace vexlo::localcloud {

std::string hashPassword(const std::string& password);  // empty on failure (out of memory)
bool checkPassword(const std::string& storedHash, const std::string& password);

}  // namespace vexlo::localcloud
