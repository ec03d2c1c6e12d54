/*
 * Each test stores cells one after another into a private copy of a demo game's executable image,
 * then checks the bytes, the changed state and the refusal text that result. The fixture's helpers
 * give each cell the next line number and hand it to storeStat or to the text field calls, so a
 * second cell meets whatever the first left in the target. The rule under test is that a value
 * equal to the game's own never undoes an edit, and that two different edits of one place are
 * refused. The last test checks the same rule on attachment pairs, through notePairFlag alone and
 * without the fixture.
 */
#include "statsfile/overlaps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "demo/demo_game.h"
#include "statsfile/cells.h"
#include "statsfile/columns.h"

namespace statsfile {
namespace {

// The first name of A `number` as the image holds it.
std::string firstNameOf(const ExeImage& image, int number) {
  std::string name;
  const std::uint32_t address = catalogue::aNameAddress(image.version, false, number);
  // A unit ends the name when its low byte is zero, whatever its high byte holds. The bound on
  // units stops a name that fills its field with no terminator from running into the bytes after
  // it.
  for (int unit = 0; unit < catalogue::aNameUnits && image.bytes[address + unit * 2] != 0; ++unit) {
    name += static_cast<char>(image.bytes[address + unit * 2]);
  }
  return name;
}

// The cells of a file stored into a V1.05 demo game one after another, as
// the readers store them, each on a line of its own.
class Overlaps : public ::testing::Test {
 protected:
  // The demo game is built once for the suite and shared. Its version, 1, must match the one given
  // to ExeImage in SetUp and to the catalogue calls in the tests, or the addresses would belong to
  // another layout.
  static void SetUpTestSuite() { game = new demo::DemoGame(demo::makeDemoGame(1)); }
  static void TearDownTestSuite() { delete game; }
  // Besides the framework's call before each test, the loops call this by hand, so every case
  // starts from the unedited game with no earlier writes on record.
  void SetUp() override {
    image = ExeImage{imageBytes(game->executable), "", 1};
    store = stores::DescriptionStore{game->itemTexts, game->shopTexts};
    target.reset(new RecordTarget{image, store, nullptr});
    // The target works on the image and store members themselves, which is why tests can read
    // results from `image`. Both are refilled before the target is rebuilt and its writes started.
    startStatWrites(*target);
    line = 1;
  }

  static std::uint32_t addressOf(int item, int column) {
    const Column& cell = gridColumns[static_cast<std::size_t>(column)];
    return catalogue::fieldAddress(1, cell.category, *cell.field, item);
  }
  // The next line's stat cell of `item` in `column`.
  bool stat(int item, int column, std::int32_t value) {
    const Column& cell = gridColumns[static_cast<std::size_t>(column)];
    CellPlace place;
    place.line = ++line;
    // A false return leaves the reason in the target's failure, where the tests read it.
    return storeStat(*target, place, item, cell.category, *cell.field, addressOf(item, column), CellStatus::ok, value,
                     Echo());
  }
  // The next line's first name of A `number`.
  bool firstName(int number, const std::string& value) {
    CellPlace place;
    place.line = ++line;
    TextField field = aNameField(*target, false, number);
    // The cast keeps characters from 0x80 up from turning negative where char is signed. An empty
    // value puts no character at all, and finishText alone then empties the field.
    for (const char character : value) {
      if (!putTextCharacter(field, place, static_cast<unsigned char>(character), target->failure)) return false;
    }
    return finishText(*target, field, place);
  }

