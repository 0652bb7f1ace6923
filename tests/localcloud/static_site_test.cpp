/*
 * Tests StaticSite, which serves a folder under the /mobile prefix. Each test builds a temporary
 * folder holding a page, two assets, a hidden .env, and a symlink to a file outside the folder.
 * The tests check content types, nosniff, a policy only on HTML pages, and 404s for traversal,
 * hidden files, directories, the outside link and missing files. They also cover the bare-prefix
 * redirect, 405 for non-GET, nullopt for unrelated paths, /join/ invite redirects and the
 * init.json settings. Two helper functions, siteContentType and isOwnOrigin, are tested on their
 * own.
 */
#include "static_site.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vexlo::localcloud {
namespace {

namespace fs = std::filesystem;

// Returns the first header whose name matches exactly. An absent header comes back as an empty
// string, so the tests treat absent and empty alike.
std::string header(const HttpResponse& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return {};
}

class StaticSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID in the folder name keeps parallel test processes apart, and remove_all clears
    // anything a crashed earlier run left behind.
    m_dir = fs::temp_directory_path() / ("vexlo-site-" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "site" / "assets");
    write("site/index.html", "<!doctype html><title>m</title>");
    write("site/assets/app-1.js", "console.log(1)");
    write("site/assets/app-1.css", "body{}");
    write("site/.env", "SECRET=1");
    write("secret.txt", "outside");
    // This link lives inside the served folder but points at secret.txt outside it, so following
    // links would leak "outside".
    fs::create_symlink(m_dir / "secret.txt", m_dir / "site" / "link.txt");
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // The temporary stream writes and closes at the end of the statement, before any request reads
  // the file.
  void write(const std::string& rel, const std::string& text) { std::ofstream(m_dir / rel) << text; }

  // A request the site does not claim fails the test. A default response is returned so later
  // checks still run.
  HttpResponse get(const std::string& path, const std::string& method = "GET") {
    HttpRequest req;
    req.method = method;
    req.path = path;
    auto r = site().handle(req);
    EXPECT_TRUE(r.has_value()) << path;
    return r.value_or(HttpResponse{});
  }

  // A fresh StaticSite for each request, serving /mobile from site/ with init settings for project
  // "demo".
  StaticSite site() { return StaticSite("/mobile", m_dir / "site", siteInitJson("demo")); }

  fs::path m_dir;
};

TEST_F(StaticSiteTest, ServesFilesWithTypesNosniffAndAPolicyForPages) {
  struct Case {
    const char* path;
    const char* body;
    const char* type;
  };
  const Case cases[] = {
      {"/mobile/", "<!doctype html><title>m</title>", "text/html; charset=utf-8"},
      {"/mobile/index.html", "<!doctype html><title>m</title>", "text/html; charset=utf-8"},
      {"/mobile/assets/app-1.js", "console.log(1)", "text/javascript; charset=utf-8"},
      {"/mobile/assets/app-1.css", "body{}", "text/css; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const auto r = get(c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_EQ(header(r, "Content-Type"), c.type) << c.path;
    EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff") << c.path;
    // Only responses whose type starts with text/html must carry a policy that begins with
    // default-src 'none'.
    const bool page = std::string(c.type).rfind("text/html", 0) == 0;
    EXPECT_EQ(header(r, "Content-Security-Policy").find("default-src 'none'") == 0, page) << c.path;
  }
  EXPECT_NE(header(get("/mobile/"), "Content-Security-Policy").find("script-src 'self';"), std::string::npos);
}

TEST_F(StaticSiteTest, RefusesTraversalHiddenFilesListingsAndLinksOutOfTheFolder) {
  // Covers traversal with '/' and '\\', a "." segment, a hidden file, a directory with and without
  // a slash, an empty segment, the outside link and a missing file.
  for (const char* path : {"/mobile/../secret.txt", "/mobile/assets/../../secret.txt", "/mobile/./index.html",
                           "/mobile/.env", "/mobile/assets/", "/mobile/assets", "/mobile//index.html",
                           "/mobile/assets\\..\\..\\secret.txt", "/mobile/link.txt", "/mobile/missing.js"}) {
    const auto r = get(path);
    EXPECT_EQ(r.status, 404) << path;
    // Even a refusal must not echo the contents of secret.txt or .env.
    EXPECT_EQ(r.body.find("outside"), std::string::npos) << path;
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << path;
  }
}

TEST_F(StaticSiteTest, RedirectsTheBarePrefixOnlyAnswersGetAndLeavesOtherPathsAlone) {
  const auto bare = get("/mobile");
  EXPECT_EQ(bare.status, 301);
  EXPECT_EQ(header(bare, "Location"), "/mobile/");
  EXPECT_EQ(get("/mobile/index.html", "POST").status, 405);
  HttpRequest other;
  other.method = "GET";
  // Paths outside /mobile, including a lookalike prefix and storage or Firestore routes, get
  // nullopt so other handlers can answer them.
  for (const char* path : {"/", "/mobilex/index.html", "/v0/b/x/o", "/google.firestore.v1.Firestore/Listen/channel"}) {
    other.path = path;
    EXPECT_FALSE(site().handle(other).has_value()) << path;
  }
}

TEST_F(StaticSiteTest, LeadsAnInviteLinkToTheJoinScreenAndRefusesAnythingButACode) {
  const auto r = get("/join/AB23CD");
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(header(r, "Location"), "/mobile/#/join/AB23CD");
  // Whatever follows /join/ lands in a Location header: nothing but letters and digits may.
  for (const char* path : {"/join/", "/join/AB/CD", "/join/../index.html", "/join/AB%0d%0aX",
                           "/join/AB\r\nSet-Cookie:x", "/join/ABCDEFGHJKLMNPQRSTUVWXYZ23456789A"}) {
    // Covers an empty code, a slash, traversal, encoded and raw CR/LF, and an over-long code. Each
    // must give 404 with no Location header.
    const auto refused = get(path);
    EXPECT_EQ(refused.status, 404) << path;
    EXPECT_EQ(header(refused, "Location"), "") << path;
  }
  EXPECT_EQ(get("/join/AB23CD", "POST").status, 405);
}

TEST_F(StaticSiteTest, AnswersTheHostingInitSettingsForThisCloud) {
  // The body must carry this cloud's project ID and the localCloud flag.
  const auto r = get("/__/firebase/init.json");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find(R"("projectId":"demo")"), std::string::npos);
  EXPECT_NE(r.body.find(R"("localCloud":true)"), std::string::npos);
}

TEST(StaticSiteHelpers, ContentTypesAndOwnOrigins) {
  // The extension match ignores case. A name whose last segment has no known extension falls back
  // to octet-stream, even when a folder name looks like one.
  EXPECT_EQ(siteContentType("a/B.SVG"), "image/svg+xml");
  EXPECT_EQ(siteContentType("a.exe"), "application/octet-stream");
  EXPECT_EQ(siteContentType("dir.js/file"), "application/octet-stream");
  EXPECT_TRUE(isOwnOrigin("http://127.0.0.1:8080", 8080));
  EXPECT_TRUE(isOwnOrigin("http://localhost:8080", 8080));
  EXPECT_FALSE(isOwnOrigin("http://127.0.0.1:8081", 8080));
  EXPECT_FALSE(isOwnOrigin("https://127.0.0.1:8080", 8080));
  EXPECT_FALSE(isOwnOrigin("", 8080));
}

}  // namespace
}  // namespace vexlo::localcloud
