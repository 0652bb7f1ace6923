#pragma once
// For the few tests that must change the test process's own environment
// (code that reads it through base::processEnv, programs started by the
// test): the old state comes back when the scope ends.

#include <stdlib.h>

#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace vexlo::testing {

// Sets (or, with nullopt, removes) one variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
    if (const char* old = ::getenv(name)) m_old = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_old) {
      ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// A temporary folder that is HOME while it lives.
class TempHome : public TempDir {
 public:
  explicit TempHome(const std::string& leaf = "") : TempDir(leaf), m_home("HOME", path().string()) {}

 private:
  ScopedEnv m_home;
};

}  // namespace vexlo::testing
