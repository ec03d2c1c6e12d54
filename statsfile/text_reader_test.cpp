/*
 * Drives readStats over text held in memory and checks what a stats file or a mod changes in a
 * demo game. Each test takes the text that writeStats made for that game, cuts it up by record and
 * cell, alters a line and reads the result back. The outcome is judged in four places: the
 * executable's bytes, the description buffers, the list of pair edits and the exact wording of a
 * refusal. The game and its text are built once and shared, while the reader's targets are set up
 * afresh for each test. A read adds its edits to those targets, so tests that read several times
 * call SetUp between reads whenever the earlier edits would matter.
 */
#include "statsfile/text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "catalogue/fields.h"
#include "demo/demo_game.h"
#include "platform/reading.h"
#include "statsfile/columns.h"
#include "statsfile/text_writer.h"

namespace statsfile {
namespace {

// A V1.05 demo game and the stats file make writes for it, read back by the
// reader in memory.
class ReadStats : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, because building the game and writing its whole
  // stats file is work that no test needs repeated. Tests compare against `game` and cut lines out
  // of `made`, so neither may be changed by a test: a change would carry over into the tests that
  // run after it.
  static void SetUpTestSuite() {
    demo::DemoOptions options;
    options.awkwardTexts = true;
    game = new demo::DemoGame(demo::makeDemoGame(1, options));
    platform::TextWriter writer;
    writeStats(writer, ExeImage{imageBytes(game->executable), "", 1}, stores::DescriptionStore{game->itemTexts, game->shopTexts});
    made = new std::string(writer.buffer);
  }
  // Both objects come from plain `new` and are held by static pointers, so they outlive each
  // fixture object and have to be freed here, once the last test is done.
  static void TearDownTestSuite() {
    delete game;
    delete made;
  }
  // GoogleTest calls this before each test, and many tests call it again between two reads. The
  // reader knows the game's own values only from the image and store it is given. Without the
  // reset, an edit from an earlier read would count as what the game holds, and the checks that
  // tell an edit from an unchanged cell would judge against the wrong value.
  void SetUp() override {
    image = ExeImage{imageBytes(game->executable), "GAME.EXE", 1};
    store = stores::DescriptionStore{game->itemTexts, game->shopTexts};
    pairEdits.clear();
  }

  // 0 when the text is read, else 1 with the refusal in `output`.
  int read(const std::string& text) {
    platform::TextReader reader = platform::memoryReader(text);
    const platform::Status status = readStats(reader, image, store, pairEdits);
    // The message is kept on success too, so a test can check that an accepted text produced no
    // message at all.
    output = status.message();
    return status.ok() ? 0 : 1;
  }

