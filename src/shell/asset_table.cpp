/*
 * Serves compiled-in page files. load matches a URL path exactly against the embedded table,
 * brotli-decodes the matching blob and pairs the body with a content type chosen from the path's
 * extension. Errors come back as Result values. The text of a missing-path error starts with "Not
 * found", which tells it apart from a decode failure.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vexlo::shell {

Result<Asset> AssetTable::load(std::string_view urlPath) const {
  // An empty path and "/" both mean the page itself.
  const std::string_view path = (urlPath.empty() || urlPath == "/") ? std::string_view("/index.html") : urlPath;
  // The search is linear and compares exactly, case included; the first matching entry wins.
  const auto it = std::find_if(m_assets.begin(), m_assets.end(), [&](const auto& a) { return a.path == path; });
  if (it == m_assets.end()) return makeError("Not found: " + std::string(path));
  auto body = brotliDecompress(it->data, it->size);
  if (!body) return makeError("Broken asset " + std::string(path) + ": " + body.error());
  return Asset{mimeTypeForPath(path), std::move(body).value()};
}

std::string mimeTypeForPath(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash, as in "/a.b/file", belongs to a directory, so that path has no
  // extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(path.substr(dot));
  // Extensions compare case-insensitively: "/logo.PNG" gives ".png" and so image/png.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [suffix, type] : kTypes) {
    if (suffix == ext) return std::string(type);
  }
  return "application/octet-stream";
}

// Only the first nine characters are compared, so "text/html; charset=utf-8" counts as HTML.
bool isHtmlMimeType(std::string_view mimeType) { return mimeType.substr(0, 9) == "text/html"; }

Result<std::string> brotliDecompress(const unsigned char* data, std::size_t size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return makeError("out of memory");
  std::string out;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  std::size_t availableIn = size;
  const std::uint8_t* nextIn = data;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Each pass decodes into the 64 KiB buffer and appends what was written. The loop repeats only
  // while the decoder reports that the buffer filled up.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t availableOut = buffer.size();
    std::uint8_t* nextOut = buffer.data();
    result = BrotliDecoderDecompressStream(state, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - availableOut);
  }
  BrotliDecoderDestroyInstance(state);
  // This also rejects a stream that ended early (the decoder still wants input) and bytes left
  // over after the stream's end, which remain counted in availableIn.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || availableIn != 0) return makeError("invalid brotli stream");
  return out;
}

}  // namespace vexlo::shell
