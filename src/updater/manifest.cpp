/*
 * Turns the update server's release manifest text into a Release for one platform key, and refuses
 * any manifest whose download address, file name or size cannot be used. parseManifest reads the
 * top-level strings and picks the platform's entry. It resolves a relative url against the
 * manifest's own address and takes the saved file name from the url's path. It keeps the whole
 * parsed JSON as raw. currentPlatform builds the platform key from the compiler's OS and
 * architecture macros.
 */
#include "updater/manifest.h"

namespace vexlo::updater {
namespace {

constexpr std::size_t kMaxFileName = 200;

// Only the scheme prefix is checked, case-sensitively; rfind from position 0 can match only at the
// start.
bool isHttpUrl(std::string_view url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

// The archive's name is used for the file it is saved to, so it may only
// hold plain characters.
bool isPlainFileName(std::string_view name) {
  // A leading dot is refused too, so hidden names never pass; the loop below then admits only
  // ASCII letters, digits and . - _ +.
  if (name.empty() || name.size() > kMaxFileName || name == "." || name == ".." || name.front() == '.') return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_' || c == '+';
    if (!plain) return false;
  }
  return true;
}

std::string stringMember(const Json& object, const char* name) {
  auto it = object.find(name);
  // A missing member and a member that is not a string both give an empty string, which callers
  // treat as absent.
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<Release> parseManifest(std::string_view body, const std::string& platform, const std::string& manifestUrl) {
  // The non-throwing parse: bad JSON yields a discarded value instead of an exception.
  Json raw = Json::parse(body, nullptr, false);
  if (raw.is_discarded() || !raw.is_object()) return makeError("the release manifest is not a JSON object");
  Release release;
  release.version = stringMember(raw, "version");
  if (release.version.empty()) return makeError("the release manifest names no version");
  release.date = stringMember(raw, "pub_date");
  release.notes = stringMember(raw, "notes");

  auto platforms = raw.find("platforms");
  if (platforms == raw.end() || !platforms->is_object() || !platforms->contains(platform) ||
      !(*platforms)[platform].is_object()) {
    return makeError("the release manifest offers no download for " + platform);
  }
  const Json& entry = (*platforms)[platform];
  std::string url = stringMember(entry, "url");
  if (url.empty()) return makeError("the release manifest names no download address for " + platform);
  if (!isHttpUrl(url)) {
    // A colon marks some other scheme and a leading slash a host-rooted path; neither is resolved
    // against the manifest.
    if (url.find(':') != std::string::npos || url.front() == '/') {
      return makeError("the download address \"" + url + "\" is not an http or https address");
    }
    const auto slash = manifestUrl.rfind('/');
    url = manifestUrl.substr(0, slash == std::string::npos ? 0 : slash + 1) + url;
  }
  const auto pathEnd = url.find_first_of("?#");
  const std::string path = url.substr(0, pathEnd);
  // When the path has no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path
  // becomes the name.
  release.fileName = path.substr(path.rfind('/') + 1);
  if (!isPlainFileName(release.fileName)) {
    return makeError("the download address \"" + url + "\" does not end in a plain file name");
  }
  release.url = std::move(url);
  release.signature = stringMember(entry, "signature");
  if (auto size = entry.find("size"); size != entry.end()) {
    // Negative, fractional or string sizes are refused rather than ignored.
    if (!size->is_number_unsigned()) return makeError("the release manifest's size is not a number of bytes");
    release.size = size->get<std::uint64_t>();
    // The manifest is not signed: its size may narrow the download's limit,
    // never widen it.
    if (*release.size > kMaxArchiveBytes) {
      return makeError("the release manifest's size " + std::to_string(*release.size) + " is larger than " +
                       std::to_string(kMaxArchiveBytes) + " bytes");
    }
  }
  release.raw = std::move(raw);
  return release;
}

std::string currentPlatform() {
#if defined(__APPLE__)
  std::string os = "darwin";
#elif defined(_WIN32)
  std::string os = "windows";
#else
  std::string os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  return os + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return os + "-aarch64";
#else
  return os + "-unknown";
#endif
}

}  // namespace vexlo::updater
