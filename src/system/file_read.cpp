#include "system/file_read.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "base/text.h"

namespace vexlo::system {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }  // NOLINT(cppcoreguidelines-owning-memory)
};

}  // namespace

// stdio rather than iostreams: libstdc++'s stream buffers throw on some read
// errors (reading a folder), and nothing may throw out of a command.
Result<std::string> readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
#if defined(_WIN32)
  // Wide names: the narrow form would lose characters outside the code page.
  const std::unique_ptr<std::FILE, FileCloser> file(::_wfopen(path.c_str(), L"rb"));
#else
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
#endif
  if (!file) return makeError(base::errnoText(errno));
  std::string content;
  std::array<char, std::size_t{64} * 1024> chunk{};
  int readErr = 0;
  for (;;) {
    errno = 0;
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
    readErr = errno;
    content.append(chunk.data(), n);
    if (content.size() > maxBytes) return makeError(base::errnoText(EFBIG));
    if (n < chunk.size()) break;
  }
  if (std::ferror(file.get()) != 0) return makeError(base::errnoText(readErr));
  return content;
}

}  // namespace vexlo::system