  static demo::DemoGame* game;
  ExeImage image;
  stores::DescriptionStore store;
  std::unique_ptr<RecordTarget> target;
  long line = 1;
};

demo::DemoGame* Overlaps::game = nullptr;

// Item 4's Damage (column 14), a byte of its own, given on two lines.
TEST_F(Overlaps, AStatGivenTwiceKeepsTheEditAndRefusesTwo) {
  constexpr int item = 4;
  constexpr int damage = 14;
  ASSERT_STREQ(gridColumns[damage].heading, "Damage");
  // The three values are distinct whatever the game holds: a held 9 gives 10 and 8, a held 8 gives
  // 9 and 7, and anything else gives 9 and 8. Without that, an edit could equal the game's value
  // and count as none.
  const int held = image.bytes[addressOf(item, damage)];
  const int edit = held == 9 ? 10 : 9;
  const int other = held == 8 ? 7 : 8;
  const struct {
    const char* name;
    int first, second;
    int kept;       // the byte after both, when accepted
    bool changed;   // whether the game changed
    std::string message;  // empty: accepted
  } cases[] = {
      {"the game's value twice", held, held, held, false, ""},
      {"the same edit twice", edit, edit, edit, true, ""},
      {"the edit, then the game's value", edit, held, edit, true, ""},
      {"the game's value, then the edit", held, edit, edit, true, ""},
      {"two edits", edit, other, 0, true,
       "Error on line 3: the \"Damage\" cell of I 4 and the \"Damage\" cell of I 4 (on line 2) are the same byte of "
       "the game, and both change it, to " + std::to_string(other) + " and to " + std::to_string(edit) +
           ". Keep one of the two edits.\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    SetUp();
    ASSERT_TRUE(stat(item, damage, entry.first));
    const bool stored = stat(item, damage, entry.second);
    EXPECT_EQ(stored ? "" : target->failure.message(), entry.message);
    // A refused case is judged by its message alone; its `kept` and `changed` are not compared.
    if (!stored) continue;
    EXPECT_EQ(image.bytes[addressOf(item, damage)], entry.kept);
    EXPECT_EQ(cellsChangedGame(*target), entry.changed);
  }
}

// Two items' cells that are one byte of the executable, as the categories'
// records overlap.
TEST_F(Overlaps, CellsThatShareAByteKeepTheEditAndRefuseTwo) {
  struct Cell {
    int item;
    int column;
  };
  std::vector<Cell> cells;
  for (int item = 0; item < catalogue::itemCount; ++item) {
    for (int column = firstStatColumn; column < firstAttachmentColumn; ++column) {
      const Column& entry = gridColumns[static_cast<std::size_t>(column)];
      // The range check keeps out items that have no record in the category. Only one-byte fields
      // are taken, so equal addresses mean the two cells are wholly the same byte.
      if (catalogue::inRange(1, entry.category, item) && entry.field->type == catalogue::FieldType::u8) {
        cells.push_back({item, column});
      }
    }
  }
  // An item of -1 means no pair is found yet. The inner break leaves one loop only, and the outer
  // one stops because b.item is then no longer negative.
  Cell a{-1, 0}, b{-1, 0};
  for (std::size_t one = 0; one < cells.size() && b.item < 0; ++one) {
    for (std::size_t other = one + 1; other < cells.size(); ++other) {
      // Cells are listed item by item, so `a` belongs to the lower item and `b` to the higher.
      if (cells[one].item != cells[other].item &&
          addressOf(cells[one].item, cells[one].column) == addressOf(cells[other].item, cells[other].column)) {
        a = cells[one];
        b = cells[other];
        break;
      }
    }
  }
  ASSERT_GE(b.item, 0) << "V1.05's categories overlap";
  // The search ended on equal addresses, so the address of `a` serves for both cells.
  const std::uint32_t byte = addressOf(a.item, a.column);
  const int held = image.bytes[byte];
  const int edit = held == 9 ? 10 : 9;
  const struct {
    const char* name;
    int first, second;
    int kept;
    bool refused;
  } cases[] = {
      {"the edit in the first", edit, held, edit, false},
      {"the edit in the second", held, edit, edit, false},
      {"the same edit in both", edit, edit, edit, false},
      {"two edits", edit, edit + 1, 0, true},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    SetUp();
    ASSERT_TRUE(stat(a.item, a.column, entry.first));
    const bool stored = stat(b.item, b.column, entry.second);
    ASSERT_EQ(stored, !entry.refused);
    if (stored) {
      EXPECT_EQ(image.bytes[byte], entry.kept);
      continue;
    }
    // The later cell and its value come first in the message, the earlier one second: with 0 held,
    // the values read "to 10 and to 9".
    EXPECT_EQ(target->failure.message(),
              "Error on line 3: the \"" + std::string(gridColumns[static_cast<std::size_t>(b.column)].heading) +
                  "\" cell of I " + std::to_string(b.item) + " and the \"" +
                  gridColumns[static_cast<std::size_t>(a.column)].heading + "\" cell of I " + std::to_string(a.item) +
                  " (on line 2) are the same byte of the game, and both change it, to " + std::to_string(edit + 1) +
                  " and to " + std::to_string(edit) + ". Keep one of the two edits.\n");
  }
}

TEST_F(Overlaps, ATextGivenTwiceKeepsTheEditAndRefusesTwo) {
  const std::string held = firstNameOf(image, 3);
  // An empty name here would make the "emptied" case the game's text given twice, which changes
  // nothing, and its expected change would be wrong.
  ASSERT_FALSE(held.empty());
  const struct {
    const char* name;
    std::string first, second;
    std::string kept;
    bool changed;
    std::string message;  // empty: accepted
  } cases[] = {
      {"the game's text twice", held, held, held, false, ""},
      {"the same edit twice", "Edited", "Edited", "Edited", true, ""},
      {"the edit, then the game's text", "Edited", held, "Edited", true, ""},
      {"the game's text, then the edit", held, "Edited", "Edited", true, ""},
      {"emptied, then the game's text", "", held, "", true, ""},
      {"two edits", "One", "Two", "", true,
       "Error on line 3: the first name of A 3 is given twice, and both change it: to \"Two\" here and to \"One\" on "
       "line 2. Keep one of the two edits.\n"},
  };
  // Clearing a name is an edit like any other: after "", the game's own text on the next line does
  // not bring the name back.
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    SetUp();
    ASSERT_TRUE(firstName(3, entry.first));
    const bool stored = firstName(3, entry.second);
    EXPECT_EQ(stored ? "" : target->failure.message(), entry.message);
    if (!stored) continue;
    EXPECT_EQ(firstNameOf(image, 3), entry.kept);
    EXPECT_EQ(cellsChangedGame(*target), entry.changed);
  }
}

// A text cell is compared with what its field holds before it is stored:
// only the low bytes of 16-bit units count, and a text the same up to its
// terminator changes nothing. Each text differs from the game's at another
// place: inside the units compared together or after them, in length.
TEST_F(Overlaps, ATextIsStoredOnlyWhenItsCharactersDiffer) {
  const std::string held = "Nine char";
  const std::uint32_t name = catalogue::aNameAddress(1, false, 3);
  const std::uint32_t sText = catalogue::sTextAddress(1, 5);
  const struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"the same", held},        {"the first differs", "Xine char"}, {"the fourth differs", "NinX char"},
      {"the fifth differs", "Nine Xhar"}, {"the last differs", "Nine chaX"}, {"shorter", "Nine cha"},
      {"shorter by four", "Nine "},       {"longer", "Nine chars"},      {"empty", ""},
  };
  for (const bool units : {true, false}) {
    SCOPED_TRACE(units ? "an A name, of 16-bit units" : "an S text, of bytes");
    for (const auto& entry : cases) {
      SCOPED_TRACE(entry.name);
      // The image is replaced here, so the pointer into its bytes has to be taken afterwards, in
      // each case anew.
      SetUp();
      // The game's text, with high bytes that are no part of it and a
      // character after its terminator.
      std::uint8_t* field = image.bytes.data() + (units ? name : sText);
      const int stride = units ? 2 : 1;
      // The text is written straight into the image, past the storing code, so the target sees it
      // as the game's own and not as an edit. The loop runs one past the last character to write
      // the terminator.
      for (std::size_t index = 0; index <= held.size(); ++index) {
        field[index * stride] = index < held.size() ? static_cast<std::uint8_t>(held[index]) : 0;
        // These run from 0x40 to 0x49 and are never zero, the terminator's included. A comparison
        // of whole units would find "the same" text different, and a store of whole units would
        // show up in the final comparison.
        if (units) field[index * 2 + 1] = static_cast<std::uint8_t>(0x40 + index);
      }
      // This lands at index 10, just past the terminator at 9. "Nine chars" needs that place for
      // its own terminator, while the other texts must leave it alone.
      field[(held.size() + 1) * stride] = 'z';
      const platform::ByteBuffer before = image.bytes;
      CellPlace place;
      place.line = 2;
      TextField text = units ? aNameField(*target, false, 3) : sTextField(*target, 5);
      for (const char character : entry.value) {
        ASSERT_TRUE(putTextCharacter(text, place, static_cast<unsigned char>(character), target->failure));
      }
      ASSERT_TRUE(finishText(*target, text, place));
      const bool changed = entry.value != held;
      EXPECT_EQ(cellsChangedGame(*target), changed);
      // Stored in place: the characters and the terminator, nothing else.
      platform::ByteBuffer expected = before;
      if (changed) {
        // Stepping by the stride leaves the high bytes of 16-bit units as they were. For the empty
        // text the loop runs once and puts a single zero at the start.
        for (std::size_t index = 0; index <= entry.value.size(); ++index) {
          expected[(units ? name : sText) + index * stride] =
              index < entry.value.size() ? static_cast<std::uint8_t>(entry.value[index]) : 0;
        }
      }
      // The whole image is compared, so a stray write anywhere fails the case. Comparing inside
      // EXPECT_TRUE keeps a failure from printing both buffers.
      EXPECT_TRUE(image.bytes == expected);
    }
  }
}

