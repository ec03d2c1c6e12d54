// The five modes, one file each: every mode holds its run's sequence
// (load the game, read or write the stats file, keep the originals, save)
// and prints its progress lines and, once, the failure that ends it. Each
// returns the run's exit status: 0 when the job was done, 1 otherwise.
// Every mode takes the game's paths from `game` (the folder of its
// executable) and derives none of its own, and reads and writes every file
// through `files`, the file system the driver hands in.
#pragma once

#include <string>

#include "game/exe_image.h"
#include "game/game_folder.h"

namespace modes {

// make: writes the stats file at `statsPath` (a workbook or the text by its
// name) from the executable's tables and the description files. Refuses to
// write over one of the game's own files or a backup copy (the driver
// refuses armsmith's own files before).
int make(platform::FileSystem& files, const GameFolder& game, const std::string& statsPath);

// patch: reads the whole executable and the edited stats file, keeps the
// originals before the first patch, then saves both description files and
// the executable together. A failure leaves every game file as it was.
int patch(platform::FileSystem& files, const GameFolder& game, const std::string& statsPath);

// check: reads the edited stats file exactly as patch does and lists, one
// line each, what a patch would change, then a summary. Writes no file.
// `changes`, if given, gets the number of changes listed.
int check(platform::FileSystem& files, const GameFolder& game, const std::string& statsPath, int* changes = nullptr);

// changes: writes at `modPath` (a workbook or the text by its name) a mod
// of every shown cell in which the game differs from its originals in
// armsmith-backup. Refused, nothing written, without a backup.
int changes(platform::FileSystem& files, const GameFolder& game, const std::string& modPath);

// restore: puts the three files of the game's backup back
// over the game's files through the same all-or-nothing save as a patch,
// keeping the backup. The backup's executable must be of a known build.
int restore(platform::FileSystem& files, const GameFolder& game);

}  // namespace modes
