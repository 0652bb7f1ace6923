/*
 * Checks the pure functions behind a launch. parseShellOptions takes the shell's own flags out of
 * argv and leaves the rest for Qt. withEngineDefaults adds the engine's switches either to the Qt
 * arguments or to the flags variable. sandboxRefusal decides whether a launch as root is refused.
 * classifyOpenTarget, isLauncher and checkOpener vet what shell_open may pass to the desktop. Most
 * tests are case tables run in a loop that prints the failing case, so covering a new input means
 * adding one row.
 */
#include "shell/shell_options.h"

#include <gtest/gtest.h>

#include "shell/open_target.h"
#include "shell/usage.h"
#include "support/temp_dir.h"

namespace vexlo::shell {
namespace {

using Args = std::vector<std::string>;

TEST(ShellOptions, OurFlagsAreTakenOutTheRestGoesToQt) {
  // --devtools-port with its value and --no-auto-verify are removed. Everything else keeps its
  // order, including argv[0] and Qt's "-platform offscreen" pair.
  auto o = parseShellOptions({"vexlo", "-platform", "offscreen", "--devtools-port", "9222", "--no-auto-verify",
                              "--webEngineArgs", "--no-sandbox"});
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(o->devtoolsPort, std::uint16_t{9222});
  EXPECT_FALSE(o->autoVerify);
  EXPECT_EQ(o->qtArgs, (Args{"vexlo", "-platform", "offscreen", "--webEngineArgs", "--no-sandbox"}));

  auto defaults = parseShellOptions({"vexlo"});
  ASSERT_TRUE(defaults.ok());
  EXPECT_FALSE(defaults->devtoolsPort.has_value()) << "DevTools stay closed without the flag";
  EXPECT_TRUE(defaults->autoVerify);

  // The "=" form is accepted too, and 65535 is the largest port it takes.
  auto equalsForm = parseShellOptions({"vexlo", "--devtools-port=65535"});
  ASSERT_TRUE(equalsForm.ok());
  EXPECT_EQ(equalsForm->devtoolsPort, std::uint16_t{65535});
}

TEST(ShellOptions, HelpVersionVerboseAndQtsOwnOptions) {
  // -h, --version and --verbose are consumed, while --style fusion and -reverse are Qt's and pass
  // through. Nothing after --webEngineArgs is parsed, so --unknown-to-us is not an unknown option
  // and "x" is not a stray argument.
  auto o = parseShellOptions({"vexlo", "--verbose", "-h", "--version", "--style", "fusion", "-reverse",
                              "--webEngineArgs", "--unknown-to-us", "x"});
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_TRUE(o->help);
  EXPECT_TRUE(o->version);
  EXPECT_TRUE(o->verbose);
  EXPECT_EQ(o->qtArgs, (Args{"vexlo", "--style", "fusion", "-reverse", "--webEngineArgs", "--unknown-to-us", "x"}))
      << "everything after --webEngineArgs belongs to the engine";
  EXPECT_FALSE(parseShellOptions({"vexlo"})->verbose);
}

TEST(ShellOptions, EngineDefaultsGoWhereTheEngineReadsItsSwitches) {
  struct Case {
    Args qtArgs;
    std::optional<std::string> flags;
    Args wantArgs;
    std::optional<std::string> wantFlags;
    bool software = false;
  };
  // Each row gives the Qt arguments, the flags variable (nullopt if unset) and the software
  // switch. If the variable is unset, --no-unsandboxed-zygote is appended after a --webEngineArgs,
  // and that marker is added when missing. If the variable is set, even to "", the switch is
  // joined to it with a space and the arguments are left alone. For example, "--no-sandbox" with
  // software gives "--no-sandbox --no-unsandboxed-zygote --disable-gpu", while "" gives just
  // "--no-unsandboxed-zygote".
  const Case cases[] = {
      {{"vexlo"}, std::nullopt, {"vexlo", "--webEngineArgs", "--no-unsandboxed-zygote"}, std::nullopt},
      // The software scene graph turns the engine's GPU process off, wherever the switches go.
      {{"vexlo"},
       std::nullopt,
       {"vexlo", "--webEngineArgs", "--no-unsandboxed-zygote", "--disable-gpu"},
       std::nullopt,
       true},
      {{"vexlo"}, "--no-sandbox", {"vexlo"}, "--no-sandbox --no-unsandboxed-zygote --disable-gpu", true},
      // One --webEngineArgs: Qt hands everything after the first to the engine.
      {{"vexlo", "-platform", "offscreen", "--webEngineArgs", "--no-sandbox"},
       std::nullopt,
       {"vexlo", "-platform", "offscreen", "--webEngineArgs", "--no-sandbox", "--no-unsandboxed-zygote"},
       std::nullopt},
      // With the variable set the engine ignores --webEngineArgs (and says so): the switch joins the variable.
      {{"vexlo"}, "--no-sandbox", {"vexlo"}, "--no-sandbox --no-unsandboxed-zygote"},
      {{"vexlo", "--webEngineArgs", "--x"}, "", {"vexlo", "--webEngineArgs", "--x"}, "--no-unsandboxed-zygote"},
  };
  for (const auto& c : cases) {
    const auto got = withEngineDefaults(c.qtArgs, c.flags, c.software);
    EXPECT_EQ(got.qtArgs, c.wantArgs);
    EXPECT_EQ(got.chromiumFlags, c.wantFlags);
  }
}

TEST(ShellOptions, UnknownOptionsAndStrayArgumentsAreUsageErrors) {
  // Errors are compared as exact strings. --help=1 is unknown because --help takes no value, a
  // bare word is a stray argument, and -platform at the end has no value.
  const std::pair<Args, const char*> cases[] = {
      {{"vexlo", "--bogus"}, "unknown option '--bogus'"},
      {{"vexlo", "-x"}, "unknown option '-x'"},
      {{"vexlo", "--help=1"}, "unknown option '--help=1'"},
      {{"vexlo", "file.txt"}, "unexpected argument 'file.txt'"},
      {{"vexlo", "-platform"}, "option '-platform' needs a value"},
  };
  for (const auto& [argv, error] : cases) {
    auto o = parseShellOptions(argv);
    ASSERT_FALSE(o.ok()) << argv.back();
    EXPECT_EQ(o.error(), error);
  }
}

TEST(SandboxRefusal, OnlyRootWithoutAnOverrideIsRefused) {
  struct Case {
    const char* name;
    SandboxEnvironment env;
    bool refused;
  };
  // The fields are: root or not, the override variable, the engine flags variable, and argv. A
  // root launch is let through only by an override of exactly "1", or by --no-sandbox in the flags
  // or after --webEngineArgs. "0", "" and a plain --no-sandbox, which the engine never sees, still
  // lead to refusal.
  const Case cases[] = {
      {"normal user", {false, std::nullopt, std::nullopt, {"vexlo"}}, false},
      {"root", {true, std::nullopt, std::nullopt, {"vexlo"}}, true},
      {"root, override 1", {true, "1", std::nullopt, {"vexlo"}}, false},
      {"root, override 0", {true, "0", std::nullopt, {"vexlo"}}, true},
      {"root, override empty", {true, "", std::nullopt, {"vexlo"}}, true},
      {"root, chromium flag", {true, std::nullopt, "--foo --no-sandbox", {"vexlo"}}, false},
      {"root, engine argument",
       {true, std::nullopt, std::nullopt, {"vexlo", "--webEngineArgs", "--no-sandbox"}},
       false},
      {"root, plain --no-sandbox is ignored by the engine",
       {true, std::nullopt, std::nullopt, {"vexlo", "--no-sandbox"}},
       true},
  };
  for (const auto& c : cases) {
    const auto refusal = sandboxRefusal(c.env);
    EXPECT_EQ(refusal.has_value(), c.refused) << c.name;
    if (refusal) {
      // Every refusal message tells the user about the override.
      EXPECT_NE(refusal->find("QTWEBENGINE_DISABLE_SANDBOX=1"), std::string::npos);
    }
  }
}

TEST(ShellOptions, BadPortsAreRejected) {
  // Rejected: a missing value, 0, 65536, trailing junk, a sign, and an empty value after "=". Each
  // error has to name the option.
  for (const Args& argv : {Args{"vexlo", "--devtools-port"}, Args{"vexlo", "--devtools-port", "0"},
                           Args{"vexlo", "--devtools-port", "65536"}, Args{"vexlo", "--devtools-port", "92x"},
                           Args{"vexlo", "--devtools-port", "-1"}, Args{"vexlo", "--devtools-port="}}) {
    auto o = parseShellOptions(argv);
    EXPECT_FALSE(o.ok()) << argv.back();
    if (!o.ok()) {
      EXPECT_NE(o.error().find("--devtools-port"), std::string::npos);
    }
  }
}

TEST(OpenTarget, OnlyWebAddressesAndLocalFilesAreOpened) {
  using Kind = OpenTarget::Kind;
  struct Case {
    const char* target;
    Kind kind;
    const char* localPath;
  };
  // Schemes match in any case. A file URL is taken only with an empty or localhost host, and it is
  // percent-decoded with the fragment dropped, so %41%2e gives "A.". `value` always keeps the
  // input as given, and localPath stays empty for web addresses.
  const Case accepted[] = {
      {"https://example.com/a?b#c", Kind::WebUrl, ""},
      {"HTTP://example.com", Kind::WebUrl, ""},
      {"file:///tmp/a%20b.txt", Kind::FileUrl, "/tmp/a b.txt"},
      {"file://localhost/tmp/x.md#top", Kind::FileUrl, "/tmp/x.md"},
      {"FILE://LocalHost/tmp/%41%2e", Kind::FileUrl, "/tmp/A."},
      {"/home/u/project/notes.md", Kind::FilePath, "/home/u/project/notes.md"},
  };
  for (const auto& c : accepted) {
    auto t = classifyOpenTarget(c.target);
    ASSERT_TRUE(t.ok()) << c.target << ": " << t.error();
    EXPECT_EQ(t->kind, c.kind) << c.target;
    EXPECT_EQ(t->value, c.target);
    EXPECT_EQ(t->localPath, c.localPath) << c.target;
  }
  // Rejected: every other scheme, relative and "~" paths, an https URL with no host, a control
  // character, a named file host or a lookalike of localhost, an escape that decodes to NUL, and
  // escapes that are cut short or not hex.
  for (const char* target :
       {"", "javascript:alert(1)", "smb://host/share", "mailto:x@y", "ftp://h/f", "relative/path.txt",
        "vscode://file/x", "https://", "https://a\nb", "data:text/html,x", "~/notes", "file://server/share/x",
        "file://localhost.evil/x", "file:///tmp/a%00b", "file:///tmp/a%2", "file:///tmp/%zz", "file:"}) {
    EXPECT_FALSE(classifyOpenTarget(target).ok()) << target;
  }
}

TEST(OpenTarget, ProgramsAndLaunchersAreRecognisedAlsoBehindLinks) {
  namespace fs = std::filesystem;
  vexlo::testing::TempDir dir;
  const auto make = [&](const char* name, fs::perms mode) {
    vexlo::testing::writeFile(dir / name, "#!/bin/sh\necho hi\n");
    fs::permissions(dir / name, mode);
    return dir / name;
  };
  make("notes.txt", fs::perms::owner_read | fs::perms::owner_write);
  make("tool", fs::perms::owner_all);
  make("group-exec.sh", fs::perms::owner_read | fs::perms::group_exec);
  make("others-exec.pdf", fs::perms::owner_read | fs::perms::others_exec);
  make("evil.desktop", fs::perms::owner_read);
  make("Run.COMMAND", fs::perms::owner_read);
  make("setup.exe", fs::perms::owner_read);
  fs::create_directories(dir / "Mail.app" / "Contents");
  fs::create_directories(dir / "folder");
  fs::create_symlink(dir / "tool", dir / "innocent.txt");
  fs::create_symlink(dir / "evil.desktop", dir / "readme");
  fs::create_symlink(dir / "notes.txt", dir / "link-to-notes");

  // Any execute bit counts, whatever the extension. .desktop, .command in any case, .exe and a
  // .app directory (with or without a slash) count without one, even when the file is missing.
  // Links are judged by their target: innocent.txt points to an executable and readme to a
  // .desktop file.
  const std::pair<const char*, bool> cases[] = {
      {"notes.txt", false},   {"folder", false},       {"link-to-notes", false},  {"missing.pdf", false},
      {"tool", true},         {"group-exec.sh", true}, {"others-exec.pdf", true}, {"evil.desktop", true},
      {"Run.COMMAND", true},  {"setup.exe", true},     {"Mail.app", true},        {"Mail.app/", true},
      {"innocent.txt", true}, {"readme", true},        {"missing.desktop", true},
  };
  for (const auto& [name, launcher] : cases) {
    EXPECT_EQ(isLauncher((dir / name).string()), launcher) << name;
  }
}

TEST(OpenTarget, OnlyKnownOpenersByBareName) {
  // Only known programs named by bare name are accepted. Paths, arguments, shell separators, an
  // empty name and relative paths are refused.
  for (const char* program : {"firefox", "xdg-open", "open", "chromium"}) EXPECT_TRUE(checkOpener(program).ok());
  for (const char* program : {"/usr/bin/firefox", "sh", "bash -c", "firefox;rm", "", "../firefox"}) {
    EXPECT_FALSE(checkOpener(program).ok()) << program;
  }
}

}  // namespace
}  // namespace vexlo::shell
