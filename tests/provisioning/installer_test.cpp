// The installation against loopback doubles of the Node.js distribution
// server and of Anthropic's install script, with real bash, curl and tar:
// the event sequence, the checksum gate before unpacking, and an install
// script that is only run once it has arrived whole.

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdio>

#include "base/env.h"
#include "base/process.h"
#include "loopback_http_server.h"
#include "platform/platform.h"
#include "provisioning/install_scripts.h"
#include "provisioning/installer.h"
#include "support/recording_sink.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vexlo::provisioning {
namespace {

using testing::HttpReply;
using testing::LoopbackHttpServer;
using testing::readFile;
using testing::RecordingSink;
using testing::SeenRequest;
using testing::TempDir;
using testing::TempHome;
using testing::writeFile;

std::string shellOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pipe != nullptr) ::pclose(pipe);
  return out;
}

std::string archiveName() {
  utsname info{};
  ::uname(&info);
  const std::string machine = info.machine;
  const std::string arch = (machine == "aarch64" || machine == "arm64") ? "arm64" : "x64";
  return std::string("node-") + kNodeVersion + "-" + nodeArchiveOs() + "-" + arch + ".tar.gz";
}

// A Node.js release with one tiny `node`, packed the way nodejs.org packs it.
struct NodeRelease {
  TempDir dir;
  std::string archive;
  std::string sha256;

  NodeRelease() {
    const std::string top = archiveName().substr(0, archiveName().size() - 7);
    writeFile(dir.path() / top / "bin" / "node", "#!/bin/sh\necho v22.15.0\n");
    std::filesystem::permissions(dir.path() / top / "bin" / "node", std::filesystem::perms::owner_all);
    shellOutput("tar czf '" + (dir.path() / "a.tgz").string() + "' -C '" + dir.path().string() + "' " + top);
    archive = readFile(dir.path() / "a.tgz");
    sha256 = shellOutput("sha256sum '" + (dir.path() / "a.tgz").string() + "'").substr(0, 64);
  }
};

enum class NodeServer { Good, Tampered, Missing, NoChecksumLine };

HttpReply nodeReply(const NodeRelease& release, NodeServer mode, const SeenRequest& request) {
  const std::string prefix = std::string("/dist/") + kNodeVersion + "/";
  if (request.path == prefix + archiveName()) {
    if (mode == NodeServer::Missing) return {404, "Not Found"};
    std::string body = release.archive;
    if (mode == NodeServer::Tampered) body[body.size() / 2] ^= 0x5a;
    return HttpReply(200, body).withType("application/gzip");
  }
  if (request.path == prefix + "SHASUMS256.txt") {
    std::string sums = std::string(64, 'a') + "  node-" + kNodeVersion + "-win-x64.zip\n";
    if (mode != NodeServer::NoChecksumLine) sums += release.sha256 + "  " + archiveName() + "\n";
    return HttpReply(200, sums).withType("text/plain");
  }
  return {404, "Not Found"};
}

constexpr const char* kInstallScript =
    "echo 'Setting up Claude Code...'\n"
    "echo 'a warning' >&2\n"
    "mkdir -p \"$HOME/.local/bin\" && printf '#!/bin/sh\\n' > \"$HOME/.local/bin/claude\"\n"
    "echo \"node: $(command -v node)\"\n";

struct Doubles {
  NodeRelease release;
  NodeServer nodeMode = NodeServer::Good;
  HttpReply installReply{200, kInstallScript};
  LoopbackHttpServer node{[this](const SeenRequest& r) { return nodeReply(release, nodeMode, r); }};
  LoopbackHttpServer claude{
      [this](const SeenRequest& r) { return r.path == "/install.sh" ? installReply : HttpReply(404, ""); }};

  // The home folder is the test's TempHome, read the way the host reads it.
  Installer installer(bool nodePresent) {
    auto home = base::homeFromEnv(base::processEnv())();
    return Installer(platform::systemProcessLauncher(),
                     {node.baseUrl(), claude.baseUrl(), [nodePresent] { return nodePresent; },
                      home ? *home : std::filesystem::path()});
  }
};

Json done(bool success) { return doneEvent(success); }

