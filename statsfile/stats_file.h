// The stats file on disk, whichever of its two formats its name chooses: a
// name ending in ".xlsx" or ".xlsm" (in any letter case) is a workbook, any
// other the tab-delimited text. This is where the formats meet the file system; the
// modes call these and print their progress between the steps.
#pragma once

#include <string>

#include "game/exe_image.h"
#include "platform/files.h"
#include "platform/reading.h"
#include "platform/status.h"
#include "platform/textstream.h"
#include "statsfile/cells.h"
#include "statsfile/game_diff.h"
#include "stores/descriptions.h"

namespace statsfile {

// The largest workbook file read: a stats workbook is a few hundred KiB.
inline constexpr std::uint64_t largestStatsWorkbook = 64u << 20;

// Whether a stats file's path names a workbook.
bool isWorkbookPath(const std::string& path);

// Writes the stats file of the image and the loaded descriptions durably
// at `argument` (a path from the command line), replacing an earlier file
// only once the new one is whole; a device or a pipe is written directly.
// Fails with "Unable to create %s!\n" or "Error writing %s!\n", no file
// changed.
platform::Status writeStatsFile(platform::FileSystem& files, const std::string& argument, const ExeImage& image,
                                const stores::DescriptionStore& store);

// Writes a mod of what differs between the source's two games, in the
// format its name chooses, as writeStatsFile writes a stats file.
platform::Status writeModFile(platform::FileSystem& files, const std::string& argument, const ModSource& source,
                              ModCount& count);

// A stats file between its steps of reading. Closes its file when it goes.
struct StatsInput {
  std::string shownName;       // the path as messages show it
  platform::Path path;
  bool workbook = false;
  std::string bytes;           // a workbook, or a text file from a pipe, read whole
  platform::InputFile file;    // a text file, open
  platform::TextReader reader;
  bool piped = false;          // a text file from a pipe, in `bytes`
  bool pipeFailed = false;     // reading the pipe met an error after what is in `bytes`
  bool lookAlike = false;      // valid UTF-8 without a mark, so Windows-1252 as well

  StatsInput() = default;
  StatsInput(const StatsInput&) = delete;
  StatsInput& operator=(const StatsInput&) = delete;
  ~StatsInput() { platform::closeInput(file); }
};

// Opens the stats file at `argument`; a workbook is read whole. Fails with
// "Unable to read %s!\n", or the refusal of a workbook too large to be one.
platform::Status openStatsFile(platform::FileSystem& files, const std::string& argument, StatsInput& input);

// Decides a text file's character set, as far as its bytes can, and
// refuses a spreadsheet's own file under a text file's name, saying what
// it is. `notice` is set to the line that says a text file is converted
// from UTF-8 or UTF-16, else empty. A pipe is read into memory here.
platform::Status startStatsFile(StatsInput& input, std::string& notice);

// Reads every row into the target and closes the file. Returns ok, or the
// first refusal ("Error on line 14: ...", "Error in cell O14: ..."), or
// that of UTF-16 cut in half a character. `notice` is set to a workbook's
// line saying which sheet was read, when it has none named Stats, or to
// the line saying which reading of a text file that is valid both as UTF-8
// and as Windows-1252 was taken: the one whose texts agree more with what
// the game holds now.
platform::Status readStatsFile(StatsInput& input, RecordTarget& target, std::string& notice);

// Why the text file at `argument` is no stats file, as the one line patch
// prints for it: a CSV (make's headings separated by commas or
// semicolons), a file whose first line holds none of make's headings, or a
// spreadsheet's own file under a text file's name. Empty for a workbook's
// name, a file that cannot be read, a header patch takes, and a header
// whose cause is not recognised. Reads only the file's start.
std::string whyNoStatsFile(platform::FileSystem& files, const std::string& argument);

}  // namespace statsfile
