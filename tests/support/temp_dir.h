#pragma once
// A fresh folder per test, removed with everything in it afterwards (also
// when a test took its own permissions away), and small file helpers.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vexlo::testing {

class TempDir {
 public:
  // `leaf`: a folder of that name inside the fresh one is `path()` (names
  // with spaces or quotes, to test how paths are passed on).
  explicit TempDir(const std::string& leaf = "") {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexlo-test-XXXXXX").string();
    m_root = ::mkdtemp(pattern.data());
    m_path = leaf.empty() ? m_root : m_root / leaf;
    std::filesystem::create_directories(m_path);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_root, ec);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
  [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& rel) const { return m_path / rel; }

 private:
  std::filesystem::path m_root;
  std::filesystem::path m_path;
};

// Creates the parent folders as needed.
inline void writeFile(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The whole content; empty when the file cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The permission bits (07777) of a file.
inline unsigned modeOf(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace vexlo::testing