// The outcome does not depend on the order of the flags: with the pair held, false then true still
// ends unmarked, since only false differs from the table.
TEST(NotePairFlag, ThePairsEditIsTheFlagThatDiffersFromTheTable) {
  const struct {
    const char* name;
    bool held;
    std::vector<bool> flags;
    bool marked;
  } cases[] = {
      {"added", false, {true}, true},         {"removed", true, {false}, false},
      {"added, then as held", false, {true, false}, true},
      {"as held, then added", false, {false, true}, true},
      {"removed, then as held", true, {false, true}, false},
      {"as held twice", true, {true, true}, true},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    PairWrites pairs;
    // Both tables have one entry for each host and kind, at host * kindCount + kind, and must be
    // sized before the first flag is noted. An entry of -1 stands for a pair with no edit yet.
    pairs.editAt.assign(static_cast<std::size_t>(catalogue::itemCount) * catalogue::kindCount, -1);
    pairs.held.assign(pairs.editAt.size(), false);
    pairs.held[12 * catalogue::kindCount + 2] = entry.held;
    for (const bool flag : entry.flags) notePairFlag(pairs, 12, 2, flag);
    // A pair whose flags all agree with the table still gets its one edit, marked as held.
    ASSERT_EQ(pairs.edits.size(), 1u);
    EXPECT_EQ(pairs.edits[0].host, 12);
    // The edit names the attachment by its item number, not by the kind index passed in.
    EXPECT_EQ(pairs.edits[0].attachment, catalogue::attachmentKinds[2].item);
    EXPECT_EQ(pairs.edits[0].marked, entry.marked);
  }
  // One edit per pair, in the order each pair is first given.
  PairWrites pairs;
  pairs.editAt.assign(static_cast<std::size_t>(catalogue::itemCount) * catalogue::kindCount, -1);
  pairs.held.assign(pairs.editAt.size(), false);
  // The third call meets the pair of the first again, so it adds no edit and host 20 stays ahead
  // of host 3.
  notePairFlag(pairs, 20, 1, true);
  notePairFlag(pairs, 3, 0, false);
  notePairFlag(pairs, 20, 1, false);
  ASSERT_EQ(pairs.edits.size(), 2u);
  EXPECT_EQ(pairs.edits[0].host, 20);
  EXPECT_EQ(pairs.edits[1].host, 3);
}

}  // namespace
}  // namespace statsfile
