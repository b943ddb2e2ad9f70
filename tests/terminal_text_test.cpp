/*
 * Checks that text bound for a terminal keeps its printable characters and valid UTF-8, while
 * control characters and malformed bytes turn into visible escapes.
 */
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

namespace orvex::cli {
namespace {

TEST(TerminalText, ControlCharactersAndBrokenUtf8AreEscaped) {
  // The NUL case passes its length, since a plain literal would end at the NUL. The C1 literal is
  // split so that "31" is not read as more hex digits of \x9b.
  const std::pair<std::string, std::string> cases[] = {
      {"lake.jpg", "lake.jpg"},
      {"caf\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5 \xf0\x9f\x93\xb7.jpg", "caf\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5 \xf0\x9f\x93\xb7.jpg"},
      {"back\\slash", "back\\slash"},
      {"a\x1b]0;title\x07z", "a\\x1b]0;title\\x07z"},
      {"line\nbreak\r\ttab", "line\\nbreak\\r\\ttab"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b" "31m", "c1 \\u009b31m"},
      {"latin1 \xe9t\xe9", "latin1 \\xe9t\\xe9"},
      {"lone \x9b", "lone \\x9b"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"cut \xe6\x97", "cut \\xe6\\x97"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(TerminalText(text), shown) << shown;
}

TEST(TerminalText, LinesKeepTheirBreaksAndEscapeTheRest) {
  EXPECT_EQ(TerminalLines("Saved 1.\nDone in a\x1b[2Jb."), "Saved 1.\nDone in a\\x1b[2Jb.");
  EXPECT_EQ(TerminalLines(""), "");
}

}  // namespace
}  // namespace orvex::cli
