/*
 * Answers three kinds of GET path: a fixed settings path with the stored JSON, invite links
 * redirected into the client's fragment route, and files under a prefix read from a root folder.
 * handle sorts the path, refuses other methods with 405 and hands file paths to serveFile.
 * serveFile checks the relative path by its syntax, resolves it with canonical and confirms it
 * stays under the resolved root before reading it whole. Free helpers build the settings JSON,
 * pick a content type from the extension and match the server's own origins.
 */
#include "static_site.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

namespace vexlo::localcloud {

namespace {

// Files above 32 MiB answer 404 like a missing file rather than being read whole into memory.
constexpr std::uintmax_t kMaxFileSize = 32 * 1024 * 1024;
constexpr const char* kInitPath = "/__/firebase/init.json";
// A team invite link, "/join/{code}": the phone client opens its join screen for the code.
constexpr std::string_view kJoinPrefix = "/join/";
// isInviteCode also requires at least one character and only ASCII letters and digits, so the code
// goes into the Location header without escaping.
constexpr std::size_t kMaxInviteCode = 32;

bool isInviteCode(std::string_view code) {
  return !code.empty() && code.size() <= kMaxInviteCode && std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// Pages load only their own scripts and styles and talk only to this origin.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
    "connect-src 'self'; font-src 'self'; manifest-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// Refusals and redirects in this file are built here, so their bodies are plain UTF-8 text marked
// nosniff.
HttpResponse plain(int status, std::string text) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(text);
  r.header("Content-Type", "text/plain; charset=utf-8");
  r.header("X-Content-Type-Options", "nosniff");
  return r;
}

// Returns the text after the last dot of the final segment, lowered in ASCII only: "app.JS" gives
// "js", "a.tar.gz" gives "gz", and "v1.2/readme" gives empty because the dot lies before the last
// slash.
std::string lowerExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return ext;
}

// Compares whole path components, not characters: root "/srv/site" against "/srv/site2/x" fails on
// "site" versus "site2", where a string prefix test would pass. A candidate equal to the root
// returns true, and serveFile's regular-file check then turns it away.
bool isWithin(const std::filesystem::path& root, const std::filesystem::path& candidate) {
  auto r = root.begin();
  auto c = candidate.begin();
  for (; r != root.end(); ++r, ++c) {
    if (c == candidate.end() || *r != *c) return false;
  }
  return true;
}

}  // namespace

StaticSite::StaticSite(std::string prefix, std::filesystem::path root, std::string initJson)
    : m_prefix(std::move(prefix)), m_root(std::move(root)), m_initJson(std::move(initJson)) {}

std::optional<HttpResponse> StaticSite::handle(const HttpRequest& request) const {
  const std::string& path = request.path;
  const bool isInit = path == kInitPath;
  // Matches the prefix itself or the prefix plus a slash, so with "/mobile" the path "/mobilex" is
  // not claimed.
  const bool isSite = path == m_prefix || path.rfind(m_prefix + "/", 0) == 0;
  const bool isJoin = path.rfind(kJoinPrefix, 0) == 0;
  if (!isInit && !isSite && !isJoin) return std::nullopt;
  if (request.method != "GET") {
    HttpResponse r = plain(405, "Method not allowed\n");
    r.header("Allow", "GET");
    return r;
  }
  if (isInit) {
    HttpResponse r = jsonResponse(200, m_initJson);
    r.header("X-Content-Type-Options", "nosniff");
    r.header("Cache-Control", "no-cache");
    return r;
  }
  if (isJoin) {
    // The client's addresses are relative to its folder and its routes live in the fragment, so the link
    // leads there rather than serving the page under a second path.
    const std::string_view code = std::string_view(path).substr(kJoinPrefix.size());
    // An invalid code answers 404 before any redirect: "/join/ab-c" fails on the dash, while
    // "/join/Ab3" with prefix "/mobile" leads to "/mobile/#/join/Ab3".
    if (!isInviteCode(code)) return plain(404, "Not found\n");
    HttpResponse r = plain(302, "Found\n");
    r.header("Location", m_prefix + "/#/join/" + std::string(code));
    r.header("Cache-Control", "no-store");
    return r;
  }
  // The bare prefix redirects to its slash form so that relative addresses in the index page
  // resolve inside the folder.
  if (path == m_prefix) {
    HttpResponse r = plain(301, "Moved\n");
    r.header("Location", m_prefix + "/");
    return r;
  }
  // Strips the prefix and its slash: "/mobile/js/app.js" gives "js/app.js", and "/mobile/" gives
  // empty, which maps to the index page.
  std::string relative = path.substr(m_prefix.size() + 1);
  if (relative.empty()) relative = "index.html";
  return serveFile(relative);
}

