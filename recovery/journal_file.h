// The journal as a file: its lines and the paths on them, read into a
// Journal and checked to name only what a run on this game writes.
// Internal to recovery: journal.h is the header callers include.
//
// parseJournal fails, returning false, on any line it does not know;
// namesOnlyTheGame returns false for a journal naming any other file. Both
// touch nothing on the disk but to look: a journal refused by either is
// left as it was.
//
// journal_file.cpp also writes and removes the journal, as journal.h
// declares: recordBackup, recordRenames, clearJournal, keepJournalAsRecord.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/game_folder.h"
#include "platform/files.h"

namespace recovery {

// The largest journal a run reads: anything larger is not one it wrote.
constexpr std::uint64_t largestJournal = 1 << 20;

// `path` as a message names it.
std::string shown(const platform::Path& path);

struct Rename {
  platform::Path temporary;
  platform::Path target;
  std::uint64_t size = 0;
  std::uint64_t identity = 0;  // the temporary's, which the target has once it is renamed
  std::uint64_t writeTime = 0;  // the temporary's too; 0 in a journal of an earlier armsmith, which had none
};

struct Journal {
  platform::Path createdFolder;
  std::vector<platform::Path> backupFiles;
  // After an update: the folder the old backup goes into, and its moves.
  platform::Path previousFolder;
  std::vector<std::pair<platform::Path, platform::Path>> moved;
  std::vector<Rename> renames;
};

// Reads the journal's `text` into `journal`; false when a line is not one
// a run writes.
bool parseJournal(const std::string& text, Journal& journal);

// Whether the journal names only what a run on this game writes: the
// backup folder and its files, and the game's three files, each renamed
// from a temporary beside it. Recovery removes and renames what a journal
// names, so a journal naming any other file, which armsmith never wrote,
// is refused before anything is touched.
bool namesOnlyTheGame(const GameFolder& game, const Journal& journal);

}  // namespace recovery