  // The header line and its line break.
  static std::string header() { return made->substr(0, made->find('\n') + 1); }
  // Make's line for a record ("I 17", "A 3", "S 120"), without line breaks.
  static std::string line(const std::string& record) {
    // The line break in front ties the match to the start of a line, and the tab behind keeps "I
    // 1" from matching "I 12". Adding 1 steps over that line break to the record's letter. The
    // record has to be in make's file, since a failed search is not reported here.
    const std::size_t start = made->find("\n" + record + "\t") + 1;
    std::size_t end = start;
    // A description can hold line breaks, so the first one found need not end the record. The loop
    // goes on until the break is followed by I, A or S and a space, which is how the next record
    // begins. For the last record the search runs out, `end` becomes npos and the rest of the file
    // is taken.
    do {
      end = made->find("\r\n", end + 1);
    } while (end != std::string::npos && !(std::string("IAS").find((*made)[end + 2]) != std::string::npos &&
                                           (*made)[end + 3] == ' '));
    return made->substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  // `record`'s line up to the tab before cell `cell` (0-based).
  static std::string cutBefore(const std::string& record, int cell) {
    // Each step moves `start` just past one more tab, so after `cell` steps it stands on the first
    // character of that cell. The final minus 1 drops the tab as well: cutBefore("I 12", 18) ends
    // with the last character of cell 17. `cell` must be at least 1, because cell 0 has no tab
    // before it.
    const std::string text = line(record);
    std::size_t start = 0;
    for (int index = 0; index < cell; ++index) start = text.find('\t', start) + 1;
    return text.substr(0, start - 1);
  }
  // `record`'s line with cell `cell` (0-based) replaced.
  static std::string withCell(const std::string& record, int cell, const std::string& value) {
    // Cell 0 is the record itself, so cell 14 of an item line starts after its fourteenth tab. The
    // value goes in exactly as given, with no quoting, which lets tests insert quotes, line breaks
    // or a tab that splits the cell in two. The last cell of a line has no tab after it, so its
    // end is the end of the text.
    std::string text = line(record);
    std::size_t start = 0;
    for (int index = 0; index < cell; ++index) start = text.find('\t', start) + 1;
    const std::size_t end = text.find('\t', start);
    return text.replace(start, (end == std::string::npos ? text.size() : end) - start, value);
  }
  // Finds a stat by its heading within one category and reads it from the image at the address for
  // version 1. Signed fields come back widened and then cast, so a stored -56 is compared as
  // static_cast<std::uint32_t>(-56). A heading the category does not have gives 0xFFFFFFFF, which
  // are also the bits of a signed -1.
  std::uint32_t field(int category, const char* label, int item) const {
    for (int index = 0; index < catalogue::fieldCount(category); ++index) {
      const catalogue::StatField& entry = catalogue::statCategories[category].fields[index];
      if (std::string(entry.label) == label) {
        return static_cast<std::uint32_t>(catalogue::readField(image.bytes, catalogue::fieldAddress(1, category, entry, item), entry.type));
      }
    }
    return 0xFFFFFFFF;
  }
  // Reads a description back the way the store keeps it: two bytes to a unit, of which the low
  // byte holds the encoded character and the high byte is passed over. `column` counts the
  // description texts from 0, so 0 is the Short Name in cell 1 and 1 is the Long Name in cell 2.
  std::string itemText(int column, int item) const {
    const stores::DescriptionText& text = stores::descriptionTexts[column];
    const std::vector<std::uint8_t>& buffer = stores::bufferOf(store, text.file);
    std::string result;
    // The loop is bounded by the field's size as well as by the terminator, because a text that
    // fills its field has no terminator and the next field follows at once.
    for (int unit = 0; unit < text.units; ++unit) {
      const std::uint8_t byte = stores::decodeDescChar(buffer[stores::textAt(item, text.offset) + unit * 2]);
      if (byte == 0) break;
      result += static_cast<char>(byte);
    }
    return result;
  }
  // S texts stand one after another in 255-byte slots, so text 7 starts 1785 bytes into the table.
  // strnlen stops at the slot's end, which matters for a text of exactly 255 bytes: it has no
  // terminator, and strlen would run on into the next slot.
  std::string sText(int number) const {
    const char* start = reinterpret_cast<const char*>(image.bytes.data()) + layoutOf(image).sTexts + number * 255;
    return std::string(start, strnlen(start, 255));
  }
  // Reads a name from one of the two A tables, whose entries are 20 units of two bytes, 40 bytes
  // in all, so entry 3 starts at byte 120. Unlike the descriptions these characters are stored
  // without encoding. The loop stops at a zero low byte or after 20 units, since a full name has
  // no terminator.
  std::string aName(std::uint32_t table, int number) const {
    std::string result;
    for (int unit = 0; unit < 20 && image.bytes[table + number * 40 + unit * 2] != 0; ++unit) {
      result += static_cast<char>(image.bytes[table + number * 40 + unit * 2]);
    }
    return result;
  }
  // The pairs the attachment cells mark.
  std::uint64_t pairs() const {
    // A flag of 0 also leaves an entry in `pairEdits`, with `marked` false, so the size of the
    // list is not the number of pairs. Tests that care about entries use size(), those that care
    // about pairs use this.
    return static_cast<std::uint64_t>(
        std::count_if(pairEdits.begin(), pairEdits.end(), [](const stores::PairEdit& edit) { return edit.marked; }));
  }
  // True when the list holds a marked entry for this weapon and attachment. An entry that is
  // present but unmarked gives false, the same answer as no entry.
  bool marks(int host, int attachment) const {
    return std::any_of(pairEdits.begin(), pairEdits.end(), [&](const stores::PairEdit& edit) {
      return edit.host == host && edit.attachment == attachment && edit.marked;
    });
  }

  // Shared by the whole suite and used as the unedited original that edited bytes are compared
  // with.
  static demo::DemoGame* game;
  // The whole text writeStats produced. The helpers above search it anew at each call, so the
  // lines they return are untouched by edits made in a test.
  static std::string* made;
  ExeImage image;
  stores::DescriptionStore store;
  // The reader reports attachment flags here. There is one entry for each weapon and kind given,
  // marked or not, and a repeated line does not add a second one.
  std::vector<stores::PairEdit> pairEdits;
  std::string output;
};

demo::DemoGame* ReadStats::game = nullptr;
std::string* ReadStats::made = nullptr;

TEST_F(ReadStats, ReadsBackEverythingMakeWrote) {
  ASSERT_EQ(read(*made), 0) << output;
  EXPECT_EQ(output, "");
  EXPECT_EQ(store.itemTexts, game->itemTexts);
  EXPECT_EQ(store.shopTexts, game->shopTexts);
  // The 728 bytes from attachStart are left out of the byte comparison, and the attachment flags
  // are checked through `pairEdits` instead. Everything outside that range has to equal the
  // original, since make's own text holds no edits.
  const std::uint32_t attachStart = layoutOf(image).attachStart;
  for (std::size_t offset = 0; offset < image.bytes.size(); ++offset) {
    if (offset >= attachStart && offset < attachStart + 182 * 4) continue;
    ASSERT_EQ(image.bytes[offset], game->executable[offset]) << "at " << offset;
  }
  // The expected number comes from the demo's own rule for which pairs exist, over weapons 0 to 65
  // and the eight kinds, so it does not depend on what the writer or the reader did with the
  // flags.
  std::uint64_t expectedPairs = 0;
  for (int weapon = 0; weapon <= 65; ++weapon) {
    for (int kind = 0; kind < 8; ++kind) expectedPairs += demo::demoHasPair(weapon, kind) ? 1 : 0;
  }
  EXPECT_EQ(pairs(), expectedPairs);
}

TEST_F(ReadStats, AHeaderThatIsARecordOrHoldsAMovedColumnIsRefused) {
  // The header line deleted: the first item's line stands in its place.
  const std::string noHeader = made->substr(made->find('\n') + 1);
  // Damage (the 15th heading) moved before Class1 (the 7th), as a column cut
  // and inserted would move it.
  std::string headings = header();
  std::vector<std::string> cells;
  // Splits the header at its tabs. The last cell is taken up to the end of the string and so keeps
  // the line break, which puts it back in the right place when the cells are joined again. Only
  // cells 6 to 14 are reordered below.
  for (std::size_t start = 0, tab;; start = tab + 1) {
    tab = headings.find('\t', start);
    cells.push_back(headings.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
  }
  // Rotating the range 6 to 14 so that element 14 comes first puts Damage at index 6 and moves
  // Class1 and the seven headings after it one place right. The number of tabs is unchanged, so
  // counting headings could not reveal the move; the reader has to recognise a heading that
  // belongs to another column.
  std::rotate(cells.begin() + 6, cells.begin() + 14, cells.begin() + 15);
  std::string moved;
  for (std::size_t index = 0; index < cells.size(); ++index) moved += (index > 0 ? "\t" : "") + cells[index];
  EXPECT_EQ(read(noHeader), 1);
  EXPECT_EQ(output, "Error on line 1: the row of headings holds the record \"I 0\": the headings were deleted or "
                    "moved. Copy the row of headings back from a stats file make wrote.\n");
  EXPECT_EQ(read(moved), 1);
  EXPECT_EQ(output, "Error on line 1: the heading \"Damage\" is another column's; make writes \"Class1\" here. A "
                    "column was moved: put it back where make wrote it.\n");
}

TEST_F(ReadStats, HeaderIsCheckedByItsTabsAlone) {
  // The number in the message counts tabs, not headings. Make's header has 73 headings and so 72
  // tabs, and cutting off the first heading with its tab leaves 71.
  const std::string tooFew = "Error while parsing!  (71 Headings)\nIf you are using a textfile from an older version, "
                             "you\nuse MAKE to create a new textfile.  See documentation.\n";
  const std::string tooMany = "Error while parsing!  (73 Headings)\nIf you are using a textfile from an older version, "
                              "you\nuse MAKE to create a new textfile.  See documentation.\n";
  // Seventy-two tabs with nothing between them are accepted: headings that are not make's are not
  // held against the file. A heading known to belong to another column is a different matter, as
  // the test before this one shows.
  const std::string otherLabels = std::string(72, '\t') + "\n";
  const struct {
    const char* name;
    std::string text;
    int status;
    std::string output;
  } cases[] = {
      {"71 tabs", header().substr(header().find('\t') + 1), 1, tooFew},
      {"73 tabs", "\t" + header(), 1, tooMany},
      {"no line break", header().substr(0, header().size() - 2), 1, "Error while parsing headings!\n"},
      {"empty file", "", 1, "Error while parsing headings!\n"},
      {"other labels", otherLabels, 0, ""},
      {"only a header", header(), 0, ""},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(read(entry.text), entry.status);
    EXPECT_EQ(output, entry.output);
  }
  // None of these texts holds a record, so no pair edit may have been left behind, whether the
  // header was accepted or refused.
  EXPECT_EQ(pairs(), 0u);
}

TEST_F(ReadStats, RejectsWhatTheRecordLoopCannotStartWith) {
  // The number in brackets is the decimal code of the character that stands where a record letter
  // should be: 10 for a line feed, 9 for a tab, 32 for a space and 88 for X. It is read as a
  // signed char, so byte 0xE9, which is 233, appears as 233 - 256 = -23.
  const struct {
    const char* name;
    std::string body;
    std::string output;
  } cases[] = {
      {"empty line", "\n" + line("I 0"), "Error while parsing! (10)\n"},
      {"blank row of tabs", "\t\t\t\n", "Error while parsing! (9)\n"},
      {"space before the record", " " + line("I 0"), "Error while parsing! (32)\n"},
      {"high byte", "\xE9", "Error while parsing! (-23)\n"},
      {"unknown record", "X 1\t", "Error while parsing! (88)\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(read(header() + entry.body), 1);
    EXPECT_EQ(output, entry.output);
  }
}

TEST_F(ReadStats, TakesRecordsInAnyOrderAndCaseTheEditWinning) {
  // I 12 edited, then given again unedited: the edit stands, whatever the
  // order of the lines.
  const std::string text = header() + line("S 5") + "\n" + withCell("I 12", 14, "99") + "\n" + line("A 3") + "\n" +
                           line("I 12") + "\n" + "i" + line("I 40").substr(1) + "\n" +
                           withCell("S 7", 1, "Seven") + "\n" + "s" + withCell("S 8", 1, "eight").substr(1);
  const std::string reversed = header() + line("I 12") + "\n" + withCell("I 12", 14, "99");
  ASSERT_EQ(read(reversed), 0) << output;
  EXPECT_EQ(field(0, "Damage", 12), 99u);
  // Two different edits of one cell are refused, naming both.
  SetUp();
  EXPECT_EQ(read(header() + withCell("I 12", 14, "99") + "\n" + withCell("I 12", 14, "77")), 1);
  EXPECT_EQ(output, "Error on line 3: the \"Damage\" cell of I 12 and the \"Damage\" cell of I 12 (on line 2) are the "
                    "same byte of the game, and both change it, to 77 and to 99. Keep one of the two edits.\n");
  SetUp();
  ASSERT_EQ(read(text), 0) << output;
  EXPECT_EQ(field(0, "Damage", 12), 99u);
  EXPECT_EQ(sText(7), "Seven");
  EXPECT_EQ(sText(8), "eight");
  // Despite its name this adds up the pairs of both weapons in the text, 12 and 40, since both
  // contribute flags to `pairEdits`.
  int pairsOf12 = 0;
  for (int kind = 0; kind < 8; ++kind) pairsOf12 += demo::demoHasPair(12, kind) ? 1 : 0;
  for (int kind = 0; kind < 8; ++kind) pairsOf12 += demo::demoHasPair(40, kind) ? 1 : 0;
  EXPECT_EQ(pairs(), static_cast<std::uint64_t>(pairsOf12)) << "a repeated line's flags are one edit each";
  // Three weapon lines were read, but I 12 is given twice, so the entries come to 2 weapons times
  // 8 kinds, which is 16 and not 24.
  EXPECT_EQ(pairEdits.size(), 16u) << "one edit per pair of the two weapons";
}

// A weapon's line given twice, one copy as make wrote it and one with two
// flags edited: each flag is decided by the edit whichever copy comes
// first, and each pair is one edit, in the kinds' order.
TEST_F(ReadStats, AFlagGivenTwiceIsDecidedByTheEdit) {
  // The test needs one kind the demo marks and one it does not, so that writing 0 in the first and
  // 1 in the second are both real changes. If the demo's pairs changed, these checks would fail
  // here rather than let the test pass without testing anything.
  ASSERT_TRUE(demo::demoHasPair(12, 0));
  ASSERT_FALSE(demo::demoHasPair(12, 1));
  // Silencer (column 65) 1 -> 0, Laser Scope (66) 0 -> 1.
  std::string edited = withCell("I 12", 65, "0");
  // The line ends in eight one-digit flags separated by tabs. After the Laser Scope flag come six
  // more, each a tab and a digit, 12 characters in all, so its digit is 13 from the end. The check
  // on the next line confirms that a tab and a 0 really stand there before the digit is
  // overwritten.
  const std::size_t laser = edited.size() - 13;
  ASSERT_EQ(edited.substr(laser - 1, 2), "\t0");
  edited[laser] = '1';
  for (const bool editedFirst : {true, false}) {
    SCOPED_TRACE(editedFirst ? "edited first" : "edited last");
    SetUp();
    const std::string lines = editedFirst ? edited + "\n" + line("I 12") : line("I 12") + "\n" + edited;
    ASSERT_EQ(read(header() + lines), 0) << output;
    ASSERT_EQ(pairEdits.size(), 8u);
    for (int kind = 0; kind < 8; ++kind) {
      SCOPED_TRACE(kind);
      const stores::PairEdit& edit = pairEdits[static_cast<std::size_t>(kind)];
      EXPECT_EQ(edit.host, 12);
      EXPECT_EQ(edit.attachment, catalogue::attachmentKinds[kind].item);
      // Kind 0 was edited to 0 and kind 1 to 1, and the other six have to come out as the demo has
      // them. Had the unedited copy of the line won, kinds 0 and 1 would be the other way round.
      EXPECT_EQ(edit.marked, kind == 0 ? false : kind == 1 ? true : demo::demoHasPair(12, kind));
    }
  }
}

// A text given twice, by a repeated line: the edit stands whichever line
// comes last, and two different edits are refused naming both lines.
TEST_F(ReadStats, ATextGivenTwiceIsDecidedByTheEdit) {
  const struct {
    const char* name;
    std::string record;
    int column;
  } texts[] = {{"an S text", "S 7", 1}, {"a Long Name", "I 12", 2}};
  for (const auto& text : texts) {
    SCOPED_TRACE(text.name);
    // Every byte as the edit given once leaves it, the high bytes of the
    // description's 16-bit units and what follows the terminator included.
    const auto markField = [&] {
      // Byte 160 of an item's texts is where its Long Name starts, after 80 two-byte units of
      // Short Name. The planted values sit in the high byte of the first unit, in unit 70 and at
      // byte 200 of S text 7, places a short text has no need to write. Going back over a text on
      // a repeated line must disturb them no more than one edit does.
      const std::size_t longName = stores::textAt(12, 160);
      store.itemTexts[longName + 1] = 0x55;
      store.itemTexts[longName + 2 * 70] = 'z';
      image.bytes[catalogue::versionLayouts[1].sTexts + 7 * catalogue::sTextBytes + 200] = 'z';
    };
    // An emptied text is an edit like any other, in either line.
    for (const std::string value : {"Edited", ""}) {
      SCOPED_TRACE("edited to \"" + value + "\"");
      SetUp();
      markField();
      const std::string edited = withCell(text.record, text.column, value);
      // The edit given once sets the standard: its bytes are saved, and both orders of the
      // repeated lines must then reproduce them exactly. markField has to run again after each
      // SetUp, which overwrites the planted bytes.
      ASSERT_EQ(read(header() + edited), 0) << output;
      const platform::ByteBuffer executable = image.bytes;
      const std::vector<std::uint8_t> itemTexts = store.itemTexts;
      for (const bool editedLast : {false, true}) {
        SCOPED_TRACE(editedLast ? "edited last" : "edited first");
        SetUp();
        markField();
        const std::string lines = editedLast ? line(text.record) + "\n" + edited : edited + "\n" + line(text.record);
        ASSERT_EQ(read(header() + lines), 0) << output;
        // Column 1 belongs to the S record here, and column 2 to the item, whose Long Name is
        // description text 1. This choice works because the two entries in `texts` use different
        // columns.
        EXPECT_EQ(text.column == 1 ? sText(7) : itemText(1, 12), value);
        EXPECT_TRUE(image.bytes == executable);
        EXPECT_TRUE(store.itemTexts == itemTexts);
      }
    }
    SetUp();
    EXPECT_EQ(read(header() + withCell(text.record, text.column, "One") + "\n" +
                   withCell(text.record, text.column, "Two")),
              1);
    const std::string what = text.column == 1 ? "the text of S 7" : "the \"Long Name\" text of I 12";
    EXPECT_EQ(output, "Error on line 3: " + what +
                          " is given twice, and both change it: to \"Two\" here and to \"One\" on line 2. Keep one "
                          "of the two edits.\n");
  }
}

// Two cells of different items, one byte each, that are the same byte of
// V1.05's executable, the first of the lower item.
struct SharedByte {
  // Both stay -1 when no such pair is found, and the tests check `second` before they use the
  // rest.
  int first = -1, second = -1;  // the items
  int firstColumn = 0, secondColumn = 0;
  std::uint32_t address = 0;
};
// Lists the address of each one-byte stat that applies to an item, then compares the addresses
// pair by pair and returns the first match between different items. Items are gathered in
// ascending order, so `first` is the lower one, and the same demo layout gives the same pair on
// each call.
SharedByte sharedByte() {
  struct Cell {
    int item;
    int column;
    std::uint32_t address;
  };
  std::vector<Cell> cells;
  for (int item = 0; item < catalogue::itemCount; ++item) {
    for (int column = firstStatColumn; column < firstAttachmentColumn; ++column) {
      const Column& entry = gridColumns[static_cast<std::size_t>(column)];
      // Cells the item lacks have no byte of their own to share. Fields of other types are left
      // out so that equal addresses mean exactly one common byte, read the same unsigned way from
      // both sides, not a partial overlap or two readings of one value.
      if (!catalogue::inRange(1, entry.category, item) || entry.field->type != catalogue::FieldType::u8) continue;
      cells.push_back({item, column, catalogue::fieldAddress(1, entry.category, *entry.field, item)});
    }
  }
  for (std::size_t one = 0; one < cells.size(); ++one) {
    for (std::size_t other = one + 1; other < cells.size(); ++other) {
      if (cells[one].address == cells[other].address && cells[one].item != cells[other].item) {
        return {cells[one].item, cells[other].item, cells[one].column, cells[other].column, cells[one].address};
      }
    }
  }
  return {};
}

// Two cells of different items that are the same byte of the executable
// (the categories' records overlap): the edit wins whichever line comes
// last, and two different edits are refused.
TEST_F(ReadStats, CellsThatShareAByteAreDecidedByTheEdit) {
  const SharedByte shared = sharedByte();
  ASSERT_GE(shared.second, 0) << "the demo's V1.05 has overlapping categories";
  const std::string a = "I " + std::to_string(shared.first);
  const std::string b = "I " + std::to_string(shared.second);
  const std::uint8_t original = game->executable[shared.address];
  // The edit must differ from what the game holds, or it would not count as one: 7 is used unless
  // the byte is 7 already, and then 8.
  const std::string edit = std::to_string(original == 7 ? 8 : 7);
  for (const bool editFirst : {true, false}) {
    SCOPED_TRACE(editFirst ? "the edited line first" : "the edited line last");
    // `editFirst` chooses which of the two items carries the edit, and `editedLast` below chooses
    // the order of the lines. Together they cover four cases, so neither the item's number nor its
    // place in the file can decide the result.
    const std::string edited = editFirst ? withCell(a, shared.firstColumn, edit) : withCell(b, shared.secondColumn, edit);
    for (const bool editedLast : {false, true}) {
      SetUp();
      const std::string other = editFirst ? line(b) : line(a);
      const std::string text = header() + (editedLast ? other + "\n" + edited : edited + "\n" + other);
      ASSERT_EQ(read(text), 0) << output;
      EXPECT_EQ(image.bytes[shared.address], std::stoi(edit));
    }
  }
  SetUp();
  EXPECT_EQ(read(header() + withCell(a, shared.firstColumn, "7") + "\n" + withCell(b, shared.secondColumn, "8")), 1);
  // rfind with position 0 can match at the very start alone, so this asks whether the message
  // begins with the given text. The advice at the end of the message is left out of the
  // comparison.
  EXPECT_EQ(output.rfind("Error on line 3: the \"" + std::string(gridColumns[static_cast<std::size_t>(shared.secondColumn)].heading) +
                             "\" cell of " + b + " and the \"" +
                             gridColumns[static_cast<std::size_t>(shared.firstColumn)].heading + "\" cell of " + a +
                             " (on line 2) are the same byte of the game, and both change it, to 8 and to 7.",
                         0),
            0u)
      << output;
}

TEST_F(ReadStats, ReadsCellsAsSpreadsheetsWriteThem) {
  // Every cell quoted, numbers with spaces, an A line padded to the widest
  // row, 2 and -1 marking a pair like 1.
  std::string quotedItem = "\"I 17\"";
  // The five description cells in order: Short Name, an empty Long Name, a text with doubled
  // quotes, a text that is literally n/a, and an empty one. In a text cell n/a has no special
  // meaning and is stored as written.
  for (const char* cell : {"\"Gun\"", "\"\"", "\"Say \"\"hi\"\"\"", "\"n/a\"", "\"\""}) quotedItem += std::string("\t") + cell;
  for (int index = 0; index < 59; ++index) {
    const Column& column = gridColumns[static_cast<std::size_t>(firstStatColumn + index)];
    // Item 17 does not have the records of each category, and a number in a column it lacks would
    // be refused, so those cells get a quoted n/a with spaces. Index 8 of the stat columns is
    // Damage, whose value has spaces outside its quotes.
    const bool applies = catalogue::inRange(image.version, column.category, 17);
    quotedItem += !applies ? "\t\" N/A \"" : index == 8 ? "\t \"42\" " : "\t\"7\"";
  }
  // Kinds 3 and 5 get 2 and -1, the rest a 0 with spaces around it. Two marked pairs are expected
  // below, because a flag that is not zero marks its pair.
  for (int kind = 0; kind < 8; ++kind) quotedItem += kind == 3 ? "\t2" : kind == 5 ? "\t-1" : "\t 0 ";
  // The padding brings both short rows to the full 73 cells: the A line has 2 tabs of its own and
  // gets 70, the S line has 1 and gets 71. Empty cells after a row's last one are accepted, quoted
  // or not.
  const std::string text = header() + quotedItem + "\n" + "\"A 3\"\t\"Say \"\"hi\"\"\"\t\"x\"" + std::string(70, '\t') +
                           "\n" + "A 4\tfour\tFOUR\t\"\"\t\"\"\t\n" + "\"S 9\"\t\"Say \"\"hi\"\"\"" + std::string(71, '\t') +
                           "\n" + "S 10\tSay \"\"hi\"\"\"\t\t\n";
  ASSERT_EQ(read(text), 0) << output;
  EXPECT_EQ(itemText(0, 17), "Gun");
  EXPECT_EQ(itemText(1, 17), "");
  EXPECT_EQ(itemText(2, 17), "Say \"hi\"");
  EXPECT_EQ(itemText(3, 17), "n/a");
  EXPECT_EQ(field(0, "Damage", 17), 42u);
  EXPECT_EQ(field(0, "Class1", 17), 7u);
  EXPECT_EQ(pairs(), 2u);
  EXPECT_TRUE(marks(17, 209));
  EXPECT_TRUE(marks(17, 244));
  EXPECT_EQ(aName(layoutOf(image).aFirst, 3), "Say \"hi\"");
  EXPECT_EQ(aName(layoutOf(image).aSecond, 3), "x");
  EXPECT_EQ(aName(layoutOf(image).aFirst, 4), "four");
  EXPECT_EQ(aName(layoutOf(image).aSecond, 4), "FOUR");
  EXPECT_EQ(sText(9), "Say \"hi\"") << "a quoted S text keeps its doubled quotes as one";
  EXPECT_EQ(sText(10), "Say hi") << "an unquoted S text drops every double quote";
}

TEST_F(ReadStats, UnquotedTextsFollowTheQuoteDroppingRules) {
  // In an unquoted item text or A name a doubled quote becomes one and a single quote is dropped,
  // taken from the left. In Say "hi"" the quote before h goes and the pair at the end leaves one.
  // In the A name the three closing quotes are a pair, kept as one, and a single, dropped. S texts
  // follow another rule and lose all their quotes.
  const std::string text = header() + withCell("I 20", 1, "Say \"hi\"\"") + "\n" +
                           "A 5\tSay \"\"hi\"\"\"\tTw\"o\t\n" + withCell("I 21", 1, "ab\"");
  // "ab" followed by a quote and a tab: the tab after the quote still ends
  // the text, so the line's cells stay in place.
  ASSERT_EQ(read(text), 0) << output;
  EXPECT_EQ(itemText(0, 20), "Say hi\"");
  EXPECT_EQ(aName(layoutOf(image).aFirst, 5), "Say \"hi\"");
  EXPECT_EQ(aName(layoutOf(image).aSecond, 5), "Two");
  EXPECT_EQ(itemText(0, 21), "ab");
}

// A cell of a field the item lacks in this build holds n/a (any letter
// case, with spaces, in one pair of quotes) or nothing; anything else is
// refused, naming the cell.
TEST_F(ReadStats, AnNaCellHoldsNaOrNothing) {
  // Item 150 has no weapon record: its "Class1" cell (the 7th) is n/a, as
  // are its attachment cells.
  for (const char* held : {"n/a", "N/A", " n/A ", "\"n/a\"", "\" N/a \"", ""}) {
    SCOPED_TRACE(held);
    SetUp();
    EXPECT_EQ(read(header() + withCell("I 150", 6, held) + "\n" + withCell("I 151", 66, held) + "\n"), 0) << output;
    // Item 150 does have this later field, so its value shows that the cells after the n/a cell
    // were still matched to the right columns.
    EXPECT_EQ(field(4, "Exp Type", 150), static_cast<std::uint32_t>(demo::demoStatValue(4, 0, 150)));
  }
  const struct {
    const char* name;
    std::string text;
    std::string output;
  } cases[] = {
      {"a number", withCell("I 150", 6, "50"),
       "Error on line 2: the \"Class1\" cell of I 150 holds \"50\", but I 150 has no weapon record in this build, so "
       "the game cannot store it. Leave it n/a.\n"},
      {"a stray quote", withCell("I 74", 6, "\"n/a"),
       "Error on line 2: the \"Class1\" cell of I 74 holds \"\"n/a\", but I 74 has no weapon record in this build, so "
       "the game cannot store it. Leave it n/a.\n"},
      {"two pairs of quotes", withCell("I 74", 6, "\"\"n/a\"\""),
       "Error on line 2: the \"Class1\" cell of I 74 holds \"\"\"n/a\"\"\", but I 74 has no weapon record in this "
       "build, so the game cannot store it. Leave it n/a.\n"},
      {"an armour cell of a weapon", withCell("I 12", 55, "7"),
       "Error on line 2: the \"Armour Durabilty\" cell of I 12 holds \"7\", but I 12 has no armour record in this "
       "build, so the game cannot store it. Leave it n/a.\n"},
      {"an attachment of an item that carries none", withCell("I 70", 66, "1"),
       "Error on line 2: the \"Laser Scope?\" cell of I 70 holds \"1\", but I 70 cannot carry attachments in this build, so "
       "the game cannot store it. Leave it n/a.\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    SetUp();
    EXPECT_EQ(read(header() + entry.text + "\n"), 1);
    EXPECT_EQ(output, entry.output);
  }
}

TEST_F(ReadStats, StoresTheLowBitsOfValuesThatFitEitherReading) {
  // A value is accepted if it fits the field's width read as signed or as unsigned, and its low
  // bits are stored. In the 8-bit Damage -1 becomes 255, and in the 16-bit Range -2 becomes 65534.
  // Durability is read back as signed, so 200 returns as 200 - 256 = -56. A plus sign in front is
  // allowed.
  const std::string text = header() + withCell("I 12", 14, "-1") + "\n" + withCell("I 13", 18, "-2") + "\n" +
                           withCell("I 14", 45, "200") + "\n" + withCell("I 15", 45, "-128") + "\n" +
                           withCell("I 16", 18, "65535") + "\n" + withCell("I 17", 14, "+5");
  ASSERT_EQ(read(text), 0) << output;
  EXPECT_EQ(field(0, "Damage", 12), 255u);
  EXPECT_EQ(field(0, "Range", 13), 65534u);
  EXPECT_EQ(field(1, "Durability", 14), static_cast<std::uint32_t>(-56));
  EXPECT_EQ(field(1, "Durability", 15), static_cast<std::uint32_t>(-128));
  EXPECT_EQ(field(0, "Range", 16), 65535u);
  EXPECT_EQ(field(0, "Damage", 17), 5u);
}

TEST_F(ReadStats, RefusesWhatItCouldOnlyStoreWrongly) {
  // Exactly as long as a Short Name may be, so adding one X makes the shortest text that is
  // refused. The message quotes the first 48 characters and then three dots, while a shorter text,
  // such as the 21-letter A name, is quoted whole.
  const std::string fullName(80, 'N');
  const struct {
    const char* name;
    std::string body;
    std::string output;
  } cases[] = {
      {"record letter without a number", line("I 0") + "\nI\tGun", "Error on line 3: the record \"I\" has no number.\n"},
      {"record number that is a word", "S x\tHello", "Error on line 2: the record \"S x\" has no number.\n"},
      {"item number past the table", "I 351\tx", "Error on line 2: the record \"I 351\" is out of range (I 0 to I 350).\n"},
      {"negative item number", "\"I -1\"\tx", "Error on line 2: the record \"I -1\" is out of range (I 0 to I 350).\n"},
      {"A number past the table", "a 17\tx\ty", "Error on line 2: the record \"a 17\" is out of range (a 0 to a 16).\n"},
      {"S number past the table", "S 291\tx", "Error on line 2: the record \"S 291\" is out of range (S 0 to S 290).\n"},
      {"huge record number", "S 99999999999\tx",
       "Error on line 2: the record \"S 99999999999\" is out of range (S 0 to S 290).\n"},
      {"empty stat cell", withCell("I 12", 14, ""), "Error on line 2: the \"Damage\" cell of I 12 is empty.\n"},
      {"quoted empty stat cell", withCell("I 12", 14, "\"\""), "Error on line 2: the \"Damage\" cell of I 12 is empty.\n"},
      {"a minus sign alone in a stat cell", withCell("I 12", 14, "-"),
       "Error on line 2: the \"Damage\" cell of I 12 is not a whole number: \"-\".\n"},
      {"a quoted plus sign alone in an attachment cell", withCell("I 12", 65, " \"+\" "),
       "Error on line 2: the \"Silencer?\" cell of I 12 is not a whole number: \" \"+\" \".\n"},
      {"n/a in a weapon's cell", withCell("I 12", 14, "n/a"),
       "Error on line 2: the \"Damage\" cell of I 12 is not a whole number: \"n/a\".\n"},
      {"decimal number", withCell("I 12", 31, "12.5"),
       "Error on line 2: the \"Attack Type\" cell of I 12 is not a whole number: \"12.5\".\n"},
      {"number and word", withCell("I 12", 6, "1 2"),
       "Error on line 2: the \"Class1\" cell of I 12 is not a whole number: \"1 2\".\n"},
      {"empty attachment cell", withCell("I 12", 65, ""), "Error on line 2: the \"Silencer?\" cell of I 12 is empty.\n"},
      {"word in an attachment cell", withCell("I 12", 72, "yes"),
       "Error on line 2: the \"Barrel Extender?\" cell of I 12 is not a whole number: \"yes\".\n"},
      {"number beyond 32 bits", withCell("I 12", 70, "4294967296"),
       "Error on line 2: the \"Duckbill?\" cell of I 12 holds a number too large to store: \"4294967296\".\n"},
      {"too large for 8 bits", withCell("I 12", 14, "300"),
       "Error on line 2: the \"Damage\" cell of I 12 holds 300, which does not fit (-128 to 255).\n"},
      {"too small for 8 bits", withCell("I 12", 46, "-129"),
       "Error on line 2: the \"Repair\" cell of I 12 holds -129, which does not fit (-128 to 255).\n"},
      {"too large for 16 bits", withCell("I 12", 18, "65536"),
       "Error on line 2: the \"Range\" cell of I 12 holds 65536, which does not fit (-32768 to 65535).\n"},
      {"short name too long", withCell("I 12", 1, fullName + "X"),
       "Error on line 2: the \"Short Name\" text of I 12 is longer than 80 characters: \"" + std::string(48, 'N') +
           "...\".\n"},
      {"A name too long", "A 1\tABCDEFGHIJKLMNOPQRSTU\tx",
       "Error on line 2: the first name of A 1 is longer than 20 characters: \"ABCDEFGHIJKLMNOPQRSTU\".\n"},
      {"S text too long", "S 1\t" + std::string(256, 's'),
       "Error on line 2: the text of S 1 is longer than 255 bytes: \"" + std::string(48, 's') + "...\".\n"},
      {"byte 0xFF in a description", withCell("I 12", 5, "Caf\xFF"),
       "Error on line 2: the \"Kestrel's Description\" text of I 12 holds the byte 0xFF, which the description files "
       "cannot store: \"Caf\xC3\xBF\".\n"},
      {"cut inside a text", "I 12\tGun\t\"Long", "Error on line 2: the file ends inside the \"Long Name\" text of I 12.\n"},
      {"cut inside the stat cells", cutBefore("I 12", 18),
       "Error on line 2: the file ends before the \"Range\" cell of I 12.\n"},
      {"line that stops among the stat cells", cutBefore("I 12", 18) + "\n" + line("I 13"),
       "Error on line 2: the line of I 12 ends before its \"Range\" cell.\n"},
      {"item line with nothing after its number", "I 12\n" + line("I 13"),
       "Error on line 2: the line of I 12 ends after its number.\n"},
      {"error on a later line", line("I 0") + "\n" + "\"Multi\nline\"\n",
       "Error while parsing! (34)\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(read(header() + entry.body), 1);
    EXPECT_EQ(output, entry.output);
  }
}

TEST_F(ReadStats, ErrorsNameTheLineWhereTheCellStarts) {
  // Item 1's description spans three lines; the next line's error is on
  // line 5 of the file.
  const std::string text = header() + line("I 1") + "\n" + withCell("I 2", 14, "x");
  EXPECT_EQ(read(text), 1);
  EXPECT_EQ(output, "Error on line 5: the \"Damage\" cell of I 2 is not a whole number: \"x\".\n");
}

TEST_F(ReadStats, TextsThatFillTheirFieldKeepNoTerminator) {
  const std::string text = header() + withCell("I 30", 1, std::string(80, 'F')) + "\n" + "A 6\t" +
                           std::string(20, 'a') + "\tb\n" + "S 11\t" + std::string(255, 's') + "\n";
  ASSERT_EQ(read(text), 0) << output;
  // Descriptions are stored with each character's code raised by one, so F is held as the code of
  // G. For the same reason byte 0xFF has no stored form: one more would wrap to 0, which ends a
  // text.
  for (int unit = 0; unit < 80; ++unit) ASSERT_EQ(store.itemTexts[stores::textAt(30, 0) + unit * 2], 'F' + 1);
  // Eighty units of two bytes fill bytes 0 to 159, so byte 160 is the first of the Long Name. A
  // terminator written after a full text would land there.
  EXPECT_EQ(store.itemTexts[stores::textAt(30, 160)], game->itemTexts[stores::textAt(30, 160)])
      << "the next field is not touched";
  EXPECT_EQ(aName(layoutOf(image).aFirst, 6), std::string(20, 'a'));
  EXPECT_EQ(sText(11), std::string(255, 's'));
  // The same check for S texts: 255 bytes fill slot 11, and a terminator would overwrite the first
  // byte of slot 12.
  EXPECT_EQ(image.bytes[layoutOf(image).sTexts + 12 * 255], game->executable[layoutOf(image).sTexts + 12 * 255]);
}

TEST_F(ReadStats, WritesOnlyLowBytesAndTheTerminator) {
  // The planted bytes are the first unit, 0x42 and 0x04, the high byte of the second unit, and
  // both bytes of the third. The new text A is encoded as 0x42 in the first low byte, and its
  // terminator goes into the second low byte, at start + 2. That is the one byte here the edit has
  // to set to zero; the high bytes and the unit after the terminator keep their values.
  const std::size_t start = stores::textAt(40, 0);
  store.itemTexts[start] = 0x42;
  store.itemTexts[start + 1] = 0x04;
  store.itemTexts[start + 3] = 0x7E;
  store.itemTexts[start + 4] = 0x55;
  store.itemTexts[start + 5] = 0x66;
  const auto before = store.itemTexts;
  ASSERT_EQ(read(header() + withCell("I 40", 1, "A")), 0) << output;
  EXPECT_EQ(store.itemTexts[start], 0x42);
  EXPECT_EQ(store.itemTexts[start + 1], 0x04);
  EXPECT_EQ(store.itemTexts[start + 2], 0x00);
  EXPECT_EQ(store.itemTexts[start + 3], 0x7E);
  EXPECT_EQ(store.itemTexts[start + 4], 0x55);
  EXPECT_EQ(store.itemTexts[start + 5], 0x66);
}

TEST_F(ReadStats, TheEndOfInputEndsTheRecordsWhereTheFileAllows) {
  // Cutting at the last tab removes the final attachment cell. An item line may end there at the
  // end of the file, while a file that ends among the stat cells is refused, as the cases of
  // RefusesWhatItCouldOnlyStoreWrongly show.
  const std::string item = line("I 12");
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"last S line with its line break", line("S 3") + "\n"},
      {"last S line without one", withCell("S 3", 1, "Done")},
      {"before an attachment cell", item.substr(0, item.rfind('\t'))},
      {"after an attachment cell's tab", item.substr(0, item.rfind('\t') + 1)},
      {"A line without a line break", "A 2\tx\ty"},
      {"end marks of an old editor", withCell("S 3", 1, "Done") + "\n\x1A\x1A"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(read(header() + entry.body), 0);
    EXPECT_EQ(output, "");
  }
  EXPECT_EQ(sText(3), "Done");
}

TEST_F(ReadStats, AnEndMarkInsideTheFileIsAnOrdinaryCharacter) {
  // The literal is split after \x1A because a hexadecimal escape takes in as many hex digits as
  // follow, and b is one of them. The byte counts as an end mark in a run at the very end of the
  // input, not in the middle, so S 4 after it is still read.
  ASSERT_EQ(read(header() + withCell("S 3", 1, "a\x1A" "b") + "\n" + withCell("S 4", 1, "after")), 0) << output;
  EXPECT_EQ(sText(3), "a\x1A" "b");
  EXPECT_EQ(sText(4), "after");
}

TEST_F(ReadStats, AnALineWithOneNameHasAnEmptySecondName) {
  // The line feed ends both the first name and the record, so the second name is stored as empty
  // and not left as the game had it. The A 8 line shows that the reader did not take the next
  // line's first cell for the missing name.
  ASSERT_EQ(read(header() + "A 7\tonly\n" + line("A 8")), 0) << output;
  EXPECT_EQ(aName(layoutOf(image).aFirst, 7), "only");
  EXPECT_EQ(aName(layoutOf(image).aSecond, 7), "");
  EXPECT_EQ(aName(layoutOf(image).aFirst, 8), "Alpha 8");
}

TEST_F(ReadStats, TheSeparatorAfterARecordNumberIsOneCharacter) {
  const std::string item7 = line("I 7");
  // `afterNumber` begins with the Short Name, and `restOf7` with the tab that ends it. The test
  // can thus put its own separator and Short Name before the rest of a complete item line.
  const std::string afterNumber = item7.substr(item7.find('\t') + 1);
  const std::string restOf7 = afterNumber.substr(afterNumber.find('\t'));
  ASSERT_EQ(read(header() + "A 1 Hello\tWorld\n" + "S 4 Hi\n" + "A 2  Two\tspaces\n" + "I 7 Short" + restOf7 + "\n" +
                 "I 8 \t" + afterNumber + "\n" + "\"S 5\" Quoted\n" + "S 6x Lost"),
            0)
      << output;
  EXPECT_EQ(aName(layoutOf(image).aFirst, 1), "Hello");
  EXPECT_EQ(aName(layoutOf(image).aSecond, 1), "World");
  EXPECT_EQ(sText(4), "Hi");
  EXPECT_EQ(aName(layoutOf(image).aFirst, 2), " Two") << "one space is the separator, the next is text";
  EXPECT_EQ(itemText(0, 7), "Short");
  EXPECT_EQ(itemText(0, 8), afterNumber.substr(0, afterNumber.find('\t')))
      << "spaces and then the tab are one separator";
  EXPECT_EQ(sText(5), "Quoted");
  EXPECT_EQ(sText(6), " Lost") << "any other character after the number is the separator";
}

// A file of Windows-1252 bytes as a spreadsheet that read it as ISO-8859-1
// saves it in UTF-8 or UTF-16: every byte becomes the character of its
// number.
std::string utf8Of(const std::string& bytes) {
  // Bytes below 0x80 are the same in UTF-8. The others need two bytes, the top two bits in the
  // first and the low six in the second: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. The
  // shift binds tighter than the bitwise or, so the first needs no brackets.
  std::string result;
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
      result += byte;
    } else {
      result += static_cast<char>(0xC0 | code >> 6);
      result += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return result;
}
std::string utf16Of(const std::string& bytes, bool bigEndian) {
  // The first two bytes are the byte order mark, FE FF for big endian and FF FE for little endian.
  // Each byte of the text then becomes one 16-bit unit whose other half is zero. The braces build
  // a string of two characters; round brackets would pick the constructor that takes a count and a
  // character.
  std::string result = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char byte : bytes) {
    result += bigEndian ? std::string{'\0', byte} : std::string{byte, '\0'};
  }
  return result;
}

TEST_F(ReadStats, ReadsEveryEncodingAsTheSameBytes) {
  // Make's plain bytes give the reference result. Each encoded form of the same text then starts
  // from a fresh game and must leave identical buffers.
  ASSERT_EQ(read(*made), 0) << output;
  const platform::ByteBuffer executable = image.bytes;
  const std::vector<std::uint8_t> itemTexts = store.itemTexts;
  const std::vector<std::uint8_t> shopTexts = store.shopTexts;
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8Of(*made)},
      {"UTF-8 without one", utf8Of(*made)},
      {"UTF-16 LE", utf16Of(*made, false)},
      {"UTF-16 BE", utf16Of(*made, true)},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    SetUp();
    ASSERT_EQ(read(entry.text), 0) << output;
    EXPECT_TRUE(image.bytes == executable);
    EXPECT_TRUE(store.itemTexts == itemTexts);
    EXPECT_TRUE(store.shopTexts == shopTexts);
  }
  // The characters Windows-1252 puts at 0x80 to 0x9F, as their own bytes.
  ASSERT_EQ(read(header() + withCell("S 3", 1, u8"\u20AC\u201A\u0192\u2122\u0178 \u00E9")), 0) << output;
  EXPECT_EQ(sText(3), "\x80\x82\x83\x99\x9F \xE9");
  // Windows-1252 bytes that happen to be valid UTF-8 nowhere but at the
  // start are read as bytes.
  ASSERT_EQ(read(header() + withCell("S 3", 1, "\xC3\xA9") + "\n" + withCell("S 4", 1, "\xE9")), 0) << output;
  EXPECT_EQ(sText(3), "\xC3\xA9");
  // Bytes that look like UTF-8 without being it: an encoded surrogate, and
  // Windows-1252's own accents and signs.
  for (const std::string bytes : {"\xED\xA0\x80", "Caf\xE9 25\xB0" "C \xB1" "1"}) {
    SetUp();
    ASSERT_EQ(read(header() + withCell("S 3", 1, bytes)), 0) << output;
    EXPECT_EQ(sText(3), bytes);
  }
}

// Plain bytes are passed over in bulk; UTF-16 is read a character at a
// time. Both must store the same bytes and refuse with the same message.
TEST_F(ReadStats, BulkAndCharacterReadingAgree) {
  const std::string item = line("I 12");
  const std::string text(300, 'x');
  // Each input aims at a place where passing over many bytes at once could differ from reading
  // them singly: quotes, carriage returns, end marks, bytes that cannot be stored and texts at or
  // beyond their field's length. Some are accepted and some refused, and the status is compared
  // along with the message.
  const std::string inputs[] = {
      *made,
      header() + withCell("I 12", 1, "\"Say \"\"hi\"\" now\"") + "\r\n" + withCell("I 13", 2, "a\"b\"\"c"),
      header() + withCell("I 12", 1, "CR\rin\rtext") + "\n" + withCell("I 13", 3, "end\x1A mark\x1A inside"),
      header() + withCell("I 12", 3, text),                          // longer than its field
      header() + withCell("I 12", 2, "ab\xFF" "cd"),                 // 0xFF in a description
      header() + withCell("I 12", 1, "zero\0byte"),                  // a zero byte ends the text
      header() + withCell("S 3", 1, "tabs\tand \"quotes\" dropped") + "\n" + withCell("S 4", 1, std::string(255, 's')),
      header() + withCell("S 3", 1, std::string(256, 's')),
      header() + withCell("A 2", 1, "\"First\"") + "\t\t\t\n" + withCell("A 3", 2, std::string(21, 'a')),
      header() + withCell("I 150", 20, "\"n/a\r\x1A") + "\n" + item,   // an n/a cell passed over whatever it holds
      header() + item.substr(0, item.size() - 3) + "\x1A\x1A\x1A",   // end marks end the input
      header() + item + "\t\t\r\n" + item,                         // a trailing tab
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.size() < 200 ? input.substr(0, 200) : "the whole file");
    SetUp();
    const int bulk = read(input);
    // The results of the first read have to be saved before SetUp, which replaces the image and
    // the store that the second read fills.
    const std::string bulkOutput = output;
    const platform::ByteBuffer executable = image.bytes;
    const stores::DescriptionStore texts = store;
    SetUp();
    EXPECT_EQ(read(utf16Of(input, false)), bulk);
    EXPECT_EQ(output, bulkOutput);
    EXPECT_TRUE(image.bytes == executable);
    EXPECT_TRUE(store.itemTexts == texts.itemTexts && store.shopTexts == texts.shopTexts);
  }
}

TEST_F(ReadStats, RefusesCharactersNoGameTextHolds) {
  // The part shared by the two U+FFFD cases. The character itself is shown as an escape with its
  // number, since printing it would not tell the user which character the file holds.
  const std::string lost =
      ", which stands for a character lost when the file was opened with the wrong character set: \"Caf\\u{FFFD}\". "
      "Open the file that make wrote again choosing Western Europe (Windows-1252 or ISO-8859-1); see "
      "docs/spreadsheets.md.\n";
  const std::string outside = ", which is not in the Windows-1252 character set of the game's texts: ";
  const struct {
    const char* name;
    std::string body;
    std::string output;
  } cases[] = {
      {"U+FFFD in a description", withCell("I 12", 2, u8"Caf\uFFFD"),
       "Error on line 2: the \"Long Name\" text of I 12 holds U+FFFD" + lost},
      {"U+FFFD in an S text", "S 2\t" + std::string(u8"Caf\uFFFD"), "Error on line 2: the text of S 2 holds U+FFFD" + lost},
      {"a character outside the set in an A name", "A 1\tx\t" + std::string(u8"Smile \u263A"),
       "Error on line 2: the second name of A 1 holds the character U+263A" + outside + "\"Smile \\u{263A}\".\n"},
      {"one beyond the 16-bit range", withCell("I 12", 4, u8"\U0001F600"),
       "Error on line 2: the \"Kestrel's Name\" text of I 12 holds the character U+1F600" + outside +
           "\"\\u{1F600}\".\n"},
      {"one that starts a line", u8"\u2603 I 3\t", "Error on line 2: the first cell of the line holds the character U+2603" +
                                                      outside + "\"\\u{2603}\".\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(read(header() + entry.body), 1);
    EXPECT_EQ(output, entry.output);
  }
}

TEST_F(ReadStats, MessagesShowControlCharactersVisibly) {
  // Control characters appear as escapes, a backslash is doubled, and bytes with a Windows-1252
  // character are printed as UTF-8, so E9 becomes C3 A9. Byte 0x81 has no character there and is
  // shown as \x81. The cut after 48 counts the characters of the text, not of the escapes: four
  // special ones and 44 letters s.
  const struct {
    const char* name;
    std::string body;
    std::string output;
  } cases[] = {
      {"escape sequence in a number", withCell("I 12", 14, "\x1B[2J"),
       "Error on line 2: the \"Damage\" cell of I 12 is not a whole number: \"\\x1B[2J\".\n"},
      {"line breaks and tabs in a text", "S 1\t\"\r\x7F\\\t" + std::string(252, 's') + "\x81\xE9\"",
       "Error on line 2: the text of S 1 is longer than 255 bytes: \"\\r\\x7F\\\\\\t" + std::string(44, 's') +
           "...\".\n"},
      {"accented letters in UTF-8", withCell("I 12", 1, std::string(80, 'x') + "\xE9"),
       "Error on line 2: the \"Short Name\" text of I 12 is longer than 80 characters: \"" + std::string(48, 'x') +
           "...\".\n"},
      {"unassigned byte", withCell("I 12", 14, "\x81\xE9"),
       "Error on line 2: the \"Damage\" cell of I 12 is not a whole number: \"\\x81\xC3\xA9\".\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(read(header() + entry.body), 1);
    EXPECT_EQ(output, entry.output);
  }
}

}  // namespace

// The line number in `text` of the line starting at `at`.
static long lineAt(const std::string& text, std::size_t at) {
  // Counts each line feed before `at`, including those inside descriptions, because the reader's
  // messages number the lines of the file and not the records.
  return 1 + static_cast<long>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// LibreOffice opening the text file with Comma and Semicolon ticked beside
// Tab splits a text at them; saving pads every row to the widest. Each such
// line is refused before any of its cells is judged, naming the first cell
// beyond the row's last.
TEST_F(ReadStats, ACellBeyondARowsLastIsRefusedNamingIt) {
  const std::string cause =
      ". A text was probably split at its commas or semicolons when the file was opened: open it again with Tab as "
      "the only separator, or use stats.xlsx.\n";
  // An item row has 73 cells. The extra tab in the Short Name pushes each later cell one place
  // right, so the old last value ends up in cell 74, and that is the cell the refusal has to
  // quote.
  const std::string item12 = line("I 12");
  const std::string lastOf12 = item12.substr(item12.rfind('\t') + 1);
  const struct {
    const char* name;
    std::string record, split;  // the line of `record` replaced by `split`
    std::string refusal;       // after "Error on line N: "
  } cases[] = {
      {"a comma in an item text", "I 12", withCell("I 12", 1, "Big\t gun"),
       "the line of I 12 has a cell after its last one (cell 74): \"" + lastOf12 + "\"" + cause},
      {"a comma in an A name", "A 3", "A 3\tFoo\t bar\tBaz",
       "the line of A 3 has a cell after its last one (cell 4): \"Baz\"" + cause},
      {"commas only in S texts", "S 7", "S 7\tHello\t commander\t welcome back.",
       "the line of S 7 has a cell after its last one (cell 3): \" commander\"" + cause},
      {"a quoted cell beyond", "A 3", "A 3\tFoo\tBar\t\t\"x\ty\"",
       "the line of A 3 has a cell after its last one (cell 5): \"x\\ty\"" + cause},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // Every other line padded to the widest, with empty cells.
    std::string text;
    std::size_t at = 0;
    std::size_t splitAt = 0;
    // Walks make's text one line at a time, with `at` on the first character and the line break
    // left out. The last line may have no break, so its end is set to the end of the text, and the
    // step of 2 then ends the loop.
    for (std::size_t end; at < made->size(); at = end + 2) {
      end = made->find("\r\n", at);
      if (end == std::string::npos) end = made->size();
      const std::string current = made->substr(at, end - at);
      if (current == line(entry.record)) {
        // The offset is taken in the new text, not in make's, since that is the text the reader
        // numbers. It also stays 0 if the record was not found, which the check after the loop
        // catches.
        splitAt = text.size();
        text += entry.split + "\r\n";
      } else {
        text += current + (current.rfind("I ", 0) == 0 || at == 0 ? "\t\t" : "\t\t\t") + "\r\n";
      }
    }
    // A line of an item's text that holds a line break is no line of its own.
    ASSERT_NE(splitAt, 0u);
    SetUp();
    EXPECT_EQ(read(text), 1);
    EXPECT_EQ(output, "Error on line " + std::to_string(lineAt(text, splitAt)) + ": " + entry.refusal);
  }
  // Padded with empty cells only, every line reads as make's.
  SetUp();
  // The header here has two empty cells more than make's and is accepted. A further heading with a
  // name in it is refused, as the Notes case of the next test shows, so the count looks past empty
  // cells at the end.
  EXPECT_EQ(read(header().substr(0, header().size() - 2) + "\t\t\r\n" + line("I 12") + "\t\t\r\nS 7\t\"a\tb\"\t\t\r\n" +
                 "A 3\tx\ty\t\"\"\t\r\n"),
            0)
      << output;
  EXPECT_EQ(sText(7), "a\tb") << "a quoted S text keeps its tab";
  EXPECT_EQ(aName(layoutOf(image).aSecond, 3), "y");
  // A tab after an item line's last cell, a weapon's or another item's, is
  // an empty cell: padding, not the start of a line.
  for (const std::string& padded : {line("I 0") + "\t\n" + line("I 1"), line("I 150") + "\t\n"}) {
    SetUp();
    EXPECT_EQ(read(header() + padded), 0) << output;
  }
}

// When the header is not make's, the line after the count names the cause
// where it is recognised.
TEST_F(ReadStats, AHeaderThatIsNoStatsFilesIsNamed) {
  // Swapping the tabs for another separator leaves a header with no tabs, which is why both CSV
  // messages report 0 headings. The reader has to look for make's headings between the new
  // separators to tell a CSV file from some other text.
  std::string commas = header(), semicolons = header();
  std::replace(commas.begin(), commas.end(), '\t', ',');
  std::replace(semicolons.begin(), semicolons.end(), '\t', ';');
  const struct {
    const char* name;
    std::string text, output;
  } cases[] = {
      {"a comma CSV", commas + line("I 0"),
       "Error while parsing!  (0 Headings)\nThe file is a CSV file: its headings are separated by commas, not tabs. "
       "Save it again as Text CSV with Tab as the separator, or use stats.xlsx.\n"},
      {"a semicolon CSV", semicolons + line("I 0"),
       "Error while parsing!  (0 Headings)\nThe file is a CSV file: its headings are separated by semicolons, not "
       "tabs. Save it again as Text CSV with Tab as the separator, or use stats.xlsx.\n"},
      {"a readme", "Read me first\tplease\nThen play.\n",
       "Error while parsing!  (1 Headings)\nThe file is not a stats file: its first line is not the headings make "
       "writes.\n"},
      {"a heading short", header().substr(header().find('\t') + 1),
       "Error while parsing!  (71 Headings)\nIf you are using a textfile from an older version, you\nuse MAKE to "
       "create a new textfile.  See documentation.\n"},
      {"a heading beyond make's", header().substr(0, header().size() - 2) + "\tNotes\r\n",
       "Error while parsing!  (73 Headings)\nIf you are using a textfile from an older version, you\nuse MAKE to "
       "create a new textfile.  See documentation.\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    SetUp();
    EXPECT_EQ(read(entry.text), 1);
    EXPECT_EQ(output, entry.output);
  }
}

// Calc's copy of a whole row onto the next: the record twice, the next one
// missing.
TEST_F(ReadStats, APastedRowIsRefusedNamingTheMissingRecord) {
  std::string text = *made;
  // The line breaks on both sides make sure the match is the whole line of I 13, and adding 2
  // moves from the break before it to its first character. Replacing it with the line of I 12 puts
  // the same record on two neighbouring lines while I 13 appears nowhere.
  const std::size_t at = text.find("\r\n" + line("I 13") + "\r\n") + 2;
  text.replace(at, line("I 13").size(), line("I 12"));
  const long pasted = lineAt(text, at);
  EXPECT_EQ(read(text), 1);
  EXPECT_EQ(output, "Error on line " + std::to_string(pasted) + ": I 12 is given twice (lines " +
                        std::to_string(pasted - 1) + " and " + std::to_string(pasted) +
                        ") and I 13 is missing: a pasted row probably carried its Offset cell. Put \"I 13\" back in "
                        "the first cell of line " + std::to_string(pasted) + ".\n");
  // Every record there, one of them twice: no paste.
  SetUp();
  EXPECT_EQ(read(*made + "\r\n" + line("I 12")), 0) << output;
  // A mod lists only some records.
  SetUp();
  // The first heading is six characters long, so cutting those off and putting Mod in their place
  // keeps the tab after it and the number of headings. I 13 is missing here as well, but in a mod
  // that says nothing about a pasted row.
  EXPECT_EQ(read("Mod" + header().substr(6) + line("I 12") + "\n" + line("I 12") + "\n" + line("I 14") + "\n"), 0)
      << output;
}

// Text pasted from a web page or macOS holds decomposed letters; Gnumeric
// writes negative numbers with U+2212.
TEST_F(ReadStats, DecomposedLettersAreComposedAndAMinusSignIsAMinus) {
  // The combining marks are put in after the conversion, because utf8Of would treat their bytes as
  // single characters and encode them a second time. The words in capitals are placeholders: CC 81
  // is a combining acute accent, CC 88 a combining diaeresis and E2 88 92 the minus sign U+2212.
  std::string text = utf8Of(header() + withCell("I 12", 1, "CafeACUTE UberUMLAUT") + "\n");
  text.replace(text.find("ACUTE"), 5, "\xCC\x81");
  text.replace(text.find("UberUMLAUT"), 10, "U\xCC\x88" "ber");
  std::string minus = utf8Of(header() + withCell("I 12", 14, "MINUS5") + "\n");
  minus.replace(minus.find("MINUS"), 5, "\xE2\x88\x92");
  ASSERT_EQ(read(text), 0) << output;
  EXPECT_EQ(itemText(0, 12), "Caf\xE9 \xDC" "ber");
  SetUp();
  ASSERT_EQ(read(minus), 0) << output;
  // The cell reads as -5, and its low eight bits are 256 - 5 = 251.
  EXPECT_EQ(field(0, "Damage", 12), 251u);
  // A mark with no letter of Windows-1252 to compose with stays refused.
  std::string lone = utf8Of(header() + withCell("I 12", 1, "qACUTE") + "\n");
  lone.replace(lone.find("ACUTE"), 5, "\xCC\x81");
  SetUp();
  EXPECT_EQ(read(lone), 1);
  EXPECT_EQ(output.rfind("Error on line 2: the \"Short Name\" text of I 12 holds the character U+0301", 0), 0u)
      << output;
}

// The mod mark in any letter case; a text that merely begins with the
// empty-text mark is stored as written.
TEST_F(ReadStats, AModMarkInAnyCaseAndTextsThatBeginWithTheEmptyMark) {
  const std::string modHeader = "MOD" + header().substr(6);
  // A cell that is exactly the mark empties the text. With a letter or even a single space after
  // it, it is ordinary text. Empty cells in a mod leave the game's value alone, so each line names
  // the one text it changes and closes the five text cells with tabs.
  ASSERT_EQ(read(modHeader + "I 12\t<empty>x\t\t\t\t\t\nI 13\t<empty>\t\t\t\t\t\nI 14\t\t<empty> \t\t\t\t\n"), 0)
      << output;
  EXPECT_EQ(itemText(0, 12), "<empty>x");
  EXPECT_EQ(itemText(0, 13), "");
  EXPECT_EQ(itemText(1, 14), "<empty> ");
}

}  // namespace statsfile

namespace statsfile {
namespace {

// The lines of a stats file or a mod that give one place several times: a
// repeated line's stat and text, and two items' cells that are one byte. A
// line that leaves the place as the game holds it and one edit, in either
// order, keep the edit; two different edits are refused naming the line
// that made the earlier edit, even when a line before it gave the game's
// own value.
TEST_F(ReadStats, APlaceGivenSeveralTimesIsDecidedByTheEditInAFileAndAMod) {
  const SharedByte shared = sharedByte();
  ASSERT_GE(shared.second, 0) << "the demo's V1.05 has overlapping categories";
  const std::string a = "I " + std::to_string(shared.first);
  const std::string b = "I " + std::to_string(shared.second);
  const int heldByte = game->executable[shared.address];
  const std::string held = std::to_string(heldByte);
  // The two edits must differ from the game's byte and from each other. The first is 7 or 8 and
  // the second 5 or 6, each moving to its alternative when the game already holds the first
  // choice: a held 7 gives 8 and 5, a held 5 gives 7 and 6.
  const std::string edit = std::to_string(heldByte == 7 ? 8 : 7);
  const std::string other = std::to_string(heldByte == 5 ? 6 : 5);
  const std::string headingA = gridColumns[static_cast<std::size_t>(shared.firstColumn)].heading;
  const std::string headingB = gridColumns[static_cast<std::size_t>(shared.secondColumn)].heading;
  // The table below writes cells 14 and 2 as plain numbers and their headings into the expected
  // messages. These checks stop the test if the columns ever move.
  ASSERT_EQ(std::string(gridColumns[14].heading), "Damage");
  ASSERT_EQ(std::string(gridColumns[2].heading), "Long Name");
  // Damage is field 8 of the first category. The stat columns start at cell 6, which makes it cell
  // 14 of the line.
  const std::uint32_t damage = catalogue::fieldAddress(1, 0, catalogue::statCategories[0].fields[8], 12);
  const int heldDamage = game->executable[damage];
  // The unedited Long Name is needed as a cell value that counts as no edit, so it is read from a
  // freshly set up store.
  const std::string longName = [&] {
    SetUp();
    return itemText(1, 12);
  }();
  ASSERT_FALSE(longName.empty());
  // A line's cells: (cell, value) pairs on the record's line.
  struct Cell {
    int cell;
    std::string value;
  };
  // The cells of a line must be listed from left to right, because a mod's row is built by adding
  // the tabs between one cell and the next.
  struct Line {
    std::string record;
    std::vector<Cell> cells;
  };
  // `here` is the record of the later line, where the error is reported, and its value comes first
  // in the message. The heading goes with the record, so the two headings swap when the later line
  // belongs to the lower item. `earlier` must be the other item of the pair.
  const auto sharedRefusal = [&](int line, const std::string& here, const std::string& byHere, int earlierLine,
                                 const std::string& earlier, const std::string& byEarlier) {
    const bool firstHere = here == a;
    return "Error on line " + std::to_string(line) + ": the \"" + (firstHere ? headingA : headingB) +
           "\" cell of " + here + " and the \"" + (firstHere ? headingB : headingA) + "\" cell of " + earlier +
           " (on line " + std::to_string(earlierLine) + ") are the same byte of the game, and both change it, to " +
           byHere + " and to " + byEarlier + ". Keep one of the two edits.\n";
  };
  const struct {
    const char* name;
    std::vector<Line> lines;
    int kept;                // the shared byte after them, when accepted
    int keptDamage;          // I 12's Damage
    std::string keptLongName;
    // Also decides which of the fields above count: with a message the kept values are not looked
    // at, so refused cases fill them with zeros and an empty text.
    std::string message;     // empty: accepted
  } cases[] = {
      {"the shared byte as the game holds it twice",
       {{a, {{shared.firstColumn, held}}}, {b, {{shared.secondColumn, held}}}}, heldByte, heldDamage, longName, ""},
      {"the shared byte edited by the first",
       {{a, {{shared.firstColumn, edit}}}, {b, {{shared.secondColumn, held}}}}, std::stoi(edit), heldDamage,
       longName, ""},
      {"the shared byte edited by the second",
       {{a, {{shared.firstColumn, held}}}, {b, {{shared.secondColumn, edit}}}}, std::stoi(edit), heldDamage,
       longName, ""},
      {"the shared byte edited twice alike",
       {{a, {{shared.firstColumn, edit}}}, {b, {{shared.secondColumn, edit}}}}, std::stoi(edit), heldDamage,
       longName, ""},
      {"the shared byte edited twice",
       {{a, {{shared.firstColumn, edit}}}, {b, {{shared.secondColumn, other}}}}, 0, 0, "",
       sharedRefusal(3, b, other, 2, a, edit)},
      {"the shared byte as held, edited, then edited again",
       {{a, {{shared.firstColumn, held}}}, {b, {{shared.secondColumn, edit}}}, {a, {{shared.firstColumn, other}}}},
       0, 0, "", sharedRefusal(4, a, other, 3, b, edit)},
      {"a repeated line's stat edited by the first",
       {{"I 12", {{14, "99"}}}, {"I 12", {{14, std::to_string(heldDamage)}}}}, heldByte, 99, longName, ""},
      {"a repeated line's stat edited by the second",
       {{"I 12", {{14, std::to_string(heldDamage)}}}, {"I 12", {{14, "99"}}}}, heldByte, 99, longName, ""},
      {"a repeated line's stat edited twice",
       {{"I 12", {{14, "99"}}}, {"I 12", {{14, "77"}}}}, 0, 0, "",
       "Error on line 3: the \"Damage\" cell of I 12 and the \"Damage\" cell of I 12 (on line 2) are the same byte "
       "of the game, and both change it, to 77 and to 99. Keep one of the two edits.\n"},
      {"a repeated line's stat as held, edited, then edited again",
       {{"I 12", {{14, std::to_string(heldDamage)}}}, {"I 12", {{14, "99"}}}, {"I 12", {{14, "77"}}}}, 0, 0, "",
       "Error on line 4: the \"Damage\" cell of I 12 and the \"Damage\" cell of I 12 (on line 3) are the same byte "
       "of the game, and both change it, to 77 and to 99. Keep one of the two edits.\n"},
      {"a repeated line's stat edited, as held, then edited again",
       {{"I 12", {{14, "99"}}}, {"I 12", {{14, std::to_string(heldDamage)}}}, {"I 12", {{14, "77"}}}}, 0, 0, "",
       "Error on line 4: the \"Damage\" cell of I 12 and the \"Damage\" cell of I 12 (on line 2) are the same byte "
       "of the game, and both change it, to 77 and to 99. Keep one of the two edits.\n"},
      {"the shared byte edited, as held, then edited again",
       {{a, {{shared.firstColumn, edit}}}, {b, {{shared.secondColumn, held}}}, {b, {{shared.secondColumn, other}}}},
       0, 0, "", sharedRefusal(4, b, other, 2, a, edit)},
      {"a repeated text edited, as held, then edited again",
       {{"I 12", {{2, "One"}}}, {"I 12", {{2, longName}}}, {"I 12", {{2, "Two"}}}}, 0, 0, "",
       "Error on line 4: the \"Long Name\" text of I 12 is given twice, and both change it: to \"Two\" here and to "
       "\"One\" on line 2. Keep one of the two edits.\n"},
      {"a repeated text edited by the first", {{"I 12", {{2, "Edited"}}}, {"I 12", {{2, longName}}}}, heldByte,
       heldDamage, "Edited", ""},
      {"a repeated text edited by the second", {{"I 12", {{2, longName}}}, {"I 12", {{2, "Edited"}}}}, heldByte,
       heldDamage, "Edited", ""},
      {"a repeated text edited twice", {{"I 12", {{2, "One"}}}, {"I 12", {{2, "Two"}}}}, 0, 0, "",
       "Error on line 3: the \"Long Name\" text of I 12 is given twice, and both change it: to \"Two\" here and to "
       "\"One\" on line 2. Keep one of the two edits.\n"},
      {"a repeated text as held, edited, then edited again",
       {{"I 12", {{2, longName}}}, {"I 12", {{2, "One"}}}, {"I 12", {{2, "Two"}}}}, 0, 0, "",
       "Error on line 4: the \"Long Name\" text of I 12 is given twice, and both change it: to \"Two\" here and to "
       "\"One\" on line 3. Keep one of the two edits.\n"},
  };
  for (const bool mod : {false, true}) {
    SCOPED_TRACE(mod ? "a mod" : "a stats file");
    for (const auto& entry : cases) {
      SCOPED_TRACE(entry.name);
      std::string text = mod ? "Mod" + header().substr(6) : header();
      for (const Line& given : entry.lines) {
        // A stats file's line is make's with the cells replaced; a mod's
        // holds only them.
        std::string row = mod ? given.record : line(given.record);
        // A mod's row starts as the bare record, standing at cell 0. For Damage it gets 14 tabs
        // and the value, which leaves `at` at 14 for the next cell.
        int at = 0;  // the mod's cell its row ends in
        for (const Cell& cell : given.cells) {
          if (mod) {
            row += std::string(static_cast<std::size_t>(cell.cell - at), '\t') + cell.value;
            at = cell.cell;
          } else {
            std::size_t start = 0;
            for (int index = 0; index < cell.cell; ++index) start = row.find('\t', start) + 1;
            const std::size_t end = row.find('\t', start);
            row.replace(start, end - start, cell.value);
          }
        }
        // A description text ends at a tab only.
        if (mod && at <= catalogue::descriptionColumns) {
          row += std::string(static_cast<std::size_t>(catalogue::descriptionColumns + 1 - at), '\t');
        }
        text += row + "\n";
      }
      SetUp();
      const int status = read(text);
      // An accepted text counts as having an empty message, so one comparison covers both
      // outcomes: a case that should be refused fails when it is accepted, and the other way
      // round.
      EXPECT_EQ(status == 0 ? "" : output, entry.message);
      if (status != 0) continue;
      EXPECT_EQ(image.bytes[shared.address], entry.kept);
      EXPECT_EQ(image.bytes[damage], entry.keptDamage);
      EXPECT_EQ(itemText(1, 12), entry.keptLongName);
    }
  }
}

// In a mod the empty-text mark is an edit like any other text, on a
// repeated line too: it empties a text the line before left as it was, and
// with a line before that changed the text it is two edits.
TEST_F(ReadStats, TheEmptyMarkOnARepeatedLineOfAModIsAnEdit) {
  const std::string longName = itemText(1, 12);
  ASSERT_FALSE(longName.empty());
  const std::string modHeader = "Mod" + header().substr(6);
  // Each line's texts, its Long Name the second, each ended by a tab.
  const auto texts = [](const std::string& name) { return "I 12\t\t" + name + "\t\t\t\t\n"; };
  ASSERT_EQ(read(modHeader + texts(longName) + texts("<empty>")), 0) << output;
  EXPECT_EQ(itemText(1, 12), "");
  SetUp();
  ASSERT_EQ(read(modHeader + texts("<empty>") + texts(longName)), 0) << output;
  EXPECT_EQ(itemText(1, 12), "");
  SetUp();
  // The middle line's empty cell gives no text at all, so it neither brings the name back nor
  // counts as a second edit, and the two marks agree with each other.
  ASSERT_EQ(read(modHeader + texts("<empty>") + texts("") + texts("<empty>")), 0) << output;
  EXPECT_EQ(itemText(1, 12), "");
  SetUp();
  // Both lines change the text in different ways. The mark appears in the message as the text it
  // stands for, an empty one, and not as it was typed.
  EXPECT_EQ(read(modHeader + texts("One") + texts("<empty>")), 1);
  EXPECT_EQ(output, "Error on line 3: the \"Long Name\" text of I 12 is given twice, and both change it: to \"\" here "
                    "and to \"One\" on line 2. Keep one of the two edits.\n");
}

}  // namespace
}  // namespace statsfile
