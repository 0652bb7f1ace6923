#pragma once
// Serves a folder of built web files under one URL prefix, the way a hosting
// service does: exact content types, nosniff, a strict content security policy
// for pages, no directory listings and nothing outside the folder. Also answers
// the hosting service's reserved `/__/firebase/init.json` with the settings the
// page needs to reach this cloud, and leads a team invite link `/join/{code}`
// to the client's join screen.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "http_types.h"

namespace vexlo::localcloud {

class StaticSite {
 public:
  // prefix: "/mobile" (no trailing slash). initJson: body of /__/firebase/init.json.
  StaticSite(std::string prefix, std::filesystem::path root, std::string initJson);

  // The answer for a request this site owns; nullopt for every other path.
  std::optional<HttpResponse> handle(const HttpRequest& request) const;

 private:
  HttpResponse serveFile(const std::string& relative) const;

  std::string m_prefix;
  std::filesystem::path m_root;
  std::string m_initJson;
};

// The settings a hosted page reads from /__/firebase/init.json, marked as this local cloud.
std::string siteInitJson(const std::string& projectId);

// Content type by file extension; unknown files are octet-stream (never sniffed).
std::string siteContentType(std::string_view path);

// True for a relative path made only of plain segments: no "." or ".." segment,
// no empty segment, no hidden (dot) file, no backslash or NUL.
bool isSafeSitePath(std::string_view relative);

// The server's own origins (http://127.0.0.1:port, http://localhost:port): pages
// it serves itself talk to it same-origin.
bool isOwnOrigin(const std::string& origin, std::uint16_t port);

}  // namespace vexlo::localcloud
