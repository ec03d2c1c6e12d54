// The steps the modes share, each with the progress lines it prints. A
// step returns the failure's message without printing it; the mode prints
// it once, through failed().
#pragma once

#include <string>

#include "game/exe_image.h"
#include "game/game_folder.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/save_set.h"
#include "platform/status.h"
#include "statsfile/cells.h"
#include "stores/attachments.h"
#include "stores/descriptions.h"

namespace modes {

// Prints the failure's message and, where the system told why, a line
// with the cause and what to do; returns 1, the exit status of a failed
// run.
int failed(const platform::Status& status);

// How a failed patch or restore left the game.
struct GameLeft {
  const char* mode;         // "patch" or "restore", to say what to do again
  std::string executable;   // the game's executable, as the command line gave it
  bool unchanged;           // no game file was changed
};
// As failed(), for a patch or restore: a held executable is called the
// running game's, and after a cause the line "Nothing was changed." says
// when no game file was changed.
int failed(const platform::Status& status, const GameLeft& left);

// Takes the game folder's lock for the whole run and finishes what a run
// that was cut short left undone, printing the line that says what it
// finished. Fails, nothing changed, while another run holds the lock, when
// the folder cannot be locked, or when a folder the run `writes` in cannot
// be written: the executable's and the description files' for a restore,
// the backup's too for a patch.
enum class RunWrites { nothing, gameFiles, gameFilesAndBackup };
platform::Status guardGame(platform::FileSystem& files, const GameFolder& game, platform::FolderLock& lock,
                           RunWrites writes);

// Opens the executable at `path`, prints "%s version of executable
// detected\n" and, after "\nReading binary data...", reads it whole or its
// tables only. Fails with Status::notOpened when it cannot be opened.
platform::Status loadExecutable(platform::FileSystem& files, const std::string& path, ExeImage& image,
                                ImageExtent extent = ImageExtent::whole);

// The usage lines, printed when the command line is not understood and
// when the executable it names cannot be opened.
void printUsage();

// Ends a mode whose executable did not load: prints the failure, then the
// usage when the file could not be opened. Returns 1.
int failedLoading(const platform::Status& status);

// Prints "\nReading item descriptions..." and loads both description files.
platform::Status loadTexts(platform::FileSystem& files, stores::DescriptionStore& store,
                           const platform::Path& itemTexts, const platform::Path& shopTexts);
inline platform::Status loadTexts(platform::FileSystem& files, stores::DescriptionStore& store,
                                  const GameFolder& game) {
  return loadTexts(files, store, game.itemTexts, game.shopTexts);
}

// Loads the game's description files into the target's store, then opens
// the stats file at `statsPath`, prints "\nConverting text file..." and
// reads it into the target, printing the character set's notice if it has
// one.
platform::Status readEditedFile(platform::FileSystem& files, const GameFolder& game, const std::string& statsPath,
                                statsfile::RecordTarget& target);

// The game as it was before its first patch, from the backup.
struct OriginalGame {
  ExeImage image;
  stores::DescriptionStore store;
};

// Loads, without a progress line, the game's executable (its tables only)
// and description files as they are on disk, for comparing.
platform::Status loadGameQuietly(platform::FileSystem& files, const GameFolder& game, ExeImage& image,
                                 stores::DescriptionStore& store);

// Loads the game's backup, which must be of `current`'s build. Fails,
// nothing written, when there is no backup that can be trusted or it is of
// another build.
platform::Status loadOriginalGame(platform::FileSystem& files, const GameFolder& game, const ExeImage& current,
                                  OriginalGame& original);

// Refuses to write the stats file or a mod at `path` over one of the game's
// own files or a backup copy ("Unable to create %s!\nIt is one of the
// game's own files.\n").
platform::Status refuseGameFile(const GameFolder& game, const std::string& path);

// Refuses a stats file or mod at `path` that is one of armsmith's own
// files: the journal, the lock, a temporary's name or a path inside
// armsmith-backup (isArmsmithFile). `reading` (patch) picks "Error: %s is
// one of armsmith's own files ..." over make's "Unable to create %s!\n...".
platform::Status refuseArmsmithFile(const GameFolder& game, const std::string& path, bool reading);

// Prints "\nSaving descriptions..." and stages both description files,
// then, when `packed` is given, prints "\nSorting attachments..." and the
// count of the table, which the edits of its pairs have already rewritten
// in the image (`packed` says how it was filled), then stages the
// executable, printing "\nSaving binary data..." once its replacement
// exists, and flushes every temporary to the disk. The executable is then
// first in the set: it is renamed first, as the file another program most
// often holds.
platform::Status stageGame(const GameFolder& game, const ExeImage& image, const stores::DescriptionStore& store,
                           const stores::PackResult* packed, platform::SaveSet& saveSet);

// Renames the staged files over their files once the journal records
// them (platform::commitSaveSet), keeps the journal as the record of the
// last save (recovery::keepJournalAsRecord) and prints "\nDone!\n". A
// rename that fails leaves the game as it was (the renames made are
// undone, the journal removed) and its message says "Nothing was changed:
// ..."; only when an undo fails too does `saveSet` still count renamed
// files, the journal and the temporaries left stay for the next run to
// finish the save, and the message says so.
platform::Status commitSave(const GameFolder& game, platform::SaveSet& saveSet);

// A patch's save: stageGame, the renames and what they write recorded in
// the journal (the journal removed again if that fails), and commitSave.
platform::Status saveGame(const GameFolder& game, ExeImage& image, const stores::DescriptionStore& store,
                          const stores::PackResult* packed, platform::SaveSet& saveSet);

// Whether patching changes nothing: the cells read leave every byte of the
// image and the description buffers as they were loaded, the edits of the
// pairs leave the table as it is (the buffers hold the whole files, so the
// files on disk are exactly what they would write).
bool nothingToPatch(statsfile::RecordTarget& target, bool pairsChanged);

// Whether a save that failed had already replaced a game file: its
// journal then stays, for the next run to finish the save.
inline bool saveLeftToFinish(const platform::Status& status, const platform::SaveSet& saveSet) {
  return !status.ok() && saveSet.renamed > 0;
}

}  // namespace modes
