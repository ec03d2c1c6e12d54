// Synthetic game folders: an executable of a supported build's exact size
// with stat records, attachment pairs, A names and S texts at that build's
// offsets, and both description files, all made up. Newcomers try the tool
// on one; every test builds its game data here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace demo {

struct DemoOptions {
  // Texts that test the stats file's edges: double quotes, tabs, line
  // breaks, leading and trailing spaces, accented bytes, texts that look
  // like numbers, dates or formulas, and fields filled to the last unit.
  bool awkwardTexts = false;
  // Whether those texts include CR bytes, alone and before an LF (which
  // spreadsheets turn into LF).
  bool carriageReturns = true;
  // Leaves the last S text empty.
  bool emptyLastSText = false;
};

struct DemoGame {
  int version = 0;
  std::vector<std::uint8_t> executable;
  std::vector<std::uint8_t> itemTexts;
  std::vector<std::uint8_t> shopTexts;
};

inline constexpr const char* demoExecutableName = "GAME.EXE";

// The fixture's value of field `fieldIndex` of `category` for `item` (what
// the record holds unless a later category's record shares the byte).
std::int32_t demoStatValue(int category, int fieldIndex, int item);

// The text the fixture puts in description column `column` (0 to 4) of
// `item`, as the make mode prints it.
std::string demoText(int column, int item, const DemoOptions& options);
std::string demoFirstAName(int number, const DemoOptions& options);
std::string demoSecondAName(int number, const DemoOptions& options);
std::string demoSText(int number, const DemoOptions& options);
// Whether the fixture's attachment table pairs `weapon` with kind `kind`.
bool demoHasPair(int weapon, int kind);

// Builds the game data of build `version` (0 to 4).
DemoGame makeDemoGame(int version, const DemoOptions& options = {});

// Writes the executable as `folder`/GAME.EXE and the description files
// below `folder`/data/binarydata. Returns false if a file cannot be written.
bool writeDemoGame(const DemoGame& game, const platform::Path& folder);

}  // namespace demo
