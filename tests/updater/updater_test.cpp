// The updater against a loopback update server with real minisign keys and
// signatures: an update is found, downloaded with progress, installed, and
// the program started afterwards is the new version; every way a release
// can be wrong is refused and leaves the running version in place.

#include "updater/updater.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>

#include "../provisioning/loopback_http_server.h"
#include "core/dispatcher.h"
#include "release_fixture.h"
#include "shell/updater_commands.h"
#include "support/recording_sink.h"
#include "updater/version.h"

namespace vexlo::updater {
namespace {

namespace fs = std::filesystem;
using testing::HttpReply;
using testing::KeyPair;
using testing::LoopbackHttpServer;

// kRunning is the version SetUp installs and expectOldProgramStarts expects to start; kPlatform is
// the manifest key the updater looks under.
constexpr const char* kRunning = "1.0.107";
constexpr const char* kPlatform = "linux-x86_64";
// The tests' "now": the releases below are signed at this time, valid for 30 days.
constexpr std::int64_t kNow = 1765000000;  // 2025-12-06T05:46:40Z
// In seconds, the unit of kNow and of the expiry field in the signed comment.
constexpr std::int64_t kDay = 24 * 60 * 60;

// Tab-separated key:value fields that minisign signs as the trusted comment and the updater reads
// back with commentField. With the default expiry, expires = kNow + 30 * 86400 = kNow + 2592000,
// so an updater whose clock sits at kNow sees a fresh manifest.
std::string comment(const std::string& file, const std::string& version, std::int64_t expires = kNow + 30 * kDay) {
  return "timestamp:" + std::to_string(kNow) + "\tfile:" + file + "\tversion:" + version +
         "\texpires:" + std::to_string(expires);
}

// Every call returns the same instant, so expiry checks depend only on the seconds passed in and
// not on the real time.
WallClock clockAt(std::int64_t seconds) {
  return [seconds] { return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)); };
}

class UpdaterTest : public ::testing::Test {
 protected:
  // Each key needs a minisign run, so both keys are made once per suite and freed in
  // TearDownTestSuite; s_otherKey signs releases that the configured key must refuse.
  static void SetUpTestSuite() {
    s_keys = new testing::TempDir();
    s_key = new KeyPair(testing::makeKeyPair(s_keys->path(), "release"));
    s_otherKey = new KeyPair(testing::makeKeyPair(s_keys->path(), "other"));
  }
  static void TearDownTestSuite() {
    delete s_key;
    delete s_otherKey;
    delete s_keys;
  }

  // Each test gets a fresh per-user install of kRunning in its own temp folder, and a loopback
  // server that answers from m_files.
  void SetUp() override {
    m_root = m_dir / "install";
    testing::makeInstall(m_root, kRunning);
    m_server = std::make_unique<LoopbackHttpServer>([this](const testing::SeenRequest& request) {
      // The handler and serve() both touch m_files, so both take m_mutex; any path that was never
      // served gets a 404.
      std::lock_guard lock(m_mutex);
      auto it = m_files.find(request.path);
      if (it == m_files.end()) return HttpReply(404, "not found");
      // Returned by value, so the same stored reply can be served again on a later request.
      return it->second;
    });
  }

  void serve(const std::string& path, HttpReply reply) {
    std::lock_guard lock(m_mutex);
    // A later serve for the same path replaces the earlier reply, so each publish overrides the
    // previous release.
    m_files[path] = std::move(reply);
  }

  // Publishes `archive` as the release `version` with `signature`.
  void publish(const std::string& version, const fs::path& archive, const std::string& signature,
               const std::string& offeredName = "") {
    // An empty offeredName publishes the archive under its own name; any other name offers the
    // same bytes under a name the signature may not cover.
    const std::string name = offeredName.empty() ? archive.filename().string() : offeredName;
    const std::string bytes = testing::readFile(archive);
    // size is the archive's real byte count. The archive is served next to latest.json under a
    // relative url, which the updater resolves against the manifest's address.
    Json manifest = {{"version", version},
                     {"pub_date", "2026-12-16T12:00:00Z"},
                     {"notes", "Faster start"},
                     {"platforms", {{kPlatform, {{"url", name}, {"signature", signature}, {"size", bytes.size()}}}}}};
    serve("/updates/latest.json", HttpReply(200, manifest.dump()));
    serve("/updates/" + name, HttpReply(200, bytes).withType("application/gzip"));
  }

  // A correctly made and signed release of `version`.
  fs::path release(const std::string& version, bool legacy = false) {
    // The file name and version passed to comment match the ones published, so check accepts this
    // release.
    const std::string name = "vexlo-desktop-" + version + "-linux-x86_64.tar.gz";
    const fs::path archive = testing::makeArchive(m_dir / "release", name, version);
    publish(version, archive, testing::sign(archive, *s_key, {comment(name, version), legacy}));
    return archive;
  }

