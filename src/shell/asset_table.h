#pragma once
// Lookup of compiled-in page files by URL path, with their content types.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/embedded_assets.h"

namespace vexlo::shell {

struct Asset {
  std::string mimeType;
  std::string body;  // decompressed
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedAsset> assets) : m_assets(assets) {}

  // Finds and decompresses the file for a URL path ("/" is the page itself).
  // Query and fragment must already be stripped. Errors: not found, or a
  // compressed blob that does not decode (a build fault).
  [[nodiscard]] Result<Asset> load(std::string_view urlPath) const;

 private:
  std::span<const EmbeddedAsset> m_assets;
};

// Content type by file extension; unknown types are served as octet-stream
// so the engine never sniffs them into something executable.
std::string mimeTypeForPath(std::string_view path);

bool isHtmlMimeType(std::string_view mimeType);

// Brotli decoding of one compiled-in blob.
Result<std::string> brotliDecompress(const unsigned char* data, std::size_t size);

}  // namespace vexlo::shell
