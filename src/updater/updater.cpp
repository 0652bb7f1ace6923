/*
 * Drives an update from manifest to installation for a per-user install. check fetches the
 * manifest under a size cap and parses it. It checks the signature's trusted comment, expiry, file
 * name and version against the build key, and it yields an Update only for a newer release.
 * download streams the archive into a .part file with progress events and verifies it before
 * renaming it into place. install verifies the archive again and hands it to ArchiveInstaller.
 * download and install share m_busy through try_to_lock, so a second caller is turned away instead
 * of waiting.
 */
#include "updater/updater.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "updater/archive_installer.h"
#include "updater/version.h"

namespace vexlo::updater {

namespace fs = std::filesystem;

namespace {

// Progress events are batched to about one per 64 KiB received rather than one per chunk.
constexpr std::uint64_t kProgressStep = std::uint64_t{64} * 1024;
constexpr std::chrono::milliseconds kCheckTimeout{20000};
constexpr std::chrono::milliseconds kDownloadTimeout{2 * 60 * 60 * 1000};
constexpr std::chrono::milliseconds kDownloadStall{60000};

// "1767225600" as seconds since 1970; nullopt for anything else.
std::optional<std::int64_t> parseUnixTime(const std::string& text) {
  // Allowing at most 12 digits keeps value far below int64 overflow.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string isoTime(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // If the time cannot be broken down, the raw seconds are shown instead.
  if (::gmtime_r(&time, &parts) == nullptr) return std::to_string(seconds);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string legacyTooLarge(std::uint64_t size) {
  return "the release is signed in minisign's legacy form, which is accepted only up to " +
         std::to_string(kMaxLegacySignedBytes) + " bytes (this one has " + std::to_string(size) +
         "); sign it in the default form";
}

std::string describeStatus(long status) {
  std::string text = std::to_string(status);
  const std::string phrase = http::reasonPhrase(status);
  // The phrase is appended after the number only when reasonPhrase returns one.
  return phrase.empty() ? text : text + " " + phrase;
}

// The file being downloaded, removed unless it is kept.
class PartFile {
 public:
  explicit PartFile(fs::path path) : m_path(std::move(path)) {}
  // Closes a descriptor that is still open and deletes the file unless keep() was called, so each
  // early return in download discards the partial file.
  ~PartFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_kept) {
      std::error_code ec;
      fs::remove(m_path, ec);
    }
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  Status open() {
    // O_TRUNC restarts any .part file left from an earlier attempt, and mode 0600 gives access to
    // the owner only.
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_fd < 0) return makeError("cannot create " + m_path.string() + ": " + std::strerror(errno));
    return okStatus();
  }
  Status write(std::string_view data) {
    while (!data.empty()) {
      // write may store fewer bytes than asked; the loop continues with the rest and retries after
      // a signal interrupts it.
      const ssize_t written = ::write(m_fd, data.data(), data.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return makeError("cannot write " + m_path.string() + ": " + std::strerror(errno));
      data.remove_prefix(static_cast<std::size_t>(written));
    }
    return okStatus();
  }
  Status close() {
    // fsync runs before close so the bytes reach the disk before the file is verified and renamed;
    // its errno is saved because close may overwrite it.
    const bool synced = ::fsync(m_fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!synced || !closed) {
      return makeError("cannot write " + m_path.string() + ": " + std::strerror(synced ? errno : syncError));
    }
    return okStatus();
  }
  void keep() { m_kept = true; }
  [[nodiscard]] const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
  int m_fd = -1;
  bool m_kept = false;
};

}  // namespace

Json describeUpdate(const Update& update) {
  return Json{{"currentVersion", update.currentVersion},
              {"version", update.release.version},
              {"date", update.release.date},
              {"body", update.release.notes},
              {"rawJson", update.release.raw},
              {"installKind", installKindName(update.kind)}};
}

Updater::Updater(UpdaterConfig config, http::Client& http, base::ProcessLauncher& launcher)
    : m_config(std::move(config)), m_http(http), m_launcher(launcher) {
  while (!m_config.baseUrl.empty() && m_config.baseUrl.back() == '/') m_config.baseUrl.pop_back();
}

std::string Updater::manifestUrl() const {
  return m_config.baseUrl.empty() ? std::string() : m_config.baseUrl + "/updates/latest.json";
}

Result<PublicKey> Updater::key() const {
  // The key is parsed from the setting on each use rather than stored, so check, download and
  // install each re-read it.
  auto parsed = parsePublicKey(m_config.publicKey);
  if (!parsed) return makeError("the program's update key is unusable: " + parsed.error());
  return parsed;
}

Result<std::string> Updater::fetchManifest(const std::string& url) {
  const std::string tooLarge = "the release manifest is larger than " + std::to_string(kMaxManifestBytes) + " bytes";
  std::string body;
  std::string failure;
  long status = 0;
  http::BodyStream stream;
  // The announced length is the length on the wire, before the transfer's
  // own decompression; the chunks are what decompression made of it.
  stream.onStart = [&](long answered, std::optional<std::uint64_t> length) {
    // Only a 200 that announces a length over the cap is stopped here; other statuses keep going
    // so that the status can be reported below.
    status = answered;
    if (answered == 200 && length && *length > kMaxManifestBytes) {
      failure = tooLarge;
      return false;
    }
    return true;
  };
  stream.onChunk = [&](std::string_view chunk) {
    if (status != 200) return true;  // an error page: only its status is used
    // Checked before appending, so body never exceeds kMaxManifestBytes even when no length was
    // announced.
    if (body.size() + chunk.size() > kMaxManifestBytes) {
      failure = tooLarge;
      return false;
    }
    body.append(chunk);
    return true;
  };
  http::Request request{url, {{"Accept", "application/json"}}, kCheckTimeout};
  auto outcome = m_http.getStreamed(request, stream);
  // The callbacks' own reason is checked first, ahead of the transfer's outcome.
  if (!failure.empty()) return makeError(failure);
  if (!outcome.ok()) return makeError(outcome.error);
  if (status != 200) return makeError("the update server answered " + describeStatus(status));
  return body;
}

Status Updater::checkFresh(const Signature& signature) const {
  // A missing expires field, or one that is not plain digits, counts as no expiry and is refused.
  auto expires = parseUnixTime(commentField(signature.trustedComment, "expires"));
  if (!expires) return makeError("the release manifest's signature carries no expiry");
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(m_config.now().time_since_epoch()).count();
  // The manifest is stale from the expiry second onward: with expires 1767225600, a now equal to
  // it is already refused.
  if (now >= *expires) {
    return makeError("the release manifest expired on " + isoTime(*expires) +
                     ": the update server may be serving an old copy (or this computer's clock is wrong)");
  }
  return okStatus();
}

Status Updater::checkNewer(const std::string& version) const {
  auto offered = Version::parse(version);
  if (!offered) return makeError(offered.error());
  auto running = Version::parse(m_config.currentVersion);
  if (!running) return makeError("the running program's version " + running.error());
  // Equal versions count as not newer, so the running version itself is never offered.
  if (*offered <= *running) {
    return makeError("version " + version + " is not newer than the running version " + m_config.currentVersion);
  }
  // An update installed since this program started is the version that
  // starts next: an offer not newer than it would be a step back.
  if (m_config.location.kind == InstallKind::PerUser) {
    // An installed version that is missing or cannot be parsed is skipped, leaving only the
    // running-version check.
    if (auto installed = installedVersion(m_config.location.root)) {
      auto parsed = Version::parse(*installed);
      if (parsed && *offered <= *parsed) {
        return makeError("version " + version + " is not newer than the installed version " + *installed);
      }
    }
  }
  return okStatus();
}

Result<std::optional<Update>> Updater::check() {
  const std::string url = manifestUrl();
  // Updates being turned off is not an error: it reads as no update available.
  if (url.empty()) return std::optional<Update>();
  auto body = fetchManifest(url);
  if (!body) return makeError("Failed to check for updates: " + body.error());
  auto release = parseManifest(*body, m_config.platform, url);
  if (!release) return makeError("Failed to check for updates: " + release.error());
  // Both versions are parsed here so that a malformed one is reported as an error; checkNewer's
  // failures below only mean no update.
  auto offered = Version::parse(release->version);
  if (!offered) return makeError("Failed to check for updates: the release manifest's " + offered.error());
  auto running = Version::parse(m_config.currentVersion);
  if (!running) return makeError("Failed to check for updates: the running program's version " + running.error());

  // Checked whatever version the manifest names: an old manifest served
  // again says "nothing newer", and only its signed expiry gives it away.
  auto publicKey = key();
  if (!publicKey) return makeError("Failed to check for updates: " + publicKey.error());
  // An unsigned release is refused outright rather than reported as no update.
  if (release->signature.empty()) return makeError("Update refused: version " + release->version + " is not signed");
  auto signature = parseSignature(release->signature);
  if (!signature) return makeError("Update refused: " + signature.error());
  if (auto trusted = verifyTrustedComment(*signature, *publicKey); !trusted) {
    return makeError("Update refused: " + trusted.error());
  }
  if (auto fresh = checkFresh(*signature); !fresh) return makeError("Update refused: " + fresh.error());
  // The signed comment names the file and version it was made for, so a
  // correctly signed older archive cannot be offered as a newer release.
  const std::string signedFile = commentField(signature->trustedComment, "file");
  // A missing file field gives an empty name, which never equals fileName because isPlainFileName
  // rejects empty names.
  if (signedFile != release->fileName) {
    return makeError("Update refused: the signature is for the file \"" + signedFile + "\", but the release offers \"" +
                     release->fileName + "\"");
  }
  const std::string signedVersion = commentField(signature->trustedComment, "version");
  if (signedVersion != release->version) {
    return makeError("Update refused: the signature is for version \"" + signedVersion +
                     "\", but the release offers version " + release->version);
  }
  // Any checkNewer failure, including an installed version that is already as new, ends the check
  // quietly with no update.
  if (!checkNewer(release->version)) return std::optional<Update>();
  // A legacy signature is checked over the whole file held in memory.
  if (!signature->prehashed && release->size && *release->size > kMaxLegacySignedBytes) {
    // Without a published size, a large legacy-signed file is caught only by verifyFile after the
    // download.
    return makeError("Update refused: " + legacyTooLarge(*release->size));
  }
  // release and signature are moved out of their Results, which are not used again.
  Update update{std::move(release).value(), std::move(signature).value(), m_config.currentVersion,
                m_config.location.kind};
  return std::optional<Update>(std::move(update));
}

Result<fs::path> Updater::download(const Update& update, const ProgressSink& progress) {
  // Both the Update and the configured location must be per-user, so an Update made under another
  // configuration is refused too.
  if (update.kind != InstallKind::PerUser || m_config.location.kind != InstallKind::PerUser) {
    return makeError(whyNotSelfUpdating(m_config.location.kind));
  }
  // try_to_lock makes a concurrent download or install fail at once rather than wait; the lock is
  // held until this function returns.
  std::unique_lock busy(m_busy, std::try_to_lock);
  if (!busy.owns_lock()) return makeError("An update is already being downloaded or installed");
  // Checked again because an install since check may have made this release no longer newer.
  if (auto newer = checkNewer(update.release.version); !newer) return makeError("Update refused: " + newer.error());
  auto publicKey = key();
  if (!publicKey) return makeError("Failed to download the update: " + publicKey.error());

  const ArchiveInstaller installer(m_config.location.root, m_launcher);
  std::error_code ec;
  fs::create_directories(installer.downloadDir(), ec);
  if (ec)
    return makeError("Failed to download the update: cannot create " + installer.downloadDir().string() + ": " +
                     ec.message());
  PartFile part(installer.downloadDir() / (update.release.fileName + ".part"));
  if (auto opened = part.open(); !opened) return makeError("Failed to download the update: " + opened.error());

  const auto expected = update.release.size;
  // The manifest's size can only lower the cap: a 10 MB size gives a 10 MB limit, and no size
  // gives kMaxArchiveBytes.
  const std::uint64_t limit = expected ? std::min(*expected, kMaxArchiveBytes) : kMaxArchiveBytes;
  std::string failure;
  std::uint64_t received = 0;
  std::uint64_t unreported = 0;
  http::BodyStream stream;
  stream.onStart = [&](long status, std::optional<std::uint64_t> length) {
    if (status != 200) {
      failure = "the update server answered " + describeStatus(status);
      return false;
    }
    if (length && *length > limit) {
      failure = "the server sends " + std::to_string(*length) + " bytes, but the release is " +
                (expected ? std::to_string(*expected) + " bytes" : "limited to " + std::to_string(limit) + " bytes");
      return false;
    }
    Json data = Json::object();
    if (length) data["contentLength"] = *length;
    progress(Json{{"event", "Started"}, {"data", data}});
    return true;
  };
  stream.onChunk = [&](std::string_view chunk) {
    // received is counted before the write, so a chunk that crosses the limit is refused and none
    // of it is written.
    received += chunk.size();
    if (received > limit) {
      failure = "the server sends more than the release's " + std::to_string(limit) + " bytes";
      return false;
    }
    if (auto written = part.write(chunk); !written) {
      failure = written.error();
      return false;
    }
    unreported += chunk.size();
    // With 16 KiB chunks, the fourth one reaches 65536 and sends one Progress event with that
    // chunkLength.
    if (unreported >= kProgressStep) {
      progress(Json{{"event", "Progress"}, {"data", {{"chunkLength", unreported}}}});
      unreported = 0;
    }
    return true;
  };
  http::Request request{update.release.url, {}, kDownloadTimeout, kDownloadStall};
  auto outcome = m_http.getStreamed(request, stream);
  if (!failure.empty()) return makeError("Failed to download the update: " + failure);
  if (!outcome.ok()) return makeError("Failed to download the update: " + outcome.error);
  // When the size was published, a transfer that ends short but is still reported as finished is
  // caught here.
  if (expected && received != *expected) {
    return makeError("Failed to download the update: the download ended after " + std::to_string(received) + " of " +
                     std::to_string(*expected) + " bytes");
  }
  // Closed only on this path; on earlier returns the destructor closes the descriptor without
  // fsync and removes the file.
  if (auto closed = part.close(); !closed) return makeError("Failed to download the update: " + closed.error());
  // The bytes left under one step are reported so that the Progress events add up to received.
  if (unreported > 0) progress(Json{{"event", "Progress"}, {"data", {{"chunkLength", unreported}}}});

  // The .part file is verified before it gets the release's name, so the archive's final name is
  // given only after verification.
  if (auto verified = verifyFile(update.signature, *publicKey, part.path()); !verified) {
    return makeError("Update refused: " + verified.error());
  }
  const fs::path archive = installer.downloadDir() / update.release.fileName;
  fs::rename(part.path(), archive, ec);
  if (ec) return makeError("Failed to download the update: cannot keep the download: " + ec.message());
  // keep() follows a successful rename; if the rename fails, the destructor removes the .part
  // file.
  part.keep();
  progress(Json{{"event", "Finished"}});
  return archive;
}

Status Updater::install(const Update& update, const fs::path& archive) {
  if (update.kind != InstallKind::PerUser || m_config.location.kind != InstallKind::PerUser) {
    return makeError(whyNotSelfUpdating(m_config.location.kind));
  }
  std::unique_lock busy(m_busy, std::try_to_lock);
  if (!busy.owns_lock()) return makeError("An update is already being downloaded or installed");
  // A download that cannot be installed is of no further use: a retry
  // downloads again.
  struct RemoveOnFailure {
    // Holds a reference to the caller's archive path, which outlives this call.
    const fs::path& file;
    bool installed = false;
    ~RemoveOnFailure() {
      std::error_code ec;
      if (!installed) fs::remove(file, ec);
    }
  } cleanup{archive};
  // From here on, each refusal or failure removes the archive through cleanup's destructor.
  if (auto newer = checkNewer(update.release.version); !newer) return makeError("Update refused: " + newer.error());
  auto publicKey = key();
  if (!publicKey) return makeError("Failed to install the update: " + publicKey.error());
  // Verified again because the file on disk may have changed since download.
  if (auto verified = verifyFile(update.signature, *publicKey, archive); !verified) {
    return makeError("Update refused: " + verified.error());
  }
  ArchiveInstaller installer(m_config.location.root, m_launcher);
  if (auto installed = installer.install(archive, update.release.version); !installed) {
    return makeError("Failed to install the update: " + installed.error());
  }
  cleanup.installed = true;
  return okStatus();
}

fs::path Updater::restartProgram(const fs::path& running) const {
  // A per-user install restarts through currentProgram of its install root rather than the running
  // file.
  if (m_config.location.kind == InstallKind::PerUser) return currentProgram(m_config.location.root);
  return running;
}

void Updater::finishStartup() {
  // Only per-user installs have update leftovers to remove.
  if (m_config.location.kind != InstallKind::PerUser) return;
  ArchiveInstaller(m_config.location.root, m_launcher).finishStartup(m_config.currentVersion);
}

}  // namespace vexlo::updater