  Updater makeUpdater(InstallKind kind = InstallKind::PerUser, const std::string& running = kRunning,
                      std::int64_t now = kNow) {
    // Fields in order: server address, the suite key's base64 setting, the running version, the
    // platform key, install kind and root, and a clock fixed at now.
    UpdaterConfig config{m_server->baseUrl(), s_key->setting, running, kPlatform, {kind, m_root}, clockAt(now)};
    return Updater(std::move(config), *m_http, platform::systemProcessLauncher());
  }

  // The running version is still the one that starts, and nothing of the
  // refused release is left behind.
  void expectOldProgramStarts() {
    // currentProgram goes through the current link, so this shows which version would start next.
    EXPECT_EQ(testing::programOutput(currentProgram(m_root)), kRunning);
    EXPECT_FALSE(fs::exists(m_root / "versions" / "1.0.108"));
    std::error_code ec;
    // The error_code overload treats a missing .incoming folder as empty instead of throwing; any
    // entry found fails the test.
    for (const auto& entry : fs::directory_iterator(m_root / ".incoming", ec)) {
      ADD_FAILURE() << "left behind: " << entry.path();
    }
  }

  static inline testing::TempDir* s_keys = nullptr;
  static inline KeyPair* s_key = nullptr;
  static inline KeyPair* s_otherKey = nullptr;

  testing::TempDir m_dir;
  fs::path m_root;
  // A real HTTP client, so downloads and their progress pass through actual sockets to the
  // loopback server.
  std::unique_ptr<http::Client> m_http = http::makeCurlClient();
  std::mutex m_mutex;
  std::map<std::string, HttpReply> m_files;
  // Declared last so it is destroyed first: its handler captures this and uses m_files and
  // m_mutex, which must still exist while the server can answer.
  std::unique_ptr<LoopbackHttpServer> m_server;
};

TEST_F(UpdaterTest, FoundDownloadedWithProgressInstalledAndTheRestartedProgramIsTheNewVersion) {
  // Both minisign forms are run, each on a freshly rebuilt install so the second pass does not
  // start from the first pass's 1.0.108.
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy Ed signature" : "prehashed ED signature");
    fs::remove_all(m_root);
    testing::makeInstall(m_root, kRunning);
    const fs::path archive = release("1.0.108", legacy);
    Updater updater = makeUpdater();

    auto found = updater.check();
    ASSERT_TRUE(found.ok()) << found.error();
    ASSERT_TRUE(found->has_value());
    const Update& update = **found;
    const Json record = describeUpdate(update);
    EXPECT_EQ(record["version"], "1.0.108");
    EXPECT_EQ(record["currentVersion"], kRunning);
    EXPECT_EQ(record["date"], "2026-12-16T12:00:00Z");
    EXPECT_EQ(record["body"], "Faster start");
    EXPECT_EQ(record["installKind"], "archive");
    EXPECT_EQ(record["rawJson"]["version"], "1.0.108");

    std::vector<Json> events;
    // The callback receives Started with the full length, Progress events whose chunkLength values
    // add up to the file size, and then Finished; the default padding of 300 KiB makes several
    // chunks, hence more than three events.
    auto downloaded = updater.download(update, [&events](const Json& event) { events.push_back(event); });
    ASSERT_TRUE(downloaded.ok()) << downloaded.error();
    const auto size = fs::file_size(archive);
    ASSERT_GE(events.size(), 3U);
    EXPECT_EQ(events.front(), Json({{"event", "Started"}, {"data", {{"contentLength", size}}}}));
    EXPECT_EQ(events.back(), Json({{"event", "Finished"}}));
    std::uint64_t progressed = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      ASSERT_EQ(events[i]["event"], "Progress");
      progressed += events[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(progressed, size);
    EXPECT_GT(events.size(), 3U) << "progress comes in several steps";
    EXPECT_EQ(testing::programOutput(currentProgram(m_root)), kRunning) << "downloading installs nothing";

    ASSERT_TRUE(updater.install(update, *downloaded).ok());
    // For a per-user install the path passed in is not what gets started: the program behind the
    // current link is returned instead.
    const fs::path restart = updater.restartProgram("/elsewhere/vexlo");
    EXPECT_EQ(restart, currentProgram(m_root));
    EXPECT_EQ(testing::programOutput(restart), "1.0.108");
    // The old version is removed only by finishStartup, which the new version runs.
    EXPECT_TRUE(fs::exists(m_root / "versions" / kRunning)) << "the old version stays until the new one has started";

    // The new version starting clears what the update left behind.
    makeUpdater(InstallKind::PerUser, "1.0.108").finishStartup();
    EXPECT_FALSE(fs::exists(m_root / "versions" / kRunning));
    EXPECT_FALSE(fs::exists(m_root / "previous"));
    EXPECT_FALSE(fs::exists(m_root / ".incoming"));
    EXPECT_EQ(testing::programOutput(currentProgram(m_root)), "1.0.108");
  }
}

