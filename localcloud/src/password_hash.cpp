#include "password_hash.h"

#include <sodium.h>

namespace vexlo::localcloud {

std::string hashPassword(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  // Interactive limits: a loopback server for one user, and tests stay fast.
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return {};
  }
  return out;
}

bool checkPassword(const std::string& storedHash, const std::string& password) {
  return !storedHash.empty() && crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace vexlo::localcloud
