/*
 * Table tests of the text parsers behind clipboard reading. parsePathLines normalises a reader's
 * path lines, and pathsFromUriList and pathsFromGnomeCopiedFiles turn clipboard URI bodies into
 * local paths.
 */
#include <gtest/gtest.h>

#include "system/clipboard_paths.h"
#include "system/file_uri_list.h"

namespace vexlo::system {
namespace {

using Paths = std::vector<std::string>;

TEST(ParsePathLines, NormalisesTheReaderOutput) {
  // Blank lines and CRLF endings vanish and every trailing slash is stripped, so "/a//" gives
  // "/a".
  const std::pair<std::string, Paths> cases[] = {
      {"", {}},
      {"  \n\n ", {}},
      {"/Users/me/a.png\n/Users/me/b c.txt\n", {"/Users/me/a.png", "/Users/me/b c.txt"}},
      {"/Users/me/folder/\r\n/Users/me/x\r\n", {"/Users/me/folder", "/Users/me/x"}},  // folder loses its "/"
      {"/a//\n/\n\n/b", {"/a", "/b"}},                                                // "/" alone is dropped
      {"/bad\xFFname\n", {"/bad\xEF\xBF\xBDname"}},                                   // replaced, not dropped
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(parsePathLines(raw), expected) << raw;
}

TEST(FileUriList, KeepsOnlyLocalFilesAndDecodesEscapes) {
  // Only file URIs with an empty host or localhost are kept. The scheme matches in any case and
  // comment lines are skipped. A trailing slash survives here, unlike in parsePathLines.
  const std::pair<std::string, Paths> cases[] = {
      {"file:///home/me/a%20b.png\r\nfile:///home/me/dir/\r\n", {"/home/me/a b.png", "/home/me/dir/"}},
      {"# comment\nfile://localhost/etc/hosts\n", {"/etc/hosts"}},
      {"http://example.com/x\nfile://otherhost/share/x\nfile:///ok\n", {"/ok"}},
      {"FILE:///upper\n", {"/upper"}},
      {"file:///%E2%82%AC/%zz%4", {"/\xE2\x82\xAC/%zz%4"}},  // bad escapes stay as typed
      {"file:///a%0Ab\nfile:///c%00d\n", {}},                // would break the line format
      {"plain text, not a uri", {}},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(pathsFromUriList(body), expected) << body;
}

// The first line is taken as the operation word, so a single line yields no paths even when it is
// a file URI.
TEST(FileUriList, GnomeCopiedFilesSkipsTheOperationLine) {
  EXPECT_EQ(pathsFromGnomeCopiedFiles("copy\nfile:///home/me/a\nfile:///home/me/b"),
            (Paths{"/home/me/a", "/home/me/b"}));
  EXPECT_EQ(pathsFromGnomeCopiedFiles("cut\nfile:///x\n"), (Paths{"/x"}));
  EXPECT_EQ(pathsFromGnomeCopiedFiles("file:///only-one-line"), Paths{});
}

}  // namespace
}  // namespace vexlo::system
