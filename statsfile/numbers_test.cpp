/*
 * Checks the number readers on streams and buffers held in memory, mostly through tables of cases
 * whose name or input is traced when one fails. The cell cases compare the status, the echo and
 * the ending character together, since a refused cell must still be shown in full and read to its
 * end. The other tests cover the echo's limit of 48 characters, the nine-digit fast scan, and the
 * cells that count as empty or n/a.
 */
#include "statsfile/numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace statsfile {
namespace {

TEST(ReadNumberCell, ReadsACellAsTheTextFileHoldsIt) {
  const struct {
    const char* name;
    // The literal with the Unicode minus is split before its 5, as the escape \x92 would otherwise
    // take that digit as a further hex digit.
    std::string input;
    CellStatus status;
    std::int32_t value;  // for ok
    // The echo as messages show it, outer spaces and quotes included; U+2212 comes out as an
    // escape.
    std::string echo;
    int end;
  } cases[] = {
      {"a plain number", "12\tnext", CellStatus::ok, 12, "12", '\t'},
      {"spaces around a negative", "  -7 \n", CellStatus::ok, -7, "  -7 ", '\n'},
      {"a plus sign", "+3", CellStatus::ok, 3, "+3", platform::endOfInput},
      {"in double quotes with spaces", "\" 42 \"\t", CellStatus::ok, 42, "\" 42 \"", '\t'},
      {"the largest", "2147483647\t", CellStatus::ok, 2147483647, "2147483647", '\t'},
      {"the smallest", "-2147483648\t", CellStatus::ok, INT32_MIN, "-2147483648", '\t'},
      {"a minus sign of Unicode", "\xE2\x88\x92" "5\t\xC3\xA9", CellStatus::ok, -5, "\\u{2212}5", '\t'},
      {"nothing", "\t", CellStatus::empty, 0, "", '\t'},
      {"spaces only", "   \n", CellStatus::empty, 0, "   ", '\n'},
      {"a pair of quotes", "\"\"\t", CellStatus::empty, 0, "\"\"", '\t'},
      {"the end of input", "", CellStatus::empty, 0, "", platform::endOfInput},
      {"a minus sign alone", "-\t", CellStatus::notInteger, 0, "-", '\t'},
      {"a plus sign alone with spaces", " + \n", CellStatus::notInteger, 0, " + ", '\n'},
      {"a minus sign alone in double quotes", "\"-\"\t", CellStatus::notInteger, 0, "\"-\"", '\t'},
      {"a minus sign of Unicode alone", "\xE2\x88\x92\t\xC3\xA9", CellStatus::notInteger, 0, "\\u{2212}", '\t'},
      {"two signs", "--1\t", CellStatus::notInteger, 0, "--1", '\t'},
      {"letters after digits", "12a\t", CellStatus::notInteger, 0, "12a", '\t'},
      {"a word", "abc\t", CellStatus::notInteger, 0, "abc", '\t'},
      {"a decimal point", "1.5\t", CellStatus::notInteger, 0, "1.5", '\t'},
      {"an unclosed quote", "\"4\t", CellStatus::notInteger, 0, "\"4", '\t'},
      {"text after the closing quote", "\"4\" x\t", CellStatus::notInteger, 0, "\"4\" x", '\t'},
      {"one beyond the largest", "2147483648\t", CellStatus::tooLarge, 0, "2147483648", '\t'},
      {"one below the smallest", "-2147483649\t", CellStatus::tooLarge, 0, "-2147483649", '\t'},
      {"far too many digits", "99999999999999999999\t", CellStatus::tooLarge, 0, "99999999999999999999", '\t'},
      {"too large and not a number", "99999999999x\t", CellStatus::notInteger, 0, "99999999999x", '\t'},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    platform::TextReader in = platform::memoryReader(entry.input);
    Echo echo;
    std::int32_t value = 0;
    // 0 is neither a tab nor a line break, so a reader that left `end` unset would fail the cases
    // that end in one.
    int end = 0;
    EXPECT_EQ(readNumberCell(in, echo, value, end), entry.status);
    // Other statuses promise nothing about `value`: "12a" leaves 12 in it, though the cell is
    // refused.
    if (entry.status == CellStatus::ok) {
      EXPECT_EQ(value, entry.value);
    }
    EXPECT_EQ(echo.shown(), entry.echo);
    EXPECT_EQ(end, entry.end);
  }
}

// The x is the 61st character, beyond the 48 the echo keeps, yet the status is still notInteger:
// the cell is judged from the stream, not from its echo. The 60 digits alone would give tooLarge,
// so this also shows that stray text outranks size.
TEST(ReadNumberCell, TheEchoOfALongCellIsCutShort) {
  const std::string digits(60, '7');
  const std::string cell = digits + "x\t";
  platform::TextReader in = platform::memoryReader(cell);
  Echo echo;
  std::int32_t value = 0;
  int end = 0;
  EXPECT_EQ(readNumberCell(in, echo, value, end), CellStatus::notInteger);
  EXPECT_EQ(echo.shown(), std::string(Echo::capacity, '7') + "...");
  EXPECT_EQ(end, '\t') << "the whole cell is read, however long";
}

// Ten digits are no failure: "1234567890" gives 123456789 with nine characters used, and the
// caller finds the 0 at the returned position. "7x" likewise stops at the x, so what follows the
// number is for the caller to check. A plus sign or a leading space finds nothing, as only the
// general reader takes those.
TEST(ScanPlainInteger, ReadsAMinusAndUpToNineDigits) {
  const struct {
    const char* input;
    bool found;
    std::int32_t value;
    std::size_t used;
  } cases[] = {
      {"123\t", true, 123, 3},    {"-45", true, -45, 3},        {"0", true, 0, 1},
      {"1234567890", true, 123456789, 9}, {"", false, 0, 0},   {"-", false, 0, 0},
      {"+5", false, 0, 0},        {" 5", false, 0, 0},          {"7x", true, 7, 1},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.input);
    const auto* start = reinterpret_cast<const unsigned char*>(entry.input);
    // No case expects -1, so a scan that succeeds without setting `value` is noticed, even for
    // "0".
    std::int32_t value = -1;
    const unsigned char* end = scanPlainInteger(start, start + std::char_traits<char>::length(entry.input), value);
    // Asserted, not just expected, so that a null `end` never reaches the subtraction below.
    ASSERT_EQ(end != nullptr, entry.found);
    if (!entry.found) continue;
    EXPECT_EQ(value, entry.value);
    EXPECT_EQ(static_cast<std::size_t>(end - start), entry.used);
  }
}