HttpResponse StaticSite::serveFile(const std::string& relative) const {
  // Each failure below answers the same 404, so a missing file and a refused one look alike to the
  // caller.
  if (!isSafeSitePath(relative)) return plain(404, "Not found\n");
  std::error_code ec;
  const auto root = std::filesystem::canonical(m_root, ec);
  if (ec) return plain(404, "Not found\n");
  // Resolves symbolic links too, so a link inside the folder cannot lead out of it.
  const auto file = std::filesystem::canonical(root / relative, ec);
  if (ec || !isWithin(root, file) || !std::filesystem::is_regular_file(file, ec)) return plain(404, "Not found\n");
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxFileSize) return plain(404, "Not found\n");
  std::ifstream in(file, std::ios::binary);
  if (!in) return plain(404, "Not found\n");
  HttpResponse r;
  r.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The type comes from the requested name, not from a link's target, and only HTML answers get
  // the page policy and the framing refusal.
  const std::string type = siteContentType(relative);
  r.header("Content-Type", type);
  r.header("X-Content-Type-Options", "nosniff");
  r.header("Referrer-Policy", "no-referrer");
  r.header("Cache-Control", "no-cache");
  if (type.rfind("text/html", 0) == 0) {
    r.header("Content-Security-Policy", kPagePolicy);
    r.header("X-Frame-Options", "DENY");
  }
  return r;
}

// With projectId "demo" this yields authDomain "demo.firebaseapp.com", storageBucket
// "demo.appspot.com" and appId "1:0:web:demo"; the API key and sender id are fixed values.
std::string siteInitJson(const std::string& projectId) {
  const nlohmann::json init = {
      {"apiKey", "local-cloud"},
      {"authDomain", projectId + ".firebaseapp.com"},
      {"projectId", projectId},
      {"storageBucket", projectId + ".appspot.com"},
      {"messagingSenderId", "0"},
      {"appId", "1:0:web:" + projectId},
      // Not in a hosting service's answer: tells the page to use this origin as its emulator.
      {"localCloud", true},
  };
  return init.dump();
}

std::string siteContentType(std::string_view path) {
  static const std::array<std::pair<const char*, const char*>, 16> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"webmanifest", "application/manifest+json"},
      {"map", "application/json; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
  }};
  // Lookup is a linear scan on the lowered extension, so "INDEX.HTML" is served as HTML; no match,
  // including no extension, gives octet-stream.
  const std::string ext = lowerExtension(path);
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

// Splits on '/' and checks each segment: "a/b.js" passes, while "a//b", "a/", "../x" and
// "img/.env" fail on an empty or dot-leading segment.
bool isSafeSitePath(std::string_view relative) {
  if (relative.empty()) return false;
  std::size_t start = 0;
  // The loop runs while start <= size so that the last segment, even the empty one after a
  // trailing slash, is checked.
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view segment = relative.substr(start, end - start);
    if (segment.empty() || segment.front() == '.') return false;
    if (segment.find('\\') != std::string_view::npos || segment.find('\0') != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

// Exact string comparison: with port 8080 only the two http origins match, and a trailing slash,
// the https scheme or any other host spelling does not.
bool isOwnOrigin(const std::string& origin, std::uint16_t port) {
  const std::string p = std::to_string(port);
  return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
}

}  // namespace vexlo::localcloud
