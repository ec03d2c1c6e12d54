#include "modes/steps.h"

#include <algorithm>
#include <vector>

#include "backup/backup.h"
#include "platform/console.h"
#include "platform/save_set.h"
#include "recovery/journal.h"
#include "statsfile/stats_file.h"

namespace modes {

using platform::Status;

namespace {

// The line that says what stood in the way and what to do, or "" when the
// system told no cause.
std::string causeLine(const Status& status, const GameLeft* left) {
  const platform::Path path = platform::pathFromArgument(status.causeFile());
  const std::string file = platform::shownPath(path.filename().u8string());
  switch (status.cause()) {
    case platform::Cause::none:
      return "";
    case platform::Cause::heldOpen:
      if (left != nullptr && platform::sameFile(platform::pathFromArgument(left->executable), path)) {
        return platform::formatted("%s is in use, probably by the running game: close the game and %s again.\n",
                                   file.c_str(), left->mode);
      }
      return platform::formatted("%s is open in another program: close it there and try again.\n", file.c_str());
    case platform::Cause::noPermission:
      return platform::formatted(
          "You have no permission to change %s or its folder: get that permission, or copy the game to a folder of "
          "your own, and try again.\n",
          file.c_str());
    case platform::Cause::readOnlyFile:
      return platform::formatted("%s is read-only: clear its Read-only mark (in its Properties) and try again.\n",
                                 file.c_str());
    case platform::Cause::readOnlyDisk:
      return platform::formatted("%s is on a read-only disk: copy the game to a disk you can write to and try again.\n",
                                 file.c_str());
    case platform::Cause::diskFull:
      return "The disk is full: make room on it and try again.\n";
  }
  return "";
}

int printFailure(const Status& status, const GameLeft* left) {
  platform::print("%s", status.message().c_str());
  const std::string cause = causeLine(status, left);
  if (cause.empty()) return 1;
  // The message's own line comes first, then the cause on a line of its own.
  if (!status.message().empty() && status.message().back() != '\n') platform::print("\n");
  platform::print("%s", cause.c_str());
  if (left != nullptr && left->unchanged) platform::print("Nothing was changed.\n");
  return 1;
}

}  // namespace

int failed(const Status& status) {
  return printFailure(status, nullptr);
}

int failed(const Status& status, const GameLeft& left) {
  return printFailure(status, &left);
}

Status loadExecutable(platform::FileSystem& files, const std::string& path, ExeImage& image, ImageExtent extent) {
  ExecutableFile executable;
  Status status = openExecutable(files, path, executable, image);
  if (!status.ok()) return status;
  platform::print("%s version of executable detected\n", layoutOf(image).label);
  status = allocateImage(executable, image);
  if (!status.ok()) return status;
  platform::print("\nReading binary data...");
  return readImage(executable, image, extent);
}

void printUsage() {
  platform::print("\nUsage: armsmith <executable> <textfile> <[make]|[patch]>\n\n");
  platform::print("Use the MAKE option to dump stats to a tab delimited text file.\n");
  platform::print("To apply the changes from the textfile, use the PATCH option.\n");
  platform::print("Use the CHECK option to list what PATCH would change, without writing.\n");
  platform::print("Use the RESTORE option to put back the files from before the first patch.\n");
  platform::print("Use the CHANGES option to write what you changed as a mod.\n");
}

int failedLoading(const Status& status) {
  failed(status);
  if (status.code() == Status::Code::notOpened) printUsage();
  return 1;
}

Status loadTexts(platform::FileSystem& files, stores::DescriptionStore& store, const platform::Path& itemTexts,
                 const platform::Path& shopTexts) {
  platform::print("\nReading item descriptions...");
  return stores::loadDescriptions(files, store, itemTexts, shopTexts);
}

Status readEditedFile(platform::FileSystem& files, const GameFolder& game, const std::string& statsPath,
                      statsfile::RecordTarget& target) {
  Status status = loadTexts(files, target.store, game);
  if (!status.ok()) return status;
  statsfile::StatsInput input;
  status = statsfile::openStatsFile(files, statsPath, input);
  if (!status.ok()) return status;
  platform::print("\nConverting text file...");
  std::string notice;
  status = statsfile::startStatsFile(input, notice);
  if (!status.ok()) return status;
  if (!notice.empty()) platform::print("%s", notice.c_str());
  std::string readNotice;
  status = statsfile::readStatsFile(input, target, readNotice);
  if (!readNotice.empty()) platform::print("%s", readNotice.c_str());
  // A notice is a line of its own, ended before an error follows it.
  if (!status.ok() && !(notice.empty() && readNotice.empty())) platform::print("\n");
  return status;
}

Status guardGame(platform::FileSystem& files, const GameFolder& game, platform::FolderLock& lock, RunWrites writes) {
  // The folders a save writes in: the executable's, the description
  // files', and for a patch the backup's once it is there.
  std::vector<platform::Path> folders;
  if (writes != RunWrites::nothing) folders = {game.folder, game.itemTexts.parent_path()};
  if (writes == RunWrites::gameFilesAndBackup) folders.push_back(game.backupFolder);
  for (const platform::Path& folder : folders) {
    long error = 0;
    if (platform::isFolder(folder.empty() ? platform::Path(".") : folder) && !platform::folderWritable(folder, error)) {
      return recovery::folderRefused(folder, error, true);
    }
  }
  std::string report;
  const Status status = recovery::guardGame(files, game, lock, report);
  if (!report.empty()) platform::print("%s", report.c_str());
  return status;
}

namespace {

// A save whose renames failed says whether the game is as it was.
Status renameRefused(const Status& status, const platform::SaveSet& saveSet) {
  const bool left = saveLeftToFinish(status, saveSet);
  // Where the system told the cause, the one printer says it, and that
  // nothing was changed.
  if (!left && status.cause() != platform::Cause::none) return status;
  const char* note =
      left ? "The files already replaced could not be put back, so the game's files are not all from one version "
             "until the next run of armsmith finishes this save or puts the originals back. Close any program that "
             "may hold them (the game, an editor or a virus scanner), then run armsmith again (check is enough).\n"
           : "Nothing was changed: the file could not be replaced, perhaps because another program holds it (the "
             "game, an editor or a virus scanner). Close that program and try again.\n";
  return Status::systemFailure(status.message() + note, status.reason(), status.systemError(), status.cause(),
                               status.causeFile());
}

}  // namespace

Status stageGame(const GameFolder& game, const ExeImage& image, const stores::DescriptionStore& store,
                 const stores::PackResult* packed, platform::SaveSet& saveSet) {
  platform::print("\nSaving descriptions...");
  Status status = stores::saveDescriptions(store, game, saveSet);
  if (!status.ok()) return status;
  if (packed != nullptr) {
    platform::print("\nSorting attachments...");
    platform::print("%s", stores::packingSummary(*packed).c_str());
  }
  status = openStagedExecutable(image, saveSet);
  if (!status.ok()) return status;
  platform::print("\nSaving binary data...");
  status = writeStagedExecutable(image, saveSet);
  if (!status.ok()) return status;
  // The executable, staged last, is renamed first: it is the file another
  // program most often holds (the game itself, or a virus scanner reading
  // the new executable), and its refusal then comes before any file has
  // changed.
  std::rotate(saveSet.staged.begin(), saveSet.staged.end() - 1, saveSet.staged.end());
  // The journal names only temporaries already on the disk.
  return platform::flushSaveSet(saveSet);
}

Status commitSave(const GameFolder& game, platform::SaveSet& saveSet) {
  const Status status = platform::commitSaveSet(saveSet);
  // Done, the journal says what the save wrote; undone, it is no more.
  if (status.ok()) {
    recovery::keepJournalAsRecord(saveSet.files, game);
  } else if (!saveLeftToFinish(status, saveSet)) {
    recovery::clearJournal(saveSet.files, game);
  }
  if (!status.ok()) return renameRefused(status, saveSet);
  platform::print("\nDone!\n");
  return Status();
}

Status saveGame(const GameFolder& game, ExeImage& image, const stores::DescriptionStore& store,
                const stores::PackResult* packed, platform::SaveSet& saveSet) {
  Status status = stageGame(game, image, store, packed, saveSet);
  if (status.ok()) status = recovery::recordRenames(game, saveSet);
  if (!status.ok()) {
    recovery::clearJournal(saveSet.files, game);
    return status;
  }
  return commitSave(game, saveSet);
}

bool nothingToPatch(statsfile::RecordTarget& target, bool pairsChanged) {
  // The description buffers hold their whole files, bytes after the
  // records included, and are written back as they were read.
  return !pairsChanged && !statsfile::cellsChangedGame(target);
}

Status refuseGameFile(const GameFolder& game, const std::string& path) {
  const platform::Path file = platform::pathFromArgument(path);
  if (platform::sameFile(file, game.executable) || platform::sameFile(file, game.itemTexts) ||
      platform::sameFile(file, game.shopTexts) || backup::isBackupCopy(game, file)) {
    return platform::failure("Unable to create %s!\nIt is one of the game's own files.\n",
                             platform::shownPath(path).c_str());
  }
  return Status();
}

Status refuseArmsmithFile(const GameFolder& game, const std::string& path, bool reading) {
  const platform::Path file = platform::pathFromArgument(path);
  if (!isArmsmithFile(game, file)) return Status();
  // A backup copy is one of the game's own files, which make and changes
  // refuse in their own words once they have the file to write.
  if (!reading && backup::isBackupCopy(game, file)) return Status();
  if (reading) {
    return platform::failure(
        "Error: %s is one of armsmith's own files (its journal, its lock, a temporary's name or a file in "
        "armsmith-backup), not a stats file; nothing was changed. Name the stats file you edited.\n",
        platform::shownPath(path).c_str());
  }
  return platform::failure(
      "Unable to create %s!\nIt is one of armsmith's own files (its journal, its lock, a temporary's name or a file "
      "in armsmith-backup); nothing was changed. Choose another name or folder.\n",
      platform::shownPath(path).c_str());
}

namespace {

// The three steps of loading an executable's tables, with no progress
// line.
Status readExecutableTables(platform::FileSystem& files, const std::string& path, ExeImage& image) {
  ExecutableFile executable;
  Status status = openExecutable(files, path, executable, image);
  if (status.ok()) status = allocateImage(executable, image);
  return status.ok() ? readImage(executable, image, ImageExtent::tables) : status;
}

}  // namespace

Status loadGameQuietly(platform::FileSystem& files, const GameFolder& game, ExeImage& image,
                       stores::DescriptionStore& store) {
  const Status status = readExecutableTables(files, game.executableArgument, image);
  return status.ok() ? stores::loadDescriptions(files, store, game) : status;
}

Status loadOriginalGame(platform::FileSystem& files, const GameFolder& game, const ExeImage& current,
                        OriginalGame& original) {
  // Sizes and plain files are checked; the copies' checksums are restore's
  // to verify, as a wrong copy here misleads no further than its mod.
  const backup::BackupCheck check = backup::examineBackup(files, game, false);
  if (check.state == backup::BackupState::untrusted) return check.refusal;
  if (check.state == backup::BackupState::none) {
    return platform::Status::failure(
        "Error: armsmith-backup holds no backup of the game's original files to compare the game with; nothing was "
        "written. The first patch keeps them there.\n");
  }
  // Another build than the game's is one of them.
  const std::string changed = backup::changedSinceKept(files, game, check);
  if (!changed.empty()) {
    return platform::failure(
        "Error: the files in armsmith-backup were kept before an update of the game (%s changed since armsmith last "
        "wrote them), so a mod made against them would hold the update's own changes; nothing was written. Patch "
        "once (with the stats file make writes, unchanged) to keep the updated files as the new originals.\n",
        changed.c_str());
  }
  const std::array<backup::BackupFile, 3> copies = backup::backupFiles(game);
  const Status status = readExecutableTables(files, copies[0].copy.u8string(), original.image);
  if (!status.ok()) return status;
  if (original.image.version != current.version) {
    return platform::failure(
        "Error: the executable kept in armsmith-backup is the %s build, the game's is %s; nothing was written.\n",
        layoutOf(original.image).label, layoutOf(current).label);
  }
  return stores::loadDescriptions(files, original.store, copies[1].copy, copies[2].copy);
}

}  // namespace modes
