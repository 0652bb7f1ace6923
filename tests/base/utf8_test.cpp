/*
 * Checks the UTF-8 helpers. isValidUtf8 and the lossy toValidUtf8 are driven by one table of
 * well-formed and malformed byte sequences. trimWhitespace strips Unicode white space from the
 * ends of a string only.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vexlo::base {
namespace {

// One table for both readings of the same bytes: the check says whether the
// text is valid, the lossy decoder keeps valid text as it is and replaces
// each maximal invalid subpart with one U+FFFD.
TEST(Utf8, ChecksAndRepairsEveryMalformedForm) {
  // U+FFFD, the replacement character, encoded as three UTF-8 bytes.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // A truncated sequence yields one replacement for the whole cut piece: "\xE2\x82" becomes a
  // single U+FFFD. A sequence that can never be valid (overlong, surrogate, above U+10FFFF) yields
  // one replacement per byte. The "after the fast path" rows put eight ASCII bytes first so the
  // hard part follows that stride.
  const Case cases[] = {
      {"empty", "", ""},
      {"ascii past the eight-byte fast path", "plain ascii that is longer than eight bytes",
       "plain ascii that is longer than eight bytes"},
      {"Korean and Japanese", "h\xC3\xA9llo \xED\x95\x9C\xEA\xB8\x80 \xE6\x97\xA5",
       "h\xC3\xA9llo \xED\x95\x9C\xEA\xB8\x80 \xE6\x97\xA5"},
      {"four-byte emoji after the fast path", "abcdefgh\xF0\x9F\x98\x80", "abcdefgh\xF0\x9F\x98\x80"},
      {"U+10FFFF, the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"a replacement character that was there already", fffd, fffd},
      {"never-valid byte",
       "a\xFF"
       "b",
       "a" + fffd + "b"},
      {"lone continuation byte", "\x80", fffd},
      {"lead byte followed by ascii", "\xE2\x28\xA1", fffd + "(" + fffd},
      {"overlong two-byte '/'", "\xC0\xAF", fffd + fffd},
      {"overlong three-byte", "\xE0\x80\xAF", fffd + fffd + fffd},
      {"overlong four-byte", "\xF0\x80\x80\x80", fffd + fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"two-byte cut at the end", "\xC3", fffd},
      {"three-byte cut at the end", "\xE2\x82", fffd},
      {"four-byte cut at the end", "\xF0\x9F\x98", fffd},
      {"cut at the end after the fast path", "abcdefgh\xE2\x82", "abcdefgh" + fffd},
      {"cut in the middle", "\xE2\x82x", fffd + "x"},
  };
  for (const auto& c : cases) {
    // Text is valid exactly when repair leaves it unchanged, so the same row checks both
    // functions.
    EXPECT_EQ(isValidUtf8(c.in), c.in == c.out) << c.name;
    EXPECT_EQ(toValidUtf8(c.in), c.out) << c.name;
    // Whatever the input, the repaired text must itself pass the check.
    EXPECT_TRUE(isValidUtf8(toValidUtf8(c.in))) << c.name;
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"  abc\n", "abc"},
      {"\t\r\n", ""},
      {"\xC2\xA0id\xE3\x80\x80", "id"},  // no-break space, ideographic space
      {"a b\xE2\x80\x83"
       "c",
       "a b\xE2\x80\x83"
       "c"},  // inner em space kept
      {"", ""},
  };
  // Non-ASCII spaces at either end are removed, an all-space string becomes empty, and inner white
  // space such as the em space stays.
  for (const auto& [in, out] : cases) EXPECT_EQ(trimWhitespace(in), out) << in;
}

}  // namespace
}  // namespace vexlo::base
