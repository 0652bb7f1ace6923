#include "shell/content_security_policy.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace vexlo::shell {
namespace {

// directive -> its source list, as a browser would split the policy.
std::map<std::string, std::string> directives(const std::string& policy) {
  std::map<std::string, std::string> out;
  std::istringstream in(policy);
  std::string part;
  while (std::getline(in, part, ';')) {
    const auto start = part.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    part = part.substr(start);
    const auto space = part.find(' ');
    out[part.substr(0, space)] = space == std::string::npos ? "" : part.substr(space + 1);
  }
  return out;
}

TEST(ContentSecurityPolicy, ScriptsOnlyFromOwnOriginAndNoEval) {
  const auto d = directives(buildContentSecurityPolicy(std::nullopt));
  EXPECT_EQ(d.at("default-src"), "'self'");
  EXPECT_EQ(d.at("script-src"), "'self'");
  EXPECT_EQ(d.at("style-src"), "'self' 'unsafe-inline'");
  EXPECT_EQ(d.at("font-src"), "'self' data:");
  for (const auto& [name, sources] : d) {
    EXPECT_EQ(sources.find("unsafe-eval"), std::string::npos) << name;
    EXPECT_EQ(sources.find("127.0.0.1"), std::string::npos) << name;
  }
}

TEST(ContentSecurityPolicy, CloudHostsAllowedForDataAndImages) {
  const auto d = directives(buildContentSecurityPolicy(std::nullopt));
  for (const char* host :
       {"https://*.googleapis.com", "https://firestore.googleapis.com", "https://identitytoolkit.googleapis.com",
        "https://securetoken.googleapis.com", "wss://*.firebaseio.com", "https://api.anthropic.com"}) {
    EXPECT_NE(d.at("connect-src").find(host), std::string::npos) << host;
  }
  for (const char* source : {"blob:", "data:", "https://*.googleapis.com", "https://www.google.com"}) {
    EXPECT_NE(d.at("img-src").find(source), std::string::npos) << source;
  }
}

TEST(ContentSecurityPolicy, LocalCloudPortAddedToConnectAndImagesOnly) {
  const auto d = directives(buildContentSecurityPolicy(std::uint16_t{41234}));
  EXPECT_NE(d.at("connect-src").find("http://127.0.0.1:41234"), std::string::npos);
  EXPECT_NE(d.at("img-src").find("http://127.0.0.1:41234"), std::string::npos);
  EXPECT_EQ(d.at("script-src"), "'self'");
  EXPECT_EQ(d.at("default-src"), "'self'");
}

TEST(CspMeta, GoesFirstIntoTheDocumentHead) {
  const std::string tag = R"(<meta http-equiv="Content-Security-Policy" content="script-src 'self'">)";
  struct Case {
    const char* name;
    std::string html;
    std::string expected;
  };
  const Case cases[] = {
      {"plain head", "<html><head><script src=a.js></script></head></html>",
       "<html><head>" + tag + "<script src=a.js></script></head></html>"},
      {"head with attributes, upper case", "<!DOCTYPE html><HTML><HEAD lang=en><title>x</title>",
       "<!DOCTYPE html><HTML><HEAD lang=en>" + tag + "<title>x</title>"},
      {"a <header> is not the head", "<html><body><header>h</header></body>",
       "<html>" + tag + "<body><header>h</header></body>"},
      {"no head: after the doctype, never before it", "<!doctype html><script>x()</script>",
       "<!doctype html>" + tag + "<script>x()</script>"},
      {"bare fragment", "<p>hi</p>", tag + "<p>hi</p>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(insertCspMeta(c.html, "script-src 'self'"), c.expected) << c.name;
  }
}

TEST(CspMeta, PolicyTextIsAttributeEscaped) {
  const std::string out = insertCspMeta("<head>", R"(a "b" <c> &d)");
  EXPECT_NE(out.find(R"(content="a &quot;b&quot; &lt;c&gt; &amp;d")"), std::string::npos) << out;
}

}  // namespace
}  // namespace vexlo::shell