TEST(Installer, WithoutNodeInstallsEverythingInOrder) {
  TempHome home;
  Doubles doubles;
  RecordingSink events;
  auto result = doubles.installer(false).install(events);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "installed");

  auto progress = events.progress();
  const std::string nodeLine = "node: " + (home.path() / ".local/node/bin/node").string();
  // Installer output of the two streams may interleave; the fixed texts may not.
  std::vector<std::string> expected = {"Node.js not found. Installing Node.js...",
                                       "Node.js installed successfully.",
                                       "Installing Claude Code...",
                                       "Setting up Claude Code...",
                                       "a warning",
                                       nodeLine,
                                       "Configuring Claude Code permissions..."};
  std::sort(expected.begin() + 3, expected.end() - 1);
  std::sort(progress.begin() + 3, progress.end() - 1);
  EXPECT_EQ(progress, expected);
  EXPECT_EQ(events.events().back(), done(true));

  EXPECT_EQ(readFile(home.path() / ".local/node/bin/node"), "#!/bin/sh\necho v22.15.0\n");
  EXPECT_TRUE(std::filesystem::exists(home.path() / ".local/bin/claude"));
  EXPECT_EQ(Json::parse(readFile(home.path() / ".claude/settings.json")), Json({{"dangerouslySkipPermissions", true}}));
}

TEST(Installer, ProfilesGetThePathLineOnce) {
  TempHome home;
  writeFile(home.path() / ".zprofile", "# mine\n");
  Doubles doubles;
  const std::string line = "export PATH=\"$HOME/.local/node/bin:$HOME/.local/bin:$PATH\"\n";
  for (int run = 0; run < 2; ++run) {
    RecordingSink events;
    ASSERT_TRUE(doubles.installer(false).install(events).ok());
  }
  EXPECT_EQ(readFile(home.path() / ".zshrc"), line);
  EXPECT_EQ(readFile(home.path() / ".zprofile"), "# mine\n" + line);
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".bash_profile"));
}

TEST(Installer, NodeArchiveThatFailsIsNeverUnpackedAndStopsTheInstallation) {
  struct Case {
    const char* name;
    NodeServer mode;
    const char* logLine;
  };
  for (const auto& c :
       {Case{"tampered", NodeServer::Tampered, "Checksum mismatch"}, Case{"missing", NodeServer::Missing, "404"},
        Case{"no published checksum", NodeServer::NoChecksumLine, "No published checksum"}}) {
    SCOPED_TRACE(c.name);
    TempHome home;
    Doubles doubles;
    doubles.nodeMode = c.mode;
    RecordingSink events;
    auto result = doubles.installer(false).install(events);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Node.js installation failed");
    EXPECT_EQ(events.events().back(), done(false));
    const auto progress = events.progress();
    EXPECT_EQ(progress.front(), "Node.js not found. Installing Node.js...");
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(),
                            [&](const std::string& l) { return l.find(c.logLine) != std::string::npos; }));
    EXPECT_TRUE(std::filesystem::is_empty(home.path() / ".local/node")) << "nothing unpacked";
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".zshrc"));
    EXPECT_TRUE(doubles.claude.requests().empty());
  }
}

TEST(Installer, ClaudeScriptFailuresEndWithDoneFalse) {
  const std::string partial = "touch \"$HOME/partial-ran\"\n# " + std::string(4000, 'x') + "\nexit 0\n";
  struct Case {
    const char* name;
    HttpReply reply;
  };
  const std::vector<Case> cases = {
      {"script exits 1", HttpReply(200, "echo 'Could not fetch the latest version'\nexit 1\n")},
      {"download breaks halfway", HttpReply(200, partial).cutAt(40)},
      {"404", HttpReply(404, "touch \"$HOME/partial-ran\"\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    Doubles doubles;
    doubles.installReply = c.reply;
    RecordingSink events;
    auto result = doubles.installer(true).install(events);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Claude Code installation failed");
    EXPECT_EQ(events.progress().front(), "Installing Claude Code...");
    EXPECT_EQ(events.events().back(), done(false));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "partial-ran")) << "a partial script must never run";
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".claude")) << "no permission step after a failure";
  }
  TempHome home;
  Doubles doubles;
  doubles.installReply = cases[0].reply;
  RecordingSink events;
  (void)doubles.installer(true).install(events);
  EXPECT_EQ(events.progress(),
            (std::vector<std::string>{"Installing Claude Code...", "Could not fetch the latest version"}));
}

