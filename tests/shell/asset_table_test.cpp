// The fixture folder is compiled by the real embedding tool into this test,
// so these tests cover the build step and the lookup together.
#include "shell/asset_table.h"

#include <gtest/gtest.h>

namespace vexlo::shell {
namespace {

// Each path must load with the type its extension gives and a body starting with the shown text;
// "/" serves the same page as "/index.html".
TEST(AssetTable, ServesEmbeddedFilesDecompressedWithTheirTypes) {
  const AssetTable table(embeddedAssets());
  struct Case {
    const char* urlPath;
    const char* mimeType;
    const char* bodyStart;
  };
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", "<!DOCTYPE html>"},
      {"/index.html", "text/html; charset=utf-8", "<!DOCTYPE html>"},
      {"/assets/app-1a2b3c.js", "text/javascript; charset=utf-8", "export const answer = 42;"},
      {"/assets/app-1a2b3c.css", "text/css; charset=utf-8", "body{color:red}"},
  };
  for (const auto& c : cases) {
    auto asset = table.load(c.urlPath);
    ASSERT_TRUE(asset.ok()) << c.urlPath << ": " << asset.error();
    EXPECT_EQ(asset->mimeType, c.mimeType) << c.urlPath;
    // rfind(text, 0) == 0 means the body starts with the expected text.
    EXPECT_EQ(asset->body.rfind(c.bodyStart, 0), 0U) << c.urlPath << ": " << asset->body;
  }
  // Bytes survive unchanged (the fixture holds UTF-8 text).
  EXPECT_NE(table.load("/index.html")->body.find("h\xC3\xA9llo"), std::string::npos);
}

TEST(AssetTable, UnknownAndNearMissPathsAreNotFound) {
  const AssetTable table(embeddedAssets());
  // Lookup is exact: a folder with a trailing slash, a "..", a missing leading slash, another
  // letter case and an extra suffix all miss.
  for (const char* path :
       {"/missing.js", "/assets/", "/assets/../index.html", "index.html", "/INDEX.HTML", "/assets/app-1a2b3c.js.map"}) {
    auto asset = table.load(path);
    ASSERT_FALSE(asset.ok()) << path;
    // Every miss reports an error that starts with "Not found".
    EXPECT_EQ(asset.error().rfind("Not found", 0), 0U) << asset.error();
  }
}

TEST(AssetTable, CorruptBlobIsAnErrorNotACrash) {
  static const unsigned char kGarbage[] = {0xff, 0x00, 0x13, 0x37, 0x42};
  // One entry whose bytes cannot be decompressed; loading "/" reaches it through the index name
  // and must return an error naming that asset.
  const EmbeddedAsset broken[] = {{"/index.html", kGarbage, sizeof(kGarbage)}};
  auto asset = AssetTable(broken).load("/");
  ASSERT_FALSE(asset.ok());
  EXPECT_NE(asset.error().find("Broken asset /index.html"), std::string::npos) << asset.error();
}

TEST(MimeType, ByExtensionCaselessAndSafeDefault) {
  // Extensions match without regard to case; no extension, a dot only in a folder name, and an
  // unlisted extension all fall back to application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/a.HTML", "text/html; charset=utf-8"},
      {"/x/y.mjs", "text/javascript; charset=utf-8"},
      {"/logo.svg", "image/svg+xml"},
      {"/f.woff2", "font/woff2"},
      {"/noext", "application/octet-stream"},
      {"/dir.d/noext", "application/octet-stream"},
      {"/evil.exe", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mimeTypeForPath(path), type) << path;
  EXPECT_TRUE(isHtmlMimeType(mimeTypeForPath("/index.html")));
  EXPECT_FALSE(isHtmlMimeType(mimeTypeForPath("/index.js")));
}

}  // namespace
}  // namespace vexlo::shell
