/*
 * Checks the policy that buildContentSecurityPolicy produces for a hosted-project build, a
 * loopback cloud, a user's own https cloud and no cloud, and how insertCspMeta places it into a
 * page as a meta tag. Policies are taken apart as a browser would: directives on semicolons,
 * sources on whitespace. The fixed directives must read the same in every build, while connect-src
 * and img-src follow the cloud chosen.
 */
#include "shell/content_security_policy.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

namespace vexlo::shell {
namespace {

// directive -> its source list, as a browser would split the policy.
std::map<std::string, std::string> directives(const std::string& policy) {
  // Empty or all-space parts are skipped; the first word names the directive and the rest is its
  // list, so " img-src 'self' data:" maps img-src to "'self' data:". A directive given twice keeps
  // its last list.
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

// Positional fields; the tests below depend on the project id acme-1 and the bucket
// acme-1.firebasestorage.app.
FirebaseSettings firebaseProject() {
  return {"key", "acme-1.firebaseapp.com", "acme-1", "acme-1.firebasestorage.app", "123", "1:123:web:abc"};
}

// Splits on whitespace so exact entries and their order can be compared.
std::vector<std::string> sourcesOf(const std::string& list) {
  std::vector<std::string> out;
  std::istringstream in(list);
  std::string source;
  while (in >> source) out.push_back(source);
  return out;
}

TEST(ContentSecurityPolicy, FixedDirectivesInEveryBuild) {
  const std::pair<const char*, std::string> builds[] = {
      {"firebase", buildContentSecurityPolicy(firebaseProject(), std::nullopt)},
      {"local cloud", buildContentSecurityPolicy(std::nullopt, loopbackCloud(41234))},
      {"no cloud", buildContentSecurityPolicy(std::nullopt, std::nullopt)},
  };
  for (const auto& [name, policy] : builds) {
    const auto d = directives(policy);
    EXPECT_EQ(d.at("default-src"), "'self'") << name;
    EXPECT_EQ(d.at("script-src"), "'self'") << name;
    EXPECT_EQ(d.at("style-src"), "'self' 'unsafe-inline'") << name;
    EXPECT_EQ(d.at("font-src"), "'self' data:") << name;
    EXPECT_EQ(d.at("object-src"), "'none'") << name;
    EXPECT_EQ(d.at("base-uri"), "'none'") << name;
    EXPECT_EQ(d.at("form-action"), "'none'") << name;
    for (const auto& [directive, sources] : d) {
      EXPECT_EQ(sources.find("unsafe-eval"), std::string::npos) << name << " " << directive;
      // A '*' anywhere, even inside a longer source, fails the build it came from.
      EXPECT_EQ(sources.find('*'), std::string::npos) << name << " " << directive << ": no wildcard hosts";
    }
  }
}

TEST(ContentSecurityPolicy, FirebaseBuildReachesItsOwnProjectsServicesOnly) {
  const auto d = directives(buildContentSecurityPolicy(firebaseProject(), std::nullopt));
  // The realtime database host appears for both https and wss, and the storage entries are paths
  // limited to this project's bucket.
  const std::vector<std::string> connect = {"'self'",
                                            "https://firestore.googleapis.com",
                                            "https://identitytoolkit.googleapis.com",
                                            "https://securetoken.googleapis.com",
                                            "https://firebasestorage.googleapis.com/v0/b/acme-1.firebasestorage.app/",
                                            "https://storage.googleapis.com/acme-1.firebasestorage.app/",
                                            "https://acme-1.firebaseio.com",
                                            "wss://acme-1.firebaseio.com",
                                            "https://vexlo.web.app",
                                            "https://api.anthropic.com"};
  EXPECT_EQ(sourcesOf(d.at("connect-src")), connect);
  const std::vector<std::string> img = {"'self'",
                                        "blob:",
                                        "data:",
                                        "https://firebasestorage.googleapis.com/v0/b/acme-1.firebasestorage.app/",
                                        "https://storage.googleapis.com/acme-1.firebasestorage.app/",
                                        "https://www.google.com"};
  EXPECT_EQ(sourcesOf(d.at("img-src")), img);
  // No loopback origin appears in a build that uses the hosted project.
  EXPECT_EQ(d.at("connect-src").find("127.0.0.1"), std::string::npos);
}

// A project id with a semicolon could end connect-src and start a new script-src, and a bucket
// with ".." could climb out of its path. Both are left out entirely, while entries that do not
// depend on them stay.
TEST(ContentSecurityPolicy, NamesThatCouldBreakThePolicyAreLeftOut) {
  auto settings = firebaseProject();
  settings.projectId = "x; script-src *";
  settings.storageBucket = "b/../other";
  const auto d = directives(buildContentSecurityPolicy(settings, std::nullopt));
  EXPECT_EQ(d.at("script-src"), "'self'");
  EXPECT_EQ(d.at("connect-src").find("firebaseio"), std::string::npos);
  EXPECT_EQ(d.at("connect-src").find("/v0/b/"), std::string::npos);
  EXPECT_NE(d.at("connect-src").find("https://firestore.googleapis.com"), std::string::npos);
}

TEST(ContentSecurityPolicy, LocalCloudBuildReachesOnlyItsLoopbackPort) {
  const auto d = directives(buildContentSecurityPolicy(std::nullopt, loopbackCloud(41234)));
  EXPECT_EQ(d.at("connect-src"), "'self' http://127.0.0.1:41234");
  EXPECT_EQ(d.at("img-src"), "'self' blob: data: http://127.0.0.1:41234");
  const auto none = directives(buildContentSecurityPolicy(std::nullopt, std::nullopt));
  EXPECT_EQ(none.at("connect-src"), "'self'");
  // A cloud of the user's own: its https origin, nothing else of the network.
  const auto own = directives(buildContentSecurityPolicy(std::nullopt, parseCloudUrl("https://10.1.2.3:9443").value()));
  EXPECT_EQ(own.at("connect-src"), "'self' https://10.1.2.3:9443");
}

TEST(CspMeta, GoesFirstIntoTheDocumentHead) {
  // Single quotes in the policy become &#39; inside the attribute.
  const std::string tag = R"(<meta http-equiv="Content-Security-Policy" content="script-src &#39;self&#39;">)";
  struct Case {
    const char* name;
    std::string html;
    std::string expected;
  };
  // The tag goes right after the opening head tag, matched case-insensitively and with attributes;
  // without a head it goes after the html tag, else after the doctype, else at the very start.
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
  // Quotes, angle brackets, ampersands and apostrophes are all escaped so the policy cannot end
  // the attribute or the tag.
  const std::string out = insertCspMeta("<head>", R"(a "b" <c> &d 'e')");
  EXPECT_NE(out.find(R"(content="a &quot;b&quot; &lt;c&gt; &amp;d &#39;e&#39;")"), std::string::npos) << out;
}

}  // namespace
}  // namespace vexlo::shell
