#include "platform/charset.h"
#include "platform/console.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Windows1252, EveryByteMapsToItsCharacterAndBack) {
  // The 27 characters the code page places at 0x80 to 0x9F, in byte order;
  // 0 where it places none.
  const char32_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                             0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                             0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (int byte = 0; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    const bool inHigh = byte >= 0x80 && byte <= 0x9F;
    const char32_t expected = inHigh && high[byte - 0x80] != 0 ? high[byte - 0x80] : static_cast<char32_t>(byte);
    EXPECT_EQ(unicodeOfWindows1252(static_cast<unsigned char>(byte)), expected);
    EXPECT_EQ(windows1252Of(expected), byte);
    // As ISO-8859-1 reads the file, every byte is its own code point.
    EXPECT_EQ(windows1252Of(static_cast<char32_t>(byte)), byte);
  }
}

TEST(Windows1252, LibreOfficesPrivateCharactersForTheUnassignedBytesAreThoseBytes) {
  for (const int byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(windows1252Of(static_cast<char32_t>(0xF100 + byte)), byte);
  }
  // Its neighbours are no byte of the code page.
  for (const char32_t other : {char32_t{0xF180}, char32_t{0xF182}, char32_t{0xF19E}, char32_t{0xF1A0}}) {
    EXPECT_EQ(windows1252Of(other), static_cast<int>(other));
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Paths, entry and sheet names from outside reach the terminal escaped:
// no byte of them can move the cursor, clear the screen or fake a line.
TEST(ShownPath, EscapesEveryControlCharacterAndKeepsTheRest) {
  const struct {
    std::string path;
    std::string shown;
  } cases[] = {
      {"C:\\Games\\stats.txt", "C:\\Games\\stats.txt"},
      {u8"Caf\u00E9/\u263A.xlsx", u8"Caf\u00E9/\u263A.xlsx"},
      {"a\nDone!\n", "a\\nDone!\\n"},
      {"\x1B[2J\x1B]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"tab\there\rDEL\x7F", "tab\\there\\rDEL\\x7F"},
      {u8"C1 \u0085 \u009B", "C1 \\u{0085} \\u{009B}"},
      {"no UTF-8 \xE9 \xC3", "no UTF-8 \\xE9 \\xC3"},
      {"cut \xE2\x98x", "cut \\xE2\\x98x"},
  };
  for (const auto& entry : cases) EXPECT_EQ(shownPath(entry.path), entry.shown) << entry.path;
}

// A right-to-left override can make "stats\u202Etxt.exe" read as
// "statsexe.txt", and a line separator can start a faked line: both are
// escaped, with every other character that reorders or breaks what follows.
TEST(ShownPath, EscapesTheCharactersThatReorderOrBreakTheText) {
  const struct {
    std::string path;
    std::string shown;
  } cases[] = {
      {u8"stats\u202Etxt.exe", "stats\\u{202E}txt.exe"},
      {u8"\u202A\u202B\u202C\u202D", "\\u{202A}\\u{202B}\\u{202C}\\u{202D}"},
      {u8"\u2066\u2067\u2068\u2069", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
      {u8"a\u2028Done!\u2029", "a\\u{2028}Done!\\u{2029}"},
      // Their neighbours show as themselves.
      {u8"\u2027\u202F\u2065\u206A", u8"\u2027\u202F\u2065\u206A"},
  };
  for (const auto& entry : cases) EXPECT_EQ(shownPath(entry.path), entry.shown) << entry.path;
}

}  // namespace
}  // namespace platform
