// The steps the modes share, each with the progress lines it prints. A
// step returns the failure's message without printing it; the mode prints
// it once, through failed().
#pragma once

#include <string>

#include "game/exe_image.h"
#include "platform/files.h"
#include "platform/lock.h"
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
// finished. Fails while another run holds the lock.
platform::Status guardGame(const std::string& executablePath, platform::FolderLock& lock);

// Opens the executable at `path`, prints "%s version of executable
// detected\n" and, after "\nReading binary data...", reads it whole or its
// tables only. Fails with Status::notOpened when it cannot be opened.
platform::Status loadExecutable(const std::string& path, ExeImage& image, ImageExtent extent = ImageExtent::whole);

// Prints "\nReading item descriptions..." and loads both description files.
platform::Status loadTexts(stores::DescriptionStore& store, const platform::Path& itemTexts = stores::itemTextsPath,
                           const platform::Path& shopTexts = stores::shopTextsPath);

// Loads the description files into the target's store, then opens the
// stats file at `statsPath`, prints "\nConverting text file..." and reads
// it into the target, printing the character set's notice if it has one.
platform::Status readEditedFile(const std::string& statsPath, statsfile::RecordTarget& target);

// The game as it was before its first patch, from the backup.
struct OriginalGame {
  ExeImage image;
  stores::DescriptionStore store;
};

// Loads, without a progress line, the executable at `path` (its tables
// only) and the description files as they are on disk, for comparing.
platform::Status loadGameQuietly(const std::string& path, ExeImage& image, stores::DescriptionStore& store);

// Loads the backup beside `current`'s executable, which must be of the
// same build. Fails, nothing written, when there is no backup that can be
// trusted or it is of another build.
platform::Status loadOriginalGame(const ExeImage& current, OriginalGame& original);

// Refuses to write the stats file or a mod at `path` over one of the game's
// own files or a backup copy ("Unable to create %s!\nIt is one of the
// game's own files.\n").
platform::Status refuseGameFile(const ExeImage& image, const std::string& path);

// Prints "\nSaving descriptions..." and stages both description files,
// then, when `packed` is given, prints "\nSorting attachments..." and the
// count of the table, which the edits of its pairs have already rewritten
// in the image (`packed` says how it was filled), then stages the
// executable after "\nSaving binary data...", records the renames in the
// journal, renames all three over the game's files, the executable first,
// removes the journal and prints "\nDone!\n". `saveSet` tells how many
// were renamed when a rename fails; after one has been, the journal and
// the temporaries left stay for the next run to finish the save.
platform::Status saveGame(ExeImage& image, const stores::DescriptionStore& store, const stores::PackResult* packed,
                          platform::SaveSet& saveSet);

// Whether patching changes nothing: the cells read leave every byte of the
// image and the description buffers as they were loaded, the edits of the
// pairs leave the table as it is, and the description files on disk are
// exactly what their buffers would write.
bool nothingToPatch(statsfile::RecordTarget& target, bool pairsChanged);

// Whether a save that failed had already replaced a game file: its
// journal then stays, for the next run to finish the save.
inline bool saveLeftToFinish(const platform::Status& status, const platform::SaveSet& saveSet) {
  return !status.ok() && saveSet.renamed > 0;
}

}  // namespace modes
