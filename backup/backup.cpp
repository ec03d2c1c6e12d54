/*
 * Judges, makes and takes back the backup of three game files, working from sizes, checksums and a
 * manifest. examineBackup reads the folder into a BackupCheck, planBackup joins that with
 * changedSinceKept's list into a BackupPlan, and keepOriginals carries the plan out, noting
 * finished steps in a BackupRun for undoBackup to reverse. Nothing is remembered between calls:
 * each works from the disk and its arguments, so a plan is only as current as the folder it was
 * made from. A put-back is guarded by checkRestorable, which looks at the kept copies, and
 * checkStagedCopies, which looks at the flushed replacements.
 */
#include "backup/backup.h"

#include "backup/manifest.h"
#include "catalogue/versions.h"
#include "platform/checksum.h"
#include "platform/durable_replace.h"
#include "platform/save_set.h"
#include "stores/descriptions.h"

namespace backup {
namespace {

// A refusal whose one %s is the name.
platform::Status refusal(const char* text, const std::string& name) {
  std::string message = text;
  // The text must hold a "%s": without one, find gives npos and replace throws. Only the first is
  // filled, so a text naming several things goes through platform::failure.
  message.replace(message.find("%s"), 2, name);
  return platform::Status::failure(std::move(message));
}

// The build of an executable of `size` bytes, or nullptr for none.
const char* buildOfSize(std::uint64_t size) {
  const int version = catalogue::detectVersion(size);
  // noVersion is not an index into versionLayouts, so it is ruled out before the lookup.
  return version == catalogue::noVersion ? nullptr : catalogue::versionLayouts[version].label;
}

// A copy without a manifest is whole when it has its file's size: an
// executable of a known build, a description file of its records (a longer
// one is the game's too).
bool wholeCopy(std::size_t index, std::uint64_t size) {
  // The index is that of backupFiles, where 0 is the executable. An executable's size must match a
  // build exactly; a description file one byte over descriptionFileSize passes, one byte under
  // does not.
  return index == 0 ? buildOfSize(size) != nullptr : size >= stores::descriptionFileSize;
}

// Whether a folder entry is an old backup kept after an update.
bool isPreviousBackup(const platform::Path& entry) {
  const std::string name = entry.filename().u8string();
  // 9 is the length of "previous-". A plain file or a link with such a name is not passed over: it
  // counts as an ordinary entry, so the folder is not taken for empty.
  return name.compare(0, 9, "previous-") == 0 && platform::isFolder(entry) && !platform::isLink(entry);
}

// A new folder in the backup folder for the old backup of build `label`.
platform::Path previousFolderFor(const platform::Path& folder, const char* label) {
  std::string name = std::string("previous-") + label;
  for (char& character : name) {
    // The label "V1.02 Dutch" gives the folder "previous-V1.02-Dutch".
    if (character == ' ') character = '-';
  }
  platform::Path path = folder / name;
  // Takes the first free name: with "previous-V1.02-Dutch" and "previous-V1.02-Dutch-2" there, the
  // result ends in "-3". The folder is only named here; keepOriginals creates it.
  for (int number = 2; platform::entryExists(path); ++number) path = folder / (name + "-" + std::to_string(number));
  return path;
}

// The refusals of a manifest or a copy that examining the backup and
// checking the staged copies share.
platform::Status manifestRefusal(const platform::Path& manifest) {
  return refusal("Error: the manifest %s is not one armsmith wrote; nothing was changed.\n", shown(manifest));
}

platform::Status unnamedCopyRefusal(const platform::Path& copy) {
  return refusal("Error: the manifest of armsmith-backup does not name %s; nothing was changed.\n", shown(copy));
}

platform::Status changedCopyRefusal(const platform::Path& copy) {
  return refusal(
      "Error: the backup copy %s is not the file armsmith kept: it has changed since; nothing was changed.\n",
      shown(copy));
}

// Whether every replacement of `file`'s original in `set` holds its copy's
// bytes as the manifest records them (true when the set writes no such
// file).
bool stagedAsKept(const Manifest& manifest, const BackupFile& file, const platform::SaveSet& set) {
  // A null line makes any staged replacement of this original count as different.
  // checkStagedCopies refuses an unnamed copy before it asks, so there the line is present.
  const ManifestLine* copy = lineFor(manifest.copies, file.copy);
  for (const platform::SaveSet::Staged& staged : set.staged) {
    if (platform::sameFile(staged.file.target, file.original) &&
        (copy == nullptr || copy->size != staged.size || copy->checksum != staged.checksum)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string changedSinceKept(platform::FileSystem& files, const GameFolder& game) {
  return changedSinceKept(files, game, examineBackup(files, game, false));
}

std::string changedSinceKept(platform::FileSystem& files, const GameFolder& game, const BackupCheck& check) {
  // With no complete set of copies there is nothing to compare with. An empty answer then means
  // that no change is known, not that the files are the originals.
  if (check.state != BackupState::kept && check.state != BackupState::unrecorded) return "";
  const std::array<BackupFile, 3> copies = backupFiles(game);
  // An earlier armsmith's copies have no manifest.
  const Manifest manifest = check.manifest != nullptr ? *check.manifest : Manifest{};
  const std::vector<ManifestLine> savedRecord = lastSaved(files, game, manifest);
  std::vector<std::string> changed;
  for (std::size_t index = 0; index < copies.size(); ++index) {
    const BackupFile& file = copies[index];
    std::uint64_t size = 0;
    std::uint64_t copySize = 0;
    // A file whose size cannot be had, a missing one for instance, is left out rather than listed
    // as changed.
    if (!platform::fileSize(file.original, size) || !platform::fileSize(file.copy, copySize)) continue;
    const std::string name = shown(file.original.filename());
    // This test needs no record, so it comes before the lines are looked up. An executable of its
    // copy's size goes on to the same tests as the description files.
    if (index == 0 && size != copySize) {
      // Another build (or none) than the copy's: armsmith never changes
      // an executable's size.
      const char* build = buildOfSize(size);
      const char* copyBuild = buildOfSize(copySize);
      // Builds are named only when both sizes are known ones; an executable cut to 1000 bytes is
      // listed by its name alone.
      changed.push_back(
          build != nullptr && copyBuild != nullptr
              ? platform::formatted("%s (now the %s build, the backup's is %s)", name.c_str(), build, copyBuild)
              : name);
      continue;
    }
    // Without a record of the last save, a patched file cannot be told
    // from an updated one.
    const ManifestLine* saved = lineFor(savedRecord, file.original);
    const ManifestLine* copy = lineFor(manifest.copies, file.copy);
    if (saved == nullptr || copy == nullptr) continue;
    // Not written since the save: the file it wrote.
    bool known = saved->identity != 0 && size == saved->size &&
                 platform::fileIdentity(file.original) == saved->identity &&
                 platform::fileWriteTime(file.original) == saved->writeTime;
    // A file with neither recorded size can be neither file, so it is listed without being read.
    if (!known && (size == saved->size || size == copy->size)) {
      std::string bytes;
      // A file that cannot be read is passed over, not listed.
      if (!readBytes(files, file.original, size, bytes)) continue;
      const std::uint32_t checksum = platform::checksumOf(bytes.data(), bytes.size());
      // Size and checksum must both come from the same line. The copy's line covers a file put
      // back by hand after a save: it differs from what was saved but equals the original.
      known =
          (size == saved->size && checksum == saved->checksum) || (size == copy->size && checksum == copy->checksum);
    }
    if (!known) changed.push_back(name);
  }
  std::string list;
  for (const std::string& name : changed) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// Callers rely on the order: index 0 is treated as the executable in wholeCopy, changedSinceKept
// and planBackup. A copy keeps only the file name of its original, so the three names must differ.
std::array<BackupFile, 3> backupFiles(const GameFolder& game) {
  const auto inFolder = [&](const platform::Path& original) {
    return BackupFile{original, game.backupFolder / original.filename()};
  };
  return {inFolder(game.executable), inFolder(game.itemTexts), inFolder(game.shopTexts)};
}

// Returns at the first finding that settles the state, so a refusal names one problem even where
// there are several. With a byte altered in GAME.EXE and itemdesc.edt cut to 100 bytes, a check by
// size blames itemdesc.edt, while one with verifyContents blames GAME.EXE, which comes first.
BackupCheck examineBackup(platform::FileSystem& files, const GameFolder& game, bool verifyContents) {
  BackupCheck check;
  const platform::Path& folder = game.backupFolder;
  // Asked before anything else, so that a link is refused even when it leads to a complete backup.
  if (platform::isLink(folder)) {
    check.state = BackupState::untrusted;
    check.refusal = refusal("Error: %s is a link, not the folder armsmith keeps its backup in; nothing was changed.\n",
                            shown(folder));
    return check;
  }
  if (!platform::isFolder(folder)) return check;
  std::vector<platform::Path> entries;
  for (const platform::Path& entry : platform::folderEntries(files, folder)) {
    // A temporary is a copy a killed run never finished; the next run
    // holding the lock takes it away.
    // An old backup kept after an update is left alone.
    // Nor is the record of the last save one of the backup's files.
    const std::string name = entry.filename().u8string();
    // Only whether this list is empty matters later. A stray file makes the folder more than
    // empty, so a complete backup is then required; beside a complete one it is ignored.
    if (!platform::isTemporaryName(name) && !isPreviousBackup(entry) && name != lastSaveName) entries.push_back(entry);
  }
  if (entries.empty()) return check;

  const std::array<BackupFile, 3> copies = backupFiles(game);
  const platform::Path manifest = manifestPath(game);
  std::uint64_t size = 0;
  // A link in the manifest's place is not treated as a missing manifest: it skips this branch and
  // is refused below.
  if (!platform::isPlainFile(manifest, size) && !platform::isLink(manifest)) {
    // No manifest: the three copies of an earlier armsmith, or files it
    // did not write.
    for (const BackupFile& file : copies) {
      // All three copies must be present before any is judged whole, so a missing copy gives this
      // refusal, with `unusable` left false, even if another is cut short.
      if (!platform::isPlainFile(file.copy, size)) {
        check.state = BackupState::untrusted;
        check.refusal = refusal(
            "Error: %s holds files but no complete backup armsmith kept (the executable, itemdesc.edt and "
            "kestdesc.edt, and its manifest); nothing was changed. Move its files elsewhere and patch again.\n",
            shown(folder));
        return check;
      }
    }
    // Recorded only when each copy is whole: a copy cut short or of
    // another kind would be the only original left after a patch.
    for (std::size_t index = 0; index < copies.size(); ++index) {
      std::uint64_t copySize = 0;
      platform::isPlainFile(copies[index].copy, copySize);
      if (!wholeCopy(index, copySize)) {
        check.state = BackupState::untrusted;
        // Makes checkRestorable pass this refusal on in place of its general one.
        check.unusable = true;
        check.refusal = platform::failure(
            "Error: the backup copy %s is not a whole copy of the game's file (it holds %llu bytes), and "
            "armsmith-backup has no manifest: the backup is unusable, so nothing was changed. Move armsmith-backup "
            "elsewhere and, if the game's files are not its originals, reinstall the game; then patch again.\n",
            shown(copies[index].copy).c_str(), static_cast<unsigned long long>(copySize));
        return check;
      }
    }
    // There are no checksums to compare with, so verifyContents makes no difference on this path.
    check.state = BackupState::unrecorded;
    return check;
  }

  // Handed to the check only after every copy has passed; after a refusal check.manifest stays
  // null.
  auto read = std::make_shared<Manifest>();
  const Manifest& lines = *read;
  if (platform::isLink(manifest) || !readManifest(files, manifest, *read)) {
    check.state = BackupState::untrusted;
    check.refusal = manifestRefusal(manifest);
    return check;
  }
  for (const BackupFile& file : copies) {
    const ManifestLine* line = lineFor(lines.copies, file.copy);
    const std::string name = shown(file.copy);
    // Set ahead of the tests so that each early return below reports it. Only a loop that runs to
    // its end reaches `kept`.
    check.state = BackupState::untrusted;
    if (line == nullptr) {
      check.refusal = unnamedCopyRefusal(file.copy);
      return check;
    }
    if (platform::isLink(file.copy)) {
      check.refusal = refusal("Error: the backup copy %s is a link, not the file armsmith kept; nothing was changed.\n",
                              name);
      return check;
    }
    if (!platform::isPlainFile(file.copy, size)) {
      check.refusal = refusal("Error: the backup copy %s is missing; nothing was changed.\n", name);
      return check;
    }
    std::string bytes;
    // The size costs no reading and is compared first. One flipped byte keeps the size, so it
    // shows only with verifyContents; a copy that then cannot be read counts as changed too.
    const bool changed = size != line->size ||
                         (verifyContents && (!readBytes(files, file.copy, line->size, bytes) ||
                                             platform::checksumOf(bytes.data(), bytes.size()) != line->checksum));
    if (changed) {
      check.refusal = changedCopyRefusal(file.copy);
      return check;
    }
  }
  check.state = BackupState::kept;
  check.manifest = std::move(read);
  return check;
}

bool isBackupCopy(const GameFolder& game, const platform::Path& path) {
  for (const BackupFile& file : backupFiles(game)) {
    if (platform::sameFile(path, file.copy)) return true;
  }
  // The record of the last save and the files in "previous-" folders do not count as copies here.
  return platform::sameFile(path, manifestPath(game));
}

platform::Status planBackup(platform::FileSystem& files, const GameFolder& game, BackupPlan& plan) {
  // Reset first, so that after a refusal the plan asks for no work.
  plan = BackupPlan{};
  // Sizes alone are compared; checksums are left to checkRestorable and checkStagedCopies.
  const BackupCheck check = examineBackup(files, game, false);
  const std::array<BackupFile, 3> copies = backupFiles(game);
  switch (check.state) {
    case BackupState::kept:
    case BackupState::unrecorded:
      // A changed game turns a kept or unrecorded backup into the keepFiles case: the switch is
      // left and the old copies are planned to move aside.
      plan.update = changedSinceKept(files, game, check);
      if (plan.update.empty()) {
        // Kept by an earlier armsmith: recorded as it is, once.
        plan.work = check.state == BackupState::kept ? BackupWork::none : BackupWork::recordManifest;
        return platform::Status();
      }
      break;
    case BackupState::untrusted:
      return check.refusal;
    case BackupState::none:
      break;
  }
  plan.work = BackupWork::keepFiles;
  if (!plan.update.empty()) {
    // The old backup goes into a folder of its own, named after its build.
    std::uint64_t size = 0;
    // The old copy names the folder, not the game's present executable: when V1.05r has replaced
    // V1.02 Dutch, the folder is "previous-V1.02-Dutch". A copy of no known size gives
    // "previous-build".
    platform::fileSize(copies[0].copy, size);
    const char* build = buildOfSize(size);
    plan.previousFolder = previousFolderFor(game.backupFolder, build != nullptr ? build : "build");
    std::vector<platform::Path> old{copies[0].copy, copies[1].copy, copies[2].copy};
    // An unrecorded backup has no manifest, and a move of a file that is not there would fail and
    // undo the run.
    if (check.state == BackupState::kept) old.push_back(manifestPath(game));
    for (const platform::Path& file : old) plan.moved.emplace_back(file, plan.previousFolder / file.filename());
    plan.previousName = plan.previousFolder.filename().u8string();
  }
  // Stays empty for a folder that exists, so undoBackup does not remove one the run did not make.
  if (!platform::isFolder(game.backupFolder)) plan.createdFolder = game.backupFolder;
  for (const BackupFile& file : copies) plan.createdFiles.push_back(file.copy);
  plan.createdFiles.push_back(manifestPath(game));
  return platform::Status();
}

platform::Status keepOriginals(platform::FileSystem& files, const GameFolder& game, const BackupPlan& plan,
                               BackupRun& run) {
  // Steps are entered in `run` only once they have succeeded, so undoing reverses nothing that did
  // not happen. After success it stays filled, for a caller whose later work fails.
  run = BackupRun{};
  const std::array<BackupFile, 3> copies = backupFiles(game);
  switch (plan.work) {
    case BackupWork::none:
      return platform::Status();
    case BackupWork::recordManifest:
      // The manifest written here is not entered in `run`, so a later undoBackup leaves it in
      // place.
      return writeManifest(files, copies, manifestPath(game));
    case BackupWork::keepFiles:
      break;
  }
  if (!plan.createdFolder.empty()) {
    if (!platform::createFolder(files, plan.createdFolder)) {
      return platform::Status::failure(
          platform::formatted("Unable to create %s!\n", shown(plan.createdFolder).c_str()));
    }
    run.createdFolder = plan.createdFolder;
  }
  if (!plan.previousFolder.empty()) {
    // Failing here needs no undo: planBackup names a previous folder only when the backup folder
    // exists already, so nothing has been created yet.
    if (!platform::createFolder(files, plan.previousFolder)) {
      return platform::Status::failure(
          platform::formatted("Unable to create %s!\n", shown(plan.previousFolder).c_str()));
    }
    run.previousFolder = plan.previousFolder;
    // The old files must go before the copying below, since the new copies take the same names.
    for (const auto& [from, to] : plan.moved) {
      if (!platform::renameFile(files, from, to)) {
        const platform::Status status = platform::Status::failure("Error writing " + shown(to) + "!\n");
        undoBackup(files, run);
        return status;
      }
      run.moved.emplace_back(from, to);
    }
  }
  for (const BackupFile& file : copies) {
    const std::string message = "Error writing " + shown(file.copy) + "!\n";
    const platform::Status status =
        platform::copyFile(files, file.original, file.copy, [&](platform::WriteStage, std::size_t) { return message; });
    if (!status.ok()) {
      undoBackup(files, run);
      return status;
    }
    run.createdFiles.push_back(file.copy);
  }
  // Written after the copies, so a run stopped earlier leaves a folder that examineBackup does not
  // call kept.
  const platform::Status status = writeManifest(files, copies, manifestPath(game));
  if (!status.ok()) {
    undoBackup(files, run);
    return status;
  }
  run.createdFiles.push_back(manifestPath(game));
  return platform::Status();
}

void undoBackup(platform::FileSystem& files, BackupRun& run) {
  // The order matters: new copies are removed first because they hold the names the old files
  // return to, then the moves are reversed, last one first, and the folders go when the run's
  // files are out of them. A rename that fails does not stop the rest.
  for (const platform::Path& file : run.createdFiles) platform::removeEntry(files, file);
  for (auto move = run.moved.rbegin(); move != run.moved.rend(); ++move) {
    platform::renameFile(files, move->second, move->first);
  }
  if (!run.previousFolder.empty()) platform::removeEntry(files, run.previousFolder);
  if (!run.createdFolder.empty()) platform::removeEntry(files, run.createdFolder);
  // Emptied so that undoing a second time does nothing.
  run = BackupRun{};
}

platform::Status checkStagedCopies(platform::FileSystem& files, const GameFolder& game, const platform::SaveSet& set) {
  const platform::Path path = manifestPath(game);
  Manifest manifest;
  if (platform::isLink(path) || !readManifest(files, path, manifest)) return manifestRefusal(path);
  for (const BackupFile& file : backupFiles(game)) {
    if (lineFor(manifest.copies, file.copy) == nullptr) return unnamedCopyRefusal(file.copy);
    // A file the set does not stage passes; its copy must still be named in the manifest.
    if (!stagedAsKept(manifest, file, set)) return changedCopyRefusal(file.copy);
  }
  return platform::Status();
}

platform::Status checkRestorable(platform::FileSystem& files, const GameFolder& game) {
  // Unlike planning, a restore has every copy's contents checked, since these bytes are to replace
  // the game's.
  const BackupCheck check = examineBackup(files, game, true);
  const std::string folder = shown(game.backupFolder);
  switch (check.state) {
    case BackupState::kept: {
      const std::string changed = changedSinceKept(files, game, check);
      if (changed.empty()) return platform::Status();
      return platform::failure(
          "Error: the game's files have changed since armsmith last wrote them (%s), as after an update of the game; "
          "restore would put the older game from %s over them, so nothing was changed. Patch once to keep the "
          "updated files as the new originals; to have the older game back anyway, copy the files from %s "
          "yourself.\n",
          changed.c_str(), folder.c_str(), folder.c_str());
    }
    case BackupState::unrecorded:
      return refusal(
          "Error: %s was kept by an earlier armsmith and has no manifest to check its copies by; nothing was "
          "changed. Patch once (with the stats file make writes, unchanged) to have it checked and recorded, then "
          "restore.\n",
          folder);
    case BackupState::untrusted:
      // These refusals name the exact obstacle. A folder with files but neither a manifest nor all
      // three copies falls through to the refusal it shares with no backup at all.
      if (check.unusable || platform::isLink(game.backupFolder) || platform::isRegularFile(manifestPath(game))) {
        return check.refusal;
      }
      break;
    case BackupState::none:
      break;
  }
  return refusal(
      "Error: %s holds no complete backup to restore (the executable, itemdesc.edt and kestdesc.edt); nothing was "
      "changed.\n",
      folder);
}

}  // namespace backup
