/*
 * Replaces a file by writing a uniquely named sibling and renaming it over the target; the two
 * helpers supply the error text and the random part of that sibling's name.
 */
#include "system/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace vexlo::system {
namespace {

std::string errnoText(int err) { return std::generic_category().message(err); }

std::string randomSuffix() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  // Ten characters from 36 digits, drawn from a generator seeded once per thread, so a clash with
  // an existing name is rare and is retried below.
  for (int i = 0; i < 10; ++i) out.push_back(kDigits[rng() % kDigits.size()]);
  return out;
}

}  // namespace

Status replaceFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temp;
  std::FILE* file = nullptr;
  for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
    temp = path;
    temp += ".tmp-" + randomSuffix();
    // "x": fail if anything (also a dangling link) already has that name.
    file = std::fopen(temp.c_str(), "wbx");  // NOLINT(cppcoreguidelines-owning-memory)
    // Only a name clash is worth another try; any other open failure, such as a missing folder or
    // no permission, would fail again the same way.
    if (file == nullptr && errno != EEXIST) return makeError(errnoText(errno));
  }
  if (file == nullptr) return makeError(errnoText(EEXIST));

  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int writeErr = errno;
  // Closing flushes stdio's buffer, so a full disk may show only here; both results are kept so
  // the errno of the first failing step is reported.
  const bool closed = std::fclose(file) == 0;  // NOLINT(cppcoreguidelines-owning-memory)
  const int closeErr = errno;
  if (!written || !closed) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return makeError(errnoText(!written ? writeErr : closeErr));
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return makeError(ec.message());
  }
  return okStatus();
}

}  // namespace vexlo::system
