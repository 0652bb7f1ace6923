/*
 * Splits a multipart body into parts, using the boundary named in the content type. boundaryOf
 * extracts that boundary. parseMultipart then walks from delimiter to delimiter, reading each
 * part's header lines up to the blank line and its bytes up to the CRLF before the next delimiter.
 * Any structural error returns nullopt rather than the parts read so far.
 */
#include "multipart.h"

namespace vexlo::localcloud {

namespace {
std::optional<std::string> boundaryOf(const std::string& contentType) {
  const std::size_t at = contentType.find("boundary=");
  if (at == std::string::npos) return std::nullopt;
  std::string b = contentType.substr(at + 9);
  if (const std::size_t semi = b.find(';'); semi != std::string::npos) b.resize(semi);
  // For example, `multipart/related; boundary="abc"; x=1` gives abc. The text after "boundary=" is
  // cut at the first ';', and one pair of surrounding quotes is removed.
  if (b.size() >= 2 && b.front() == '"' && b.back() == '"') b = b.substr(1, b.size() - 2);
  if (b.empty()) return std::nullopt;
  return b;
}
}  // namespace

std::optional<std::vector<MultipartPart>> parseMultipart(const std::string& contentType, const std::string& body) {
  auto boundary = boundaryOf(contentType);
  if (!boundary) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  std::size_t pos = body.find(delimiter);
  // Any preamble before the first delimiter is skipped.
  if (pos == std::string::npos) return std::nullopt;
  std::vector<MultipartPart> parts;
  while (true) {
    pos += delimiter.size();
    // A closing delimiter directly after the first one gives an empty list, not an error.
    if (body.compare(pos, 2, "--") == 0) return parts;  // closing delimiter
    if (body.compare(pos, 2, "\r\n") != 0) return std::nullopt;
    pos += 2;
    const std::size_t headerEnd = body.find("\r\n\r\n", pos);
    if (headerEnd == std::string::npos) return std::nullopt;
    MultipartPart part;
    std::size_t line = pos;
    while (line < headerEnd) {
      std::size_t eol = body.find("\r\n", line);
      if (eol == std::string::npos || eol > headerEnd) eol = headerEnd;
      const std::string text = body.substr(line, eol - line);
      if (const std::size_t colon = text.find(':'); colon != std::string::npos) {
        std::string value = text.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        // Lines without a colon are ignored. A repeated header name keeps its last value.
        part.headers[text.substr(0, colon)] = value;
      }
      line = eol + 2;
    }
    const std::size_t next = body.find("\r\n" + delimiter, headerEnd + 4);
    if (next == std::string::npos) return std::nullopt;
    part.body = body.substr(headerEnd + 4, next - headerEnd - 4);
    parts.push_back(std::move(part));
    // pos is left at the start of the next delimiter, so the loop's first step skips past it.
    pos = next + 2;
  }
}

}  // namespace vexlo::localcloud
