/*
 * Tests the comparison and the mod walk on demo games. Each check copies a game, edits the bytes
 * of the copy and compares the two, turning the result into strings so that a wrong, missing or
 * extra cell shows up in the failure message. The first test covers a stat, a description, an A
 * name, an S text and an attachment through forEachChange; the second runs walkModGrid with a
 * small visitor that records the calls it gets.
 */
#include "statsfile/game_diff.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/fields.h"
#include "demo/demo_game.h"
#include "stores/attachments.h"

namespace statsfile {
namespace {

// Owns the image and store that a GameState merely refers to, so it has to outlive any GameState
// made from it.
struct Game {
  ExeImage image;
  stores::DescriptionStore store;
};

Game demoGame(int version) {
  const demo::DemoGame game = demo::makeDemoGame(version);
  return {ExeImage{imageBytes(game.executable), "", game.version}, {game.itemTexts, game.shopTexts}};
}

// A cell that differs, as "I 12 #7: 30 -> 99" or "S 10 #0: \"a\" -> \"b\"".
std::string describe(const GameCell& place, const CellValue& was, const CellValue& now) {
  std::string line = std::string(1, place.letter) + " " + std::to_string(place.number) + " #" +
                     std::to_string(place.cell) + ": ";
  if (isTextCell(place)) {
    return line + "\"" + std::string(was.text.bytes, was.text.length) + "\" -> \"" +
           std::string(now.text.bytes, now.text.length) + "\"";
  }
  return line + std::to_string(was.value) + " -> " + std::to_string(now.value);
}

// Lines come out in forEachRecord's order, items before A lines before S lines, and within a
// record by cell, so an expected list must follow that order.
std::vector<std::string> changesBetween(const Game& before, const Game& after) {
  std::vector<std::string> lines;
  forEachRecord([&](char letter, int number) {
    forEachChange({before.image, before.store}, {after.image, after.store}, letter, number,
                  [&](const GameCell& place, const CellValue& was, const CellValue& now) {
                    lines.push_back(describe(place, was, now));
                  });
  });
  return lines;
}

// The first stat column that `item` shows, and one it does not.
int statColumn(int version, int item, bool shown) {
  // The bounds leave out texts and attachments, so a column found here can be used with its
  // category and field.
  for (int column = firstStatColumn; column < firstAttachmentColumn; ++column) {
    if (isShownCell(version, GameCell{'I', item, column}) == shown) return column;
  }
  // No column qualifies; the test asserts on this before it indexes gridColumns with the result.
  return -1;
}

TEST(GameDiff, ListsEachShownCellThatDiffersAndNoOther) {
  constexpr int version = 1;
  const int stat = statColumn(version, 12, true);
  const int hidden = statColumn(version, 12, false);
  ASSERT_GT(stat, 0);
  ASSERT_GT(hidden, 0) << "item 12 shows every stat column";
  // Looks for the first kind that demo item 0 lacks, since adding a pair it already has would
  // change nothing.
  int kind = 0;
  while (demo::demoHasPair(0, kind)) ++kind;
  ASSERT_LT(kind, catalogue::kindCount);
  const Game original = demoGame(version);
  const std::string itemName = demo::demoText(0, 9, {});
  const std::string sText = demo::demoSText(10, {});

  struct Case {
    const char* name;
    std::function<void(Game&)> edit;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"nothing edited", [](Game&) {}, {}},
      {"a stat",
       [&](Game& game) {
         const Column& column = gridColumns[stat];
         // The new value must differ from the demo's own, or the case would list no change.
         catalogue::writeField(game.image.bytes, catalogue::fieldAddress(version, column.category, *column.field, 12),
                               column.field->type, 99);
       },
       {"I 12 #" + std::to_string(stat) + ": " +
        std::to_string(cellOf({original.image, original.store}, {'I', 12, stat}).value) +
        " -> 99"}},
      {"a description emptied",
       [](Game& game) { game.store.itemTexts[stores::textAt(9, stores::descriptionTexts[0].offset)] = 0; },
       {"I 9 #1: \"" + itemName + "\" -> \"\""}},
      {"an A line's second name",
       [](Game& game) {
         // Overwrites just the start of name 5, so the expected text keeps the rest through
         // substr(1).
         game.image.bytes[layoutOf(game.image).aSecond + 5 * catalogue::aNameBytes] = 'Z';
       },
       {"A 5 #1: \"" + demo::demoSecondAName(5, {}) + "\" -> \"Z" + demo::demoSecondAName(5, {}).substr(1) + "\""}},
      {"an S text",
       [](Game& game) { game.image.bytes[layoutOf(game.image).sTexts + 10 * catalogue::sTextBytes] = 'x'; },
       {"S 10 #0: \"" + sText + "\" -> \"x" + sText.substr(1) + "\""}},
      {"a pair added",
       [&](Game& game) {
         bool changed = false;
         stores::editAttachmentTable(game.image, {{0, catalogue::attachmentKinds[kind].item, true}}, changed);
       },
       {"I 0 #" + std::to_string(firstAttachmentColumn + kind) + ": 0 -> 1"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A fresh copy for each case keeps one edit from showing up in the next case's list.
    Game after = original;
    test.edit(after);
    EXPECT_EQ(changesBetween(original, after), test.expected);
  }

  // A cell the item does not show is never compared.
  compareRecord({original.image, original.store}, {original.image, original.store}, 'I', 12,
                [&](const GameCell& place, const CellValue&, const CellValue&, bool) { EXPECT_NE(place.cell, hidden); });
}

// Makes two edits in different records, one emptying a description and one altering an S text, so
// both the mark and an ordinary text pass through the walk.
TEST(GameDiff, AModShowsOnlyTheCellsThatDifferAndAnEmptiedTextAsTheMark) {
  const Game before = demoGame(2);
  Game after = before;
  // A zero at the start of the field ends the text there; the bytes behind it stay but are not
  // read. Text 0 is column 1, as column 0 is the record cell.
  after.store.itemTexts[stores::textAt(9, stores::descriptionTexts[0].offset)] = 0;
  after.image.bytes[layoutOf(after.image).sTexts + 10 * catalogue::sTextBytes] = 'x';
  struct Rows {
    std::string grid;
    // The header row arrives with letter 0 and is written as "#"; its headings are dropped to keep
    // the expected string short.
    void startRow(char letter, int number) { grid += letter == 0 ? "\n#" : "\n" + std::string(1, letter) + std::to_string(number); }
    void heading(const char*, bool) {}
    void record(char, int) { grid += "|"; }
    void text(const TextBytes& text) { grid += "[" + std::string(text.bytes, text.length) + "]"; }
    void stat(int, const catalogue::StatField&, std::int32_t value) { grid += std::to_string(value); }
    void attachment(bool attached) { grid += attached ? "1" : "0"; }
    // One dot for each unchanged cell lets the test count them.
    void empty() { grid += "."; }
  } rows;
  ModCount count;
  // The original game goes first: with the pairs swapped, the grid would hold the old texts
  // instead of the new ones.
  walkModGrid(ModSource{before.image, before.store, after.image, after.store}, rows, count);
  const std::string sText = demo::demoSText(10, {});
  // An item line has columnCount - 1 cells after its record cell; the first is the changed name,
  // which leaves columnCount - 2 dots. The S line has a single cell, so no dots follow it.
  EXPECT_EQ(rows.grid, "\n#\nI9|[<empty>]" + std::string(columnCount - 2, '.') + "\nS10|[x" + sText.substr(1) + "]");
  EXPECT_EQ(count.records, 2);
  // One changed cell in each of the two rows; the dots are not counted.
  EXPECT_EQ(count.cells, 2);
}

}  // namespace
}  // namespace statsfile
