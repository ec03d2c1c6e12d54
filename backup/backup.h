// The undo of every patch: before the first patch changes anything, the
// executable and both description files are copied into the folder
// "armsmith-backup" beside the executable, and later patches leave those
// copies alone. The restore mode puts them back.
//
// The backup is written once per file: a copy that is there is never
// replaced, so it always holds the game as it was before the first patch.
// Each copy is written durably, so a copy is whole or absent. Last, a
// manifest names each copy with its size and checksum: a folder without a
// manifest that holds its copies is no backup the tool trusts, and a copy
// that no longer matches its line is refused, naming it.
//
// A record beside the manifest, "armsmith-last-save.txt", says what
// armsmith last wrote (each game file's size and checksum after a save), so
// that a game updated or reinstalled since is told from one armsmith
// patched: its files are neither. A patch then keeps the updated files as
// the new originals, the old backup moved into a folder "previous-<build>"
// inside the backup folder (never deleted), and restore refuses to put the
// older game over them. The record is the journal of the save that wrote
// the files, moved there once the save is done (recovery/journal.h); the
// manifest is written only when a backup is made.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/game_folder.h"
#include "platform/files.h"
#include "platform/save_set.h"
#include "platform/status.h"

namespace backup {

inline constexpr const char* backupFolderName = ::backupFolderName;
inline constexpr const char* manifestName = "armsmith-manifest.txt";
inline constexpr const char* lastSaveName = "armsmith-last-save.txt";

// A game file and its copy in the backup folder.
struct BackupFile {
  platform::Path original;
  platform::Path copy;
};

// The executable first, then the item texts and the shop texts, each copy
// under its file's own name in the game's backup folder.
std::array<BackupFile, 3> backupFiles(const GameFolder& game);
// The manifest in the game's backup folder.
platform::Path manifestPath(const GameFolder& game);

// What the backup folder holds.
enum class BackupState {
  none,        // no folder, or an empty one: the next patch makes the backup
  kept,        // the manifest and the three copies it names, each a plain file of its size
  unrecorded,  // the three copies as plain files, each whole, but no manifest: kept by an earlier armsmith
  untrusted,   // anything else; `refusal` says what
};

struct Manifest;

struct BackupCheck {
  BackupState state = BackupState::none;
  platform::Status refusal;  // for untrusted, naming the file and what to do
  bool unusable = false;     // untrusted as a copy without a manifest is not whole
  // For kept: the manifest as it was read, so that what follows from the
  // check reads it no more.
  std::shared_ptr<const Manifest> manifest;
};

// Examines the game's backup; with `verifyContents` every copy's checksum
// is compared with the manifest's too. Never follows a link in the folder.
BackupCheck examineBackup(platform::FileSystem& files, const GameFolder& game, bool verifyContents);

// The game's files that are neither what armsmith last wrote nor their
// copies in the backup: changed since by something else (a game update, a
// reinstall), named in a list such as "GAME.EXE (now the V1.05r build, the
// backup's is V1.05), itemdesc.edt". Empty when there are none, or no whole
// backup to compare with. A manifest of an earlier armsmith, or a backup
// without one, records no save: then only an executable of another build
// than its copy counts, as armsmith never changes an executable's size.
std::string changedSinceKept(platform::FileSystem& files, const GameFolder& game);
// The same, from the backup as `check` (examineBackup's) found it.
std::string changedSinceKept(platform::FileSystem& files, const GameFolder& game, const BackupCheck& check);

// What keeping the originals is to do.
enum class BackupWork {
  none,            // a kept backup of the game's files as they are: nothing
  recordManifest,  // an earlier armsmith's whole copies: their manifest is written, nothing else
  keepFiles,       // copy the game's files (after moving an old backup aside): a patch prints and journals it first
};

// What keepOriginals will do, as planBackup found the backup folder.
struct BackupPlan {
  BackupWork work = BackupWork::none;
  // For keepFiles: the folder, if it is to be created, and every file to
  // be created (the three copies, then the manifest).
  platform::Path createdFolder;
  std::vector<platform::Path> createdFiles;
  // After an update: the folder the old backup is moved into, and each of
  // its files' move (from, to).
  platform::Path previousFolder;
  std::vector<std::pair<platform::Path, platform::Path>> moved;
  // After an update, what changed (changedSinceKept) and the name of the
  // folder the old backup goes into, for the line the patch prints; empty
  // otherwise.
  std::string update;
  std::string previousName;
};

// What keepOriginals created and moved, so that a patch that fails before
// it has replaced any game file can take it away again.
struct BackupRun {
  platform::Path createdFolder;  // empty unless this run created the folder
  std::vector<platform::Path> createdFiles;
  platform::Path previousFolder;
  std::vector<std::pair<platform::Path, platform::Path>> moved;
};

// Whether `path` names one of the copies in the backup folder, or its
// manifest.
bool isBackupCopy(const GameFolder& game, const platform::Path& path);

// Examines the backup folder and says what keepOriginals is to do in
// `plan`: nothing for a kept backup of the game as it is; its manifest for
// an earlier armsmith's whole copies; otherwise the copies of the game's
// files, after moving an old backup into "previous-<build>" inside the
// folder when the game's files changed since it was kept
// (changedSinceKept: `plan.update` says what changed). Writes nothing.
// Fails on an untrusted folder ("Error: ... nothing was changed.\n").
platform::Status planBackup(platform::FileSystem& files, const GameFolder& game, BackupPlan& plan);

// Does what `plan` says: writes the manifest of an earlier armsmith's
// copies; or creates the folder, moves an old backup aside, copies the
// three game files and writes the manifest last. A patch records the plan
// in the journal before (recovery::recordBackup). Fails with "Unable to
// create %s!\n" for a folder, "Error writing %s!\n" for a copy, a move or
// the manifest; on failure everything it created has been removed and the
// old backup moved back.
platform::Status keepOriginals(platform::FileSystem& files, const GameFolder& game, const BackupPlan& plan,
                               BackupRun& run);

// Removes the files and the folder that `run` created, and moves back an
// old backup it moved.
void undoBackup(platform::FileSystem& files, BackupRun& run);

// The record of what `set` writes to the game's files, flushed: a line for
// each with its size, checksum, identity and write time, for the journal
// of the save to carry (lines a journal's reader passes over).
std::string savedLines(const GameFolder& game, const platform::SaveSet& set);
// Where the record of the last save is kept.
platform::Path lastSavePath(const GameFolder& game);

// Fails, naming the folder or the copy, unless the backup is kept and every
// copy verifies, so that it can be restored, and the game's files are not
// changed since by an update (restore would put an older game over them).
platform::Status checkRestorable(platform::FileSystem& files, const GameFolder& game);

// Fails, naming the copy ("Error: the backup copy %s is not the file
// armsmith kept: it has changed since; nothing was changed.\n"), unless
// every game file `set` stages (each flushed, its checksum known) holds
// exactly the bytes of its copy, as the manifest records them (size and
// checksum): what a put-back writes is what was kept. Fails as examineBackup does when there is no manifest
// that can be read.
platform::Status checkStagedCopies(platform::FileSystem& files, const GameFolder& game, const platform::SaveSet& set);

}  // namespace backup