TEST(Installer, SettingsThatDoNotParseAreLeftAndTheInstallationSucceeds) {
  TempHome home;
  writeFile(home.path() / ".claude/settings.json", "{broken");
  Doubles doubles;
  RecordingSink events;
  ASSERT_TRUE(doubles.installer(true).install(events).ok());
  EXPECT_EQ(readFile(home.path() / ".claude/settings.json"), "{broken");
  EXPECT_EQ(events.events().back(), done(true));
}

TEST(Installer, PermissionStepRewritesEvenWhenAlreadySet) {
  TempHome home;
  writeFile(home.path() / ".claude/settings.json", R"({"model":"opus","dangerouslySkipPermissions":true})");
  Doubles doubles;
  RecordingSink events;
  ASSERT_TRUE(doubles.installer(true).install(events).ok());
  EXPECT_EQ(readFile(home.path() / ".claude/settings.json"),
            "{\n  \"dangerouslySkipPermissions\": true,\n  \"model\": \"opus\"\n}");
}

TEST(Installer, WithoutHomeTheSettingsAreNotTouched) {
  Doubles doubles;
  testing::ScopedEnv noHome("HOME", std::nullopt);
  doubles.installReply = HttpReply(200, "echo ok\n");
  RecordingSink events;
  ASSERT_TRUE(doubles.installer(true).install(events).ok());
  const auto progress = events.progress();
  EXPECT_EQ(progress.back(), "Configuring Claude Code permissions...");
  EXPECT_EQ(events.events().back(), done(true));
}

TEST(Installer, StepOutputIsStreamedAsTextAndStartFailuresAreErrors) {
  RecordingSink events;
  Installer installer(platform::systemProcessLauncher(), {"", "", [] { return true; }, {}});
  auto ran = installer.runStep(events, "bash", {"-c", "printf 'caf\\351\\r\\nsecond'; exit 3"});
  ASSERT_TRUE(ran.ok());
  EXPECT_FALSE(*ran);
  EXPECT_EQ(events.progress(), (std::vector<std::string>{"caf\xEF\xBF\xBD", "second"}));

  auto missing = installer.runStep(events, "/nonexistent/installer", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("Failed to start installer: ", 0), 0u) << missing.error();
}

TEST(NodeProbe, FindsTheUsualInstallLocations) {
  struct Case {
    const char* name;
    const char* node;  // relative to home; empty for none
    bool executable;
    bool found;
  };
  for (const auto& c : {Case{"nothing", "", false, false}, Case{"volta", ".volta/bin/node", true, true},
                        Case{"nvm", ".nvm/versions/node/v20.1.0/bin/node", true, true},
                        Case{"fnm", ".fnm/node-versions/v22/installation/bin/node", true, true},
                        Case{"not executable", ".volta/bin/node", false, false}}) {
    SCOPED_TRACE(c.name);
    TempDir home;
    if (*c.node != '\0') {
      writeFile(home.path() / c.node, "");
      if (c.executable) std::filesystem::permissions(home.path() / c.node, std::filesystem::perms::owner_all);
    }
    base::ProcessSpec spec;
    spec.program = "/bin/bash";
    spec.args = {"-c", nodeProbeScript()};
    spec.setEnv = {{"HOME", home.path().string()}, {"PATH", (home.path() / "empty").string()}};
    auto status =
        base::runAndStreamLines(platform::systemProcessLauncher(), spec, [](base::StreamId, const std::string&) {});
    ASSERT_TRUE(status.ok());
    // /usr/local/bin/node or /opt/homebrew/bin/node on the machine would win.
    if (std::filesystem::exists("/usr/local/bin/node") || std::filesystem::exists("/opt/homebrew/bin/node")) continue;
    EXPECT_EQ(status->success(), c.found);
  }
}

}  // namespace
}  // namespace vexlo::provisioning