TEST_F(UpdaterTest, NoUpdateWhenThePublishedVersionIsNotNewer) {
  for (const char* version : {"1.0.107", "1.0.106", "0.9", "1.0.107.0"}) {
    release(version);
    auto found = makeUpdater().check();
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_FALSE(found->has_value()) << version;
  }
  expectOldProgramStarts();
}

TEST_F(UpdaterTest, UpdatesOffWithoutAnUpdateServer) {
  // An empty server address turns updates off: check succeeds with no update and no request
  // reaches the server.
  UpdaterConfig config{"", s_key->setting, kRunning, kPlatform, {InstallKind::PerUser, m_root}};
  Updater updater(std::move(config), *m_http, platform::systemProcessLauncher());
  auto found = updater.check();
  ASSERT_TRUE(found.ok());
  EXPECT_FALSE(found->has_value());
  EXPECT_TRUE(m_server->requests().empty());
}

// Releases that are wrong before anything is downloaded: the check refuses
// them, so they are never offered.
TEST_F(UpdaterTest, CheckRefusesReleasesWhoseSignatureDoesNotVouchForThem) {
  const std::string name = "vexlo-desktop-1.0.108-linux-x86_64.tar.gz";
  struct Case {
    const char* what;
    std::function<void()> publishIt;
    const char* error;
  };
  // One archive and one good signature serve every case; each case republishes over the same
  // paths, so latest.json changes from case to case.
  const fs::path archive = testing::makeArchive(m_dir / "release", name, "1.0.108");
  const std::string good = testing::sign(archive, *s_key, {comment(name, "1.0.108")});
  const std::vector<Case> cases = {
      {"signed with another key",
       [&] { publish("1.0.108", archive, testing::sign(archive, *s_otherKey, {comment(name, "1.0.108")})); },
       "Update refused: it is signed with another key (key id "},
      {"no signature", [&] { publish("1.0.108", archive, ""); }, "Update refused: version 1.0.108 is not signed"},
      {"not a signature", [&] { publish("1.0.108", archive, "RWQ garbage"); },
       "Update refused: the signature is not a minisign signature"},
      {"trusted comment changed",
       [&] {
         std::string forged = good;
         // 15 is the length of "version:1.0.108"; the edit rewrites the signed comment text, so
         // the signature over the comment no longer matches.
         forged.replace(forged.find("version:1.0.108"), 15, "version:1.0.109");
         publish("1.0.109", archive, forged);
       },
       "Update refused: the signature's trusted comment has been altered"},
      {"an older signed archive offered as a newer version",
       [&] {
         const std::string oldName = "vexlo-desktop-1.0.100-linux-x86_64.tar.gz";
         const fs::path old = testing::makeArchive(m_dir / "release", oldName, "1.0.100");
         // A genuine signature over a genuine older archive; only comparing the signed version
         // with the offered one catches it.
         publish("1.0.108", old, testing::sign(old, *s_key, {comment(oldName, "1.0.100")}));
       },
       "Update refused: the signature is for version \"1.0.100\", but the release offers version 1.0.108"},
      {"the manifest's version disagrees with the signed one", [&] { publish("1.0.109", archive, good); },
       "Update refused: the signature is for version \"1.0.108\", but the release offers version 1.0.109"},
      {"the signed file name disagrees with the offered one",
       [&] { publish("1.0.108", archive, good, "vexlo-desktop-1.0.108-linux-x86_64-extra.tar.gz"); },
       "Update refused: the signature is for the file \"vexlo-desktop-1.0.108-linux-x86_64.tar.gz\", but the release "
       "offers \"vexlo-desktop-1.0.108-linux-x86_64-extra.tar.gz\""},
      {"a signature without version",
       [&] {
         // The comment has no version field, so commentField yields an empty string, which the
         // error shows as "".
         publish("1.0.108", archive,
                 testing::sign(archive, *s_key,
                               {"timestamp:1\tfile:" + name + "\texpires:" + std::to_string(kNow + kDay)}));
       },
       "Update refused: the signature is for version \"\", but the release offers version 1.0.108"},
      {"no manifest", [&] { serve("/updates/latest.json", HttpReply(404, "no")); },
       "Failed to check for updates: the update server answered 404 Not Found"},
      {"a manifest that is not JSON", [&] { serve("/updates/latest.json", HttpReply(200, "<html>")); },
       "Failed to check for updates: the release manifest is not a JSON object"},
      {"nothing for this platform",
       [&] { serve("/updates/latest.json", HttpReply(200, R"({"version":"1.0.108","platforms":{}})")); },
       "Failed to check for updates: the release manifest offers no download for linux-x86_64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The last three cases replace only latest.json; the archive published by the earlier cases
    // stays on the server.
    c.publishIt();
    auto found = makeUpdater().check();
    ASSERT_FALSE(found.ok());
    // Matched as a substring because some messages go on with details, such as the key id.
    EXPECT_NE(found.error().find(c.error), std::string::npos) << found.error();
  }
  expectOldProgramStarts();
}

// The signed expiry: an old manifest served again (the way to hide a newer
// release from the program) is refused once it has expired, whether or not
// it offers something newer; a signature without an expiry is refused.
TEST_F(UpdaterTest, AnExpiredOrUndatedManifestIsRefusedEvenWhenItOffersNothingNewer) {
  // The expiry in the cases below is kNow + kDay; the message gives it as a UTC time.
  const std::string expired = "Update refused: the release manifest expired on 2025-12-07T05:46:40Z";
  struct Case {
    const char* what;
    const char* version;
    std::optional<std::int64_t> expires;
    std::int64_t now;
    std::string outcome;  // "update", "none", or the error's beginning
  };
  // Expiry is reached at the second itself: with now == kNow + kDay the manifest is refused, while
  // one second earlier, at kNow + kDay - 1, it is still fresh.
  const Case cases[] = {
      {"fresh and newer", "1.0.108", kNow + kDay, kNow, "update"},
      {"fresh and not newer", "1.0.107", kNow + kDay, kNow + kDay - 1, "none"},
      {"expired and newer", "1.0.108", kNow + kDay, kNow + 2 * kDay, expired},
      {"expired and not newer: an old copy that would freeze updates", "1.0.107", kNow + kDay, kNow + 2 * kDay,
       expired},
      {"at the second it expires", "1.0.106", kNow + kDay, kNow + kDay, expired},
      {"no expiry signed", "1.0.107", std::nullopt, kNow,
       "Update refused: the release manifest's signature carries no expiry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "vexlo-desktop-" + std::string(c.version) + "-linux-x86_64.tar.gz";
    // Only check runs here, so 1024 bytes of padding keep each archive small.
    const fs::path archive = testing::makeArchive(m_dir / "release", name, c.version, 1024);
    // Without an expiry the comment is built by hand, so that the expires field is left out
    // completely.
    const std::string signedComment =
        c.expires ? comment(name, c.version, *c.expires)
                  : "timestamp:" + std::to_string(kNow) + "\tfile:" + name + "\tversion:" + c.version;
    publish(c.version, archive, testing::sign(archive, *s_key, {signedComment}));
    auto found = makeUpdater(InstallKind::PerUser, kRunning, c.now).check();
    // "update" and "none" expect a successful check and differ only in whether something is
    // offered; any other outcome must be a prefix of the error.
    if (c.outcome == "update" || c.outcome == "none") {
      ASSERT_TRUE(found.ok()) << found.error();
      EXPECT_EQ(found->has_value(), c.outcome == "update");
    } else {
      ASSERT_FALSE(found.ok());
      // rfind at position 0 succeeds only when the error starts with outcome.
      EXPECT_EQ(found.error().rfind(c.outcome, 0), 0U) << found.error();
    }
  }
}

// A version installed since the program started is the one that starts
// next: an older offer would be a step back, and that one is not offered
// again.
TEST_F(UpdaterTest, NewerMeansNewerThanTheInstalledVersionToo) {
  // Stands for a version installed by some other means since startup: a script is written by hand
  // and current is repointed at it; owner_all makes the script executable.
  auto installNewer = [this](const std::string& version) {
    testing::writeFile(m_root / "versions" / version / "bin" / "vexlo", "#!/bin/sh\necho " + version + "\n");
    fs::permissions(m_root / "versions" / version / "bin" / "vexlo", fs::perms::owner_all);
    fs::remove(m_root / "current");
    fs::create_directory_symlink(fs::path("versions") / version, m_root / "current");
  };
  installNewer("1.0.109");
  // With 1.0.109 current, 1.0.108 is older and 1.0.109 is equal, so neither is offered, even
  // though the running version is 1.0.107.
  for (const char* version : {"1.0.108", "1.0.109"}) {
    release(version);
    auto found = makeUpdater().check();
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_FALSE(found->has_value()) << version;
  }
  release("1.0.110");
  auto newer = makeUpdater().check();
  ASSERT_TRUE(newer.ok() && newer->has_value());

  // Found while 1.0.107 was current; 1.0.109 was installed before it was downloaded.
  fs::remove(m_root / "current");
  fs::create_directory_symlink(fs::path("versions") / kRunning, m_root / "current");
  release("1.0.108");
  Updater updater = makeUpdater();
  auto found = updater.check();
  ASSERT_TRUE(found.ok() && found->has_value());
  installNewer("1.0.109");
  auto downloaded = updater.download(**found, [](const Json&) {});
  ASSERT_FALSE(downloaded.ok());
  EXPECT_EQ(downloaded.error(), "Update refused: version 1.0.108 is not newer than the installed version 1.0.109");
  EXPECT_EQ(testing::programOutput(currentProgram(m_root)), "1.0.109");
}

// The manifest is read into memory: a large one is refused whether the
// server announces its size or compresses it (small on the wire, large once
// decompressed); a compressed manifest of ordinary size is read as usual.
TEST_F(UpdaterTest, ALargeManifestIsRefusedBeforeAndAfterDecompression) {
  const fs::path archive = release("1.0.108");
  const std::string signature = testing::sign(archive, *s_key, {comment(archive.filename().string(), "1.0.108")});
  // The length of the notes sets the manifest's size; the signature and size are the real ones, so
  // the manifest is otherwise acceptable.
  auto manifest = [&](std::size_t notes) {
    return Json{
        {"version", "1.0.108"},
        {"notes", std::string(notes, 'n')},
        {"platforms",
         {{kPlatform,
           {{"url", archive.filename().string()}, {"signature", signature}, {"size", fs::file_size(archive)}}}}}}
        .dump();
  };
  // -k keeps the plain file and -f lets gzip overwrite an existing .gz.
  auto gzipped = [&](const std::string& text) {
    const fs::path plain = m_dir / "manifest.json";
    fs::remove(plain.string() + ".gz");
    testing::writeFile(plain, text);
    testing::runTool("gzip", {"-k", "-f", plain.string()});
    return testing::readFile(plain.string() + ".gz");
  };
  const std::string tooLarge = "Failed to check for updates: the release manifest is larger than 262144 bytes";
  struct Case {
    const char* what;
    HttpReply reply;
    std::string error;  // empty: the update is found
  };
  // 300 * 1024 = 307200 bytes of notes, above the 262144 bytes named in the error.
  const std::string large = manifest(300 * 1024);
  const std::string bomb = gzipped(large);
  // A run of the same letter compresses far below the limit, so only a check of the decompressed
  // size can refuse it.
  ASSERT_LT(bomb.size(), kMaxManifestBytes) << "small on the wire";
  Case cases[] = {
      // Only the announcement is too large: the body stops short of the limit.
      {"announced larger than the limit", HttpReply(200, large).cutAt(1000), tooLarge},
      {"larger once decompressed", HttpReply(200, bomb).encodedAs("gzip"), tooLarge},
      {"compressed and of ordinary size", HttpReply(200, gzipped(manifest(1000))).encodedAs("gzip"), ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Moved out because cases is not const and each reply is used once.
    serve("/updates/latest.json", std::move(c.reply));
    auto found = makeUpdater().check();
    if (c.error.empty()) {
      ASSERT_TRUE(found.ok()) << found.error();
      EXPECT_TRUE(found->has_value());
    } else {
      ASSERT_FALSE(found.ok());
      EXPECT_EQ(found.error(), c.error);
    }
  }
}

// minisign's legacy form signs the bytes themselves, which are checked in
// memory: a release above the limit is refused when it is offered, and a
// file above it when it is verified, before it is read whole.
TEST_F(UpdaterTest, ALegacySignatureIsAcceptedOnlyForSmallFiles) {
  const std::string name = "vexlo-desktop-1.0.108-linux-x86_64.tar.gz";
  // The archive holds random padding 4096 bytes beyond kMaxLegacySignedBytes, so it stays above
  // the limit after gzip, and check refuses it using the size published in the manifest.
  const fs::path archive = testing::makeArchive(m_dir / "release", name, "1.0.108", kMaxLegacySignedBytes + 4096);
  const std::string legacy = testing::sign(archive, *s_key, {comment(name, "1.0.108"), true});
  publish("1.0.108", archive, legacy);
  auto found = makeUpdater().check();
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(),
            "Update refused: the release is signed in minisign's legacy form, which is accepted only up "
            "to 1048576 bytes (this one has " +
                std::to_string(fs::file_size(archive)) + "); sign it in the default form");

  // verifyFile is called directly, so the limit is also shown to hold without the manifest's size.
  auto signature = parseSignature(legacy);
  ASSERT_TRUE(signature.ok());
  auto key = parsePublicKey(s_key->setting);
  ASSERT_TRUE(key.ok());
  auto verified = verifyFile(*signature, *key, archive);
  ASSERT_FALSE(verified.ok());
  EXPECT_EQ(verified.error(),
            "a legacy signature (the bytes, not their hash) is accepted only for files up to 1048576 bytes");
  // The same bytes signed in the default form verify as a stream.
  auto prehashed = parseSignature(testing::sign(archive, *s_key, {comment(name, "1.0.108")}));
  ASSERT_TRUE(prehashed.ok());
  EXPECT_TRUE(verifyFile(*prehashed, *key, archive).ok());
}

// Releases whose metadata checks out but whose download is wrong or fails.
TEST_F(UpdaterTest, DownloadsThatAreWrongOrFailAreNotInstalled) {
  const std::string name = "vexlo-desktop-1.0.108-linux-x86_64.tar.gz";
  struct Case {
    const char* what;
    std::function<HttpReply(std::string bytes)> reply;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"a tampered archive",
       [](std::string bytes) {
         // Flips the lowest bit of the middle byte; the length stays the same, so only the
         // signature can catch the change.
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
         return HttpReply(200, bytes);
       },
       "Update refused: the signature does not match the downloaded file"},
      {"the server cut off halfway",
       [](std::string bytes) {
         const std::size_t half = bytes.size() / 2;
         // The server stops after half the bytes; only the prefix of the error is checked because
         // the transport's wording follows it.
         return HttpReply(200, std::move(bytes)).cutAt(half);
       },
       "Failed to download the update: "},
      {"the archive is gone", [](const std::string&) { return HttpReply(404, "gone"); },
       "Failed to download the update: the update server answered 404 Not Found"},
      {"more bytes than published", [](std::string bytes) { return HttpReply(200, bytes + "extra"); },
       "Failed to download the update: the server sends"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case republishes a good release; serve then replaces only the archive, so the manifest
    // still carries the good signature and size.
    const fs::path archive = release("1.0.108");
    serve("/updates/" + name, c.reply(testing::readFile(archive)));
    Updater updater = makeUpdater();
    auto found = updater.check();
    ASSERT_TRUE(found.ok() && found->has_value()) << (found.ok() ? "no update" : found.error());
    auto downloaded = updater.download(**found, [](const Json&) {});
    ASSERT_FALSE(downloaded.ok());
    EXPECT_NE(downloaded.error().find(c.error), std::string::npos) << downloaded.error();
    expectOldProgramStarts();
  }
}

TEST_F(UpdaterTest, InstallVerifiesAgainAndNeverSwitchesToAnIncompleteVersion) {
  // Made before release, since check fetches the manifest when it is called.
  Updater updater = makeUpdater();
  release("1.0.108");
  auto found = updater.check();
  ASSERT_TRUE(found.ok() && found->has_value());
  auto downloaded = updater.download(**found, [](const Json&) {});
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();

  // Changed on disk between download and install.
  std::string bytes = testing::readFile(*downloaded);
  // Flips the last byte of the downloaded file on disk, which install must catch by verifying
  // again.
  bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
  testing::writeFile(*downloaded, bytes);
  auto installed = updater.install(**found, *downloaded);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "Update refused: the signature does not match the downloaded file");
  EXPECT_EQ(testing::programOutput(currentProgram(m_root)), kRunning);

  // Correctly signed, but not something that can be installed.
  struct Case {
    const char* what;
    std::string content;
    const char* error;
  };
  // Same name as a real release, so the signed comment matches the offered file name.
  const fs::path notTar = m_dir / "release" / "vexlo-desktop-1.0.108-linux-x86_64.tar.gz";
  const std::vector<Case> cases = {
      {"not an archive", "plain text", "Failed to install the update: could not unpack it: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::writeFile(notTar, c.content);
    publish("1.0.108", notTar, testing::sign(notTar, *s_key, {comment(notTar.filename().string(), "1.0.108")}));
    auto again = updater.check();
    ASSERT_TRUE(again.ok() && again->has_value());
    auto file = updater.download(**again, [](const Json&) {});
    ASSERT_TRUE(file.ok()) << file.error();
    auto result = updater.install(**again, *file);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
    EXPECT_EQ(testing::programOutput(currentProgram(m_root)), kRunning);
    // The temporary unpack folder must be gone after a failed install.
    EXPECT_FALSE(fs::exists(m_root / "versions" / ".unpack-1.0.108"));
  }

  // An archive without the program.
  const fs::path tree = m_dir / "empty-tree";
  // The top folder is right but holds no bin/vexlo.
  testing::writeFile(tree / "vexlo-desktop-1.0.108" / "README", "nothing to run");
  const fs::path empty = m_dir / "release" / "vexlo-desktop-1.0.108-linux-x86_64.tar.gz";
  testing::runTool("tar", {"-czf", empty.string(), "-C", tree.string(), "vexlo-desktop-1.0.108"});
  publish("1.0.108", empty, testing::sign(empty, *s_key, {comment(empty.filename().string(), "1.0.108")}));
  auto third = updater.check();
  ASSERT_TRUE(third.ok() && third->has_value());
  auto file = updater.download(**third, [](const Json&) {});
  ASSERT_TRUE(file.ok()) << file.error();
  auto result = updater.install(**third, *file);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Failed to install the update: the archive holds no program at bin/vexlo");
  expectOldProgramStarts();
}

TEST_F(UpdaterTest, ASystemWideInstallIsOfferedTheUpdateButLeavesItToThePackageManager) {
  release("1.0.108");
  // A system-wide install: check still offers the update, but download refuses before requesting
  // the archive, and restartProgram returns the path it was given.
  Updater updater = makeUpdater(InstallKind::System);
  auto found = updater.check();
  ASSERT_TRUE(found.ok() && found->has_value());
  EXPECT_EQ(describeUpdate(**found)["installKind"], "system");
  auto downloaded = updater.download(**found, [](const Json&) { ADD_FAILURE() << "no download"; });
  ASSERT_FALSE(downloaded.ok());
  EXPECT_NE(downloaded.error().find("installed with the system's package manager"), std::string::npos);
  // Only latest.json was requested: the refused download sent nothing to the server.
  EXPECT_EQ(m_server->requests().size(), 1U) << "only the manifest was fetched";
  EXPECT_EQ(updater.restartProgram("/usr/bin/vexlo"), "/usr/bin/vexlo");
}

// A full disk: the install folder on a small tmpfs (needs root).
TEST_F(UpdaterTest, AFullDiskFailsTheDownloadAndKeepsTheOldVersion) {
  // The test is skipped rather than failed when not run as root or when the mount does not
  // succeed.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const fs::path small = m_dir / "small";
  fs::create_directories(small);
  base::ProcessSpec mount;
  mount.program = "mount";
  mount.args = {"-t", "tmpfs", "-o", "size=200k", "tmpfs", small.string()};
  mount.stdinMode = base::Stdio::Null;
  mount.stderrMode = base::Stdio::Null;
  auto mounted = platform::systemProcessLauncher().start(mount);
  if (!mounted.ok() || !(*mounted)->wait()->success()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // The destructor unmounts on every way out of the test, including a failed ASSERT.
  struct Unmount {
    fs::path path;
    ~Unmount() { testing::runTool("umount", {path.string()}); }
  } unmount{small};

  m_root = small / "install";
  testing::makeInstall(m_root, kRunning);
  // 200k of space is less than the archive's default 300 KiB of padding, so writing the download
  // fails.
  release("1.0.108");  // 300 KiB of incompressible data
  Updater updater = makeUpdater();
  auto found = updater.check();
  ASSERT_TRUE(found.ok() && found->has_value());
  auto downloaded = updater.download(**found, [](const Json&) {});
  ASSERT_FALSE(downloaded.ok());
  EXPECT_NE(downloaded.error().find("No space left on device"), std::string::npos) << downloaded.error();
  expectOldProgramStarts();
}

// The facility as the page calls it: handles in, handles out.
TEST_F(UpdaterTest, ThePageChecksDownloadsAndInstallsThroughHandles) {
  release("1.0.108");
  Updater updater = makeUpdater();
  core::CommandTable table;
  shell::registerUpdaterCommands(table, updater);
  core::Dispatcher dispatcher(table);
  auto sink = std::make_shared<testing::RecordingSink>();
  // dispatcher.call completes asynchronously; waitIdle lets the call finish, and out is then read
  // under the same mutex the callback took. Each event sink request returns the shared
  // RecordingSink.
  auto call = [&](const std::string& name, const Json& args) {
    std::optional<core::CallOutcome> out;
    std::mutex mutex;
    dispatcher.call(
        name, args, [&sink](const std::string&, const Json&) -> core::EventSinkPtr { return sink; },
        [&](core::CallOutcome outcome) {
          std::lock_guard lock(mutex);
          out = std::move(outcome);
        });
    dispatcher.waitIdle();
    std::lock_guard lock(mutex);
    return *out;
  };

  auto check = call("updater_check", Json::object());
  ASSERT_TRUE(check.ok()) << check.error();
  ASSERT_TRUE(check->is_object());
  EXPECT_EQ((*check)["version"], "1.0.108");
  const Json rid = (*check)["rid"];

  // 999 was never returned by a check, so the download is refused.
  auto unknown = call("updater_download", {{"rid", 999}, {"onEvent", 1}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "No update with this handle: check for updates again");

  // The result is a handle to the downloaded bytes, passed to updater_install as bytesRid.
  auto bytes = call("updater_download", {{"rid", rid}, {"onEvent", 1}});
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(sink->events().back(), Json({{"event", "Finished"}}));
  EXPECT_EQ(testing::programOutput(currentProgram(m_root)), kRunning);
  auto installed = call("updater_install", {{"rid", rid}, {"bytesRid", *bytes}});
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(testing::programOutput(currentProgram(m_root)), "1.0.108");

  // After release the handle is gone, so a later call with it fails.
  ASSERT_TRUE(call("updater_release", {{"rid", rid}}).ok());
  EXPECT_FALSE(call("updater_download_and_install", {{"rid", rid}, {"onEvent", 1}}).ok()) << "released";
}

TEST(Version, ComparesNumberByNumber) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  for (const Case& c : std::vector<Case>{{"1.0.107", "1.0.108", -1},
                                         {"1.0.10", "1.0.9", 1},
                                         {"1.1", "1.1.0", 0},
                                         {"2", "1.99.99", 1},
                                         {"0.0.1", "0.0.0.9", 1}}) {
    auto a = Version::parse(c.a);
    auto b = Version::parse(c.b);
    ASSERT_TRUE(a.ok() && b.ok());
    const int order = *a < *b ? -1 : (*a == *b ? 0 : 1);
    EXPECT_EQ(order, c.order) << c.a << " vs " << c.b;
  }
  for (const char* bad : {"", "v1.0", "1..0", "1.0.", "1.0-beta", " 1.0", "1.2.3.4.5", "1234567890"}) {
    EXPECT_FALSE(Version::parse(bad).ok()) << bad;
  }
}

TEST(Manifest, ResolvesRelativeAddressesAndRefusesUnsafeFileNames) {
  const std::string manifestUrl = "https://example.test/updates/latest.json";
  // A minimal manifest with a single platform entry, so only url is varied.
  auto manifest = [](const std::string& url) {
    return Json{{"version", "1.0.108"}, {"platforms", {{kPlatform, {{"url", url}, {"signature", "s"}}}}}}.dump();
  };
  auto relative = parseManifest(manifest("a-1.0.108.tar.gz"), kPlatform, manifestUrl);
  ASSERT_TRUE(relative.ok()) << relative.error();
  EXPECT_EQ(relative->url, "https://example.test/updates/a-1.0.108.tar.gz");
  EXPECT_EQ(relative->fileName, "a-1.0.108.tar.gz");
  auto absolute = parseManifest(manifest("https://cdn.test/x/b.tar.gz?token=1"), kPlatform, manifestUrl);
  ASSERT_TRUE(absolute.ok());
  EXPECT_EQ(absolute->fileName, "b.tar.gz");
  // Refused: a file scheme, an absolute path, a url with no file name, dot-dot, a hidden name, an
  // encoded slash, and an ftp scheme.
  for (const char* bad : {"file:///etc/passwd", "/abs.tar.gz", "https://cdn.test/x/", "https://cdn.test/..",
                          "https://cdn.test/.hidden", "https://cdn.test/a%2F..%2Fb", "ftp://cdn.test/a.tar.gz"}) {
    EXPECT_FALSE(parseManifest(manifest(bad), kPlatform, manifestUrl).ok()) << bad;
  }
  auto sized = [&](std::uint64_t size) {
    return parseManifest(
        Json{{"version", "1"}, {"platforms", {{kPlatform, {{"url", "a.tgz"}, {"size", size}}}}}}.dump(), kPlatform,
        manifestUrl);
  };
  // A size of exactly kMaxArchiveBytes is kept; one byte more is refused, with both numbers shown
  // in the error.
  EXPECT_EQ(sized(kMaxArchiveBytes)->size, kMaxArchiveBytes);
  // An unsigned manifest cannot lift the download's limit.
  EXPECT_EQ(sized(kMaxArchiveBytes + 1).error(),
            "the release manifest's size 1073741825 is larger than 1073741824 bytes");
  // A negative size is refused.
  EXPECT_FALSE(
      parseManifest(R"({"version":"1","platforms":{"linux-x86_64":{"url":"a.tgz","size":-1}}})", kPlatform, manifestUrl)
          .ok());
}

TEST(Minisign, TrustedCommentFieldsAndKeySettings) {
  // Fields may be separated by tabs or spaces; a missing field, or a bare word with no colon such
  // as "hashed", gives an empty string.
  EXPECT_EQ(commentField("timestamp:1\tfile:a.tar.gz\tversion:1.2", "file"), "a.tar.gz");
  EXPECT_EQ(commentField("timestamp:1 file:a.tar.gz version:1.2", "version"), "1.2");
  EXPECT_EQ(commentField("profile:x\tfile:y", "file"), "y");
  EXPECT_EQ(commentField("timestamp:1\thashed", "file"), "");
  // The three texts refused are an empty text, text with characters outside base64, and a
  // well-formed base64 text that parsePublicKey still refuses.
  for (const char* bad : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldR"}) {
    EXPECT_FALSE(parsePublicKey(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace vexlo::updater