// The refused cells are near misses. Doubled quotes around n/a lose one pair and leave five
// characters where three are needed; a lone opening quote is not stripped, which leaves four.
TEST(IsEmptyOrNotApplicable, TakesNothingOrNaInAnyCaseSpacesAndOnePairOfQuotes) {
  const struct {
    std::string cell;
    bool accepted;
  } cases[] = {
      {"", true},          {"   ", true},        {"n/a", true},     {"N/A", true},    {"n/A", true},
      {"  n/a  ", true},   {"\"n/a\"", true},    {"\" N/a \"", true}, {"\"\"", true}, {"\" \"", true},
      {"na", false},       {"n/a x", false},     {"n\\a", false},   {"0", false},     {"\"\"n/a\"\"", false},
      {"n/aa", false},     {"\"n/a", false},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE("\"" + entry.cell + "\"");
    Echo echo;
    for (const char character : entry.cell) echo.add(static_cast<unsigned char>(character));
    EXPECT_EQ(isEmptyOrNotApplicable(echo), entry.accepted);
  }
  Echo cut;
  // The <= adds 49 spaces, one more than fits, which sets `cut`; 48 would still be accepted as
  // empty.
  for (std::size_t index = 0; index <= Echo::capacity; ++index) cut.add(' ');
  EXPECT_FALSE(isEmptyOrNotApplicable(cut)) << "a cell longer than the echo holds is not known to be empty";
}

}  // namespace
}  // namespace statsfile
