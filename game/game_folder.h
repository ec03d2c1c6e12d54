// The game folder: every path a run uses, derived once from the
// executable's path. The description files, the backup, the journal and
// the lock all belong to the folder that holds the executable, whatever the
// working folder, so that one run never mixes two games' files.
#pragma once

#include <string>

#include "platform/files.h"

// The item-description files, relative to the game's folder.
inline constexpr const char* itemTextsName = "data/binarydata/itemdesc.edt";
inline constexpr const char* shopTextsName = "data/binarydata/kestdesc.edt";
// armsmith's own entries in the game's folder.
inline constexpr const char* backupFolderName = "armsmith-backup";
inline constexpr const char* journalName = "armsmith-journal.txt";

struct GameFolder {
  std::string executableArgument;  // the executable's path as typed, for messages
  platform::Path executable;
  platform::Path folder;  // the executable's folder; empty for the working folder
  platform::Path itemTexts;
  platform::Path shopTexts;
  platform::Path backupFolder;
  platform::Path journal;
  platform::Path lockFile;  // platform::lockFileName, the lock on Windows; on Linux the folder itself is locked
};

// The paths of the game whose executable is `executablePath`: path
// arithmetic alone, no file touched, no failure. A path in the working
// folder gives the names alone ("data/binarydata/itemdesc.edt",
// "armsmith-backup"), as messages have always shown them.
GameFolder gameFolderOf(const std::string& executablePath);

// Whether the executable lies inside an armsmith-backup folder (a kept
// copy, not a game), links and ".." resolved as far as the path exists.
bool isInsideBackup(const GameFolder& game);

// Whether `path` names one of armsmith's own files of `game` rather than a
// stats file: its journal, its lock, a temporary of any run (named
// "<file>.armsmith-<run>-new"), or anything inside armsmith-backup; links
// and ".." resolved as far as the path exists. Names compare without case
// on Windows.
bool isArmsmithFile(const GameFolder& game, const platform::Path& path);
