#include "shell/shell_options.h"

#include <gtest/gtest.h>

#include "shell/open_target.h"

namespace vexlo::shell {
namespace {

using Args = std::vector<std::string>;

TEST(ShellOptions, OurFlagsAreTakenOutTheRestGoesToQt) {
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

  auto equalsForm = parseShellOptions({"vexlo", "--devtools-port=65535"});
  ASSERT_TRUE(equalsForm.ok());
  EXPECT_EQ(equalsForm->devtoolsPort, std::uint16_t{65535});
}

TEST(ShellOptions, BadPortsAreRejected) {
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

TEST(OpenTarget, OnlyWebAddressesAndFilesAreOpened) {
  using Kind = OpenTarget::Kind;
  const std::pair<const char*, Kind> accepted[] = {
      {"https://example.com/a?b#c", Kind::WebUrl},
      {"HTTP://example.com", Kind::WebUrl},
      {"file:///tmp/a%20b.txt", Kind::FileUrl},
      {"/home/u/project/notes.md", Kind::FilePath},
  };
  for (const auto& [target, kind] : accepted) {
    auto t = classifyOpenTarget(target);
    ASSERT_TRUE(t.ok()) << target << ": " << t.error();
    EXPECT_EQ(t->kind, kind) << target;
    EXPECT_EQ(t->value, target);
  }
  for (const char* target :
       {"", "javascript:alert(1)", "smb://host/share", "mailto:x@y", "ftp://h/f", "relative/path.txt",
        "vscode://file/x", "https://", "https://a\nb", "data:text/html,x", "~/notes"}) {
    EXPECT_FALSE(classifyOpenTarget(target).ok()) << target;
  }
}

TEST(OpenTarget, OnlyKnownOpenersByBareName) {
  for (const char* program : {"firefox", "xdg-open", "open", "chromium"}) EXPECT_TRUE(checkOpener(program).ok());
  for (const char* program : {"/usr/bin/firefox", "sh", "bash -c", "firefox;rm", "", "../firefox"}) {
    EXPECT_FALSE(checkOpener(program).ok()) << program;
  }
}

}  // namespace
}  // namespace vexlo::shell
