#pragma once
// Shared helpers of the provisioning tests: a throw-away home directory set
// as HOME for the test's duration, file helpers, and an event recorder.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/event_sink.h"

namespace vexlo::testing {

// Sets an environment variable for one scope, restoring the old state after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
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

class TempDir {
 public:
  explicit TempDir(const std::string& leaf = "") {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexlo-prov-XXXXXX").string();
    m_root = ::mkdtemp(pattern.data());
    m_path = leaf.empty() ? m_root : m_root / leaf;
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_root;
  std::filesystem::path m_path;
};

// A temporary directory that is HOME while it lives.
class TempHome : public TempDir {
 public:
  explicit TempHome(const std::string& leaf = "") : TempDir(leaf), m_home("HOME", path().string()) {}

 private:
  ScopedEnv m_home;
};

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline unsigned modeOf(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class RecordingSink final : public core::EventSink {
 public:
  bool send(const Json& message) override {
    std::lock_guard lock(m_mutex);
    m_events.push_back(message);
    return true;
  }
  std::vector<Json> events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  // The `message` of every progress event, in order.
  std::vector<std::string> progress() {
    std::vector<std::string> out;
    for (const auto& e : events()) {
      if (e.value("type", "") == "progress") out.push_back(e.value("message", ""));
    }
    return out;
  }

 private:
  std::mutex m_mutex;
  std::vector<Json> m_events;
};

}  // namespace vexlo::testing
