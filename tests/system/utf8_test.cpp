/*
 * Checks the UTF-8 helpers on table cases: validity and repair must agree on each input, valid
 * text must come back unchanged, and trimming must strip Unicode white space only at the two ends.
 */
#include "system/utf8.h"

#include <gtest/gtest.h>

namespace vexlo::system {
namespace {

TEST(Utf8, ReplacesEachIllFormedSequenceAndKeepsValidText) {
  struct Case {
    std::string in;
    std::string out;
    bool valid;
  };
  // U+FFFD in UTF-8. The expected counts show how much one replacement covers: a truncated but
  // otherwise valid prefix such as E2 82 becomes one, while each byte of an overlong, surrogate or
  // above-range sequence becomes its own.
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain ascii", "plain ascii", true},
      {"\xED\x95\x9C\xEA\xB8\x80 \xE6\x97\xA5", "\xED\x95\x9C\xEA\xB8\x80 \xE6\x97\xA5", true},  // Korean, Japanese
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},                                            // 4-byte emoji
      {"a\xFF"
       "b",
       "a" + fffd + "b", false},                               // never-valid byte
      {"\xC0\xAF", fffd + fffd, false},                        // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd, false},             // surrogate
      {"\xE2\x82", fffd, false},                               // truncated at end
      {"\xE2\x82x", fffd + "x", false},                        // truncated mid-text
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, false},  // above U+10FFFF
  };
  // Each input is checked both ways so the validity flag and the repaired text cannot drift apart:
  // a valid input must be returned byte for byte.
  for (const auto& c : cases) {
    EXPECT_EQ(isValidUtf8(c.in), c.valid) << c.in;
    EXPECT_EQ(toValidUtf8(c.in), c.out) << c.in;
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
  // Empty input and input made only of white space both trim to the empty string, and inner spaces
  // of any kind are never touched.
  for (const auto& [in, out] : cases) EXPECT_EQ(trimWhitespace(in), out) << in;
}

}  // namespace
}  // namespace vexlo::system
