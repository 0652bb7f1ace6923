#pragma once
// The page's files as compiled into the program, brotli-compressed. The
// definition is generated at build time (tools/embed_assets.cpp) from the
// built page, so each executable links exactly one set of assets.

#include <cstddef>
#include <span>
#include <string_view>

namespace vexlo::shell {

struct EmbeddedAsset {
  std::string_view path;  // URL path, starting with '/'
  const unsigned char* data;
  std::size_t size;  // compressed size
};

std::span<const EmbeddedAsset> embeddedAssets();

}  // namespace vexlo::shell
