#pragma once
// The release manifest the update server publishes at /updates/latest.json:
//
//   {"version": "1.0.108", "pub_date": "2026-12-16T12:00:00Z", "notes": "…",
//    "platforms": {"linux-x86_64": {"url": "vexlo-desktop-1.0.108-linux-x86_64.tar.gz",
//                                   "signature": "<the .minisig file's text>", "size": 48213112}}}
//
// A relative "url" is taken relative to the manifest's own address. The
// manifest itself is not trusted: everything it says is checked against
// the signature before it is acted on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace vexlo::updater {

// The largest archive downloaded, whatever the manifest says.
inline constexpr std::uint64_t kMaxArchiveBytes = 1024ULL * 1024 * 1024;

struct Release {
  std::string version;
  std::string date;   // as published; may be empty
  std::string notes;  // may be empty
  std::string url;    // absolute http(s) address of the archive
  std::string fileName;
  std::string signature;              // the .minisig text
  std::optional<std::uint64_t> size;  // bytes, when published; at most kMaxArchiveBytes
  Json raw;
};

// The release for `platform` ("linux-x86_64"). `manifestUrl` is where the
// manifest was read from.
Result<Release> parseManifest(std::string_view body, const std::string& platform, const std::string& manifestUrl);

// The platform key of this build ("linux-x86_64", "darwin-aarch64", …).
std::string currentPlatform();

}  // namespace vexlo::updater
