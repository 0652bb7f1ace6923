/*
 * Registers the host's system commands in a command table: desktop id, machine info, guarded file
 * reads, temporary files, clipboard paths and privacy settings. Each handler works on a copy of
 * the Services taken at registration. A missing service yields a neutral answer (unknown, an empty
 * list, false), except the settings command, which fails. The two file commands share one
 * ProtectedPaths built from the home and app-data folders. Helper errors are passed on unchanged,
 * except by the settings command, which adds its own prefix.
 */
#include "system/system_commands.h"

#include <memory>
#include <system_error>

#include "base/utf8.h"
#include "system/clipboard.h"
#include "system/clipboard_paths.h"
#include "system/desktop_id.h"
#include "system/file_access.h"
#include "system/privacy_access.h"
#include "system/system_info.h"
#include "system/temp_file.h"

namespace vexlo::system {

using core::ArgType;
using core::CallArgs;
using core::CommandKind;

namespace {

Json systemInfo(SystemInfo* info) {
  // Without a SystemInfo both fields say "unknown", and a failed hostname lookup also gives
  // "unknown". A hostname that is read is made valid UTF-8 before trimming, because trimming
  // expects valid text.
  if (info == nullptr) return Json{{"os", "unknown"}, {"hostname", "unknown"}};
  auto name = info->hostname();
  return Json{{"os", info->osName()}, {"hostname", name ? base::trimWhitespace(base::toValidUtf8(*name)) : "unknown"}};
}

std::filesystem::path tempDir(const Services& s) {
  // The order is a non-empty TMPDIR, then the platform's own default, then the standard library's
  // answer, and "/tmp" only when that fails.
  if (auto fromEnv = s.env ? s.env("TMPDIR") : std::nullopt; fromEnv && !fromEnv->empty()) return *fromEnv;
  if (s.info != nullptr) return s.info->defaultTempDir();
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : dir;
}

}  // namespace

void registerCommands(core::CommandTable& table, const Services& services) {
  // The lambdas capture this copy, so the caller's struct may go away, but the service objects its
  // pointers name must outlive the table.
  const Services s = services;
  // Built once here, so the home and app-data folders are resolved at registration rather than for
  // each file request.
  const auto guard = std::make_shared<const ProtectedPaths>(s.homeDir, s.appDataDir);
  table.add({"get_or_create_desktop_id",
             {{"fallbackId", ArgType::String, true}},
             CommandKind::Sync,
             [s](const CallArgs& a) -> Result<Json> {
               auto id = getOrCreateDesktopId(s.appDataDir, a.string("fallbackId"));
               if (!id) return makeError(id.error());
               return Json(*id);
             }});
  table.add({"get_system_info",
             {},
             CommandKind::Async,
             [s](const CallArgs&) -> Result<Json> { return systemInfo(s.info); },
             std::chrono::seconds(15)});
  // `projectFolder`: the folder of the project whose answer named the file;
  // only files inside it are served (file_access.h).
  table.add({"get_file_size",
             {{"path", ArgType::String, true}, {"projectFolder", ArgType::String, true}},
             CommandKind::Async,
             [guard](const CallArgs& a) -> Result<Json> {
               auto size = fileSize(a.string("path"), a.string("projectFolder"), *guard);
               if (!size) return makeError(size.error());
               return Json(*size);
             }});
  table.add({"read_file_bytes",
             {{"path", ArgType::String, true}, {"projectFolder", ArgType::String, true}},
             CommandKind::Async,
             [guard](const CallArgs& a) -> Result<Json> {
               auto bytes = readFileBytes(a.string("path"), a.string("projectFolder"), *guard);
               if (!bytes) return makeError(bytes.error());
               return Json(*bytes);
             }});
  table.add({"write_temp_file",
             {{"fileName", ArgType::String, true}, {"data", ArgType::ByteArray, true}},
             CommandKind::Async,
             [s](const CallArgs& a) -> Result<Json> {
               auto path = writeTempFile(tempDir(s), a.string("fileName"), a.bytes("data"));
               if (!path) return makeError(path.error());
               return Json(*path);
             }});
  // The clipboard is read by helper tools (xclip, wl-paste, swift), each
  // under its own limit; the probe of a protected folder may raise the
  // system's access prompt and waits for the person.
  table.add({"get_clipboard_file_paths",
             {},
             CommandKind::Async,
             [s](const CallArgs&) -> Result<Json> {
               // With no clipboard service the answer is an empty list, the same as on a system
               // with nothing copied.
               if (s.clipboard == nullptr) return Json::array();
               return Json(parsePathLines(s.clipboard->filePathText()));
             },
             std::chrono::seconds(40)});
  table.add(
      {"request_file_access",
       {},
       CommandKind::Async,
       [s](const CallArgs&) -> Result<Json> { return Json(s.privacy != nullptr && s.privacy->requestFileAccess()); },
       std::chrono::minutes(2)});
  table.add({"open_fda_settings",
             {},
             CommandKind::Async,
             [s](const CallArgs&) -> Result<Json> {
               // request_file_access answers false when the privacy service is missing, but here a
               // missing service is an error.
               if (s.privacy == nullptr) return makeError("Failed to open FDA settings: not available on this system");
               if (auto opened = s.privacy->openFullDiskAccessSettings(); !opened) {
                 return makeError("Failed to open FDA settings: " + opened.error());
               }
               return Json(nullptr);
             },
             std::chrono::seconds(15)});
}

}  // namespace vexlo::system
