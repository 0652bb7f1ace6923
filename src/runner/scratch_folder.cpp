#include "runner/scratch_folder.h"

#include <random>
#include <system_error>

namespace vexlo::runner {

namespace fs = std::filesystem;

Result<std::unique_ptr<ScratchFolder>> ScratchFolder::make(const fs::path& parent) {
  std::random_device random;
  constexpr char kHex[] = "0123456789abcdef";
  std::error_code ec;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = "vexlo-run-";
    for (int i = 0; i < 16; ++i) name += kHex[random() % 16];
    const fs::path path = parent / name;
    // create_directory reports false for any entry of that name, a link
    // included, so a folder prepared by someone else is never entered.
    if (!fs::create_directory(path, ec)) {
      if (ec) return makeError("cannot make a run folder in " + parent.string() + ": " + ec.message());
      continue;
    }
    // Made under the umask first: while it is still empty and ours, nobody
    // else can write into it; from here on nobody else can enter it.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove(path, ignored);
      return makeError("cannot make a run folder private: " + ec.message());
    }
    return std::unique_ptr<ScratchFolder>(new ScratchFolder(path));
  }
  return makeError("cannot make a run folder in " + parent.string() + ": every name was taken");
}

fs::path ScratchFolder::defaultParent() {
  std::error_code ec;
  auto temp = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : temp;
}

ScratchFolder::~ScratchFolder() {
  // remove_all does not follow links inside: what the run linked to stays.
  std::error_code ec;
  fs::remove_all(m_path, ec);
}

}  // namespace vexlo::runner
