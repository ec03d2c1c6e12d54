#include <memory>

#include "backup/backup.h"
#include "modes/listing.h"
#include "modes/modes.h"
#include "modes/steps.h"
#include "platform/console.h"
#include "platform/save_set.h"
#include "recovery/journal.h"

namespace modes {

int patch(platform::FileSystem& files, const GameFolder& game, const std::string& statsPath) {
  // Written again whole: every byte of it read.
  ExeImage image;
  platform::Status status = loadExecutable(files, game.executableArgument, image, ImageExtent::whole);
  if (!status.ok()) return failedLoading(status);
  stores::DescriptionStore store;
  auto order = std::make_unique<statsfile::RecordOrder>();
  statsfile::RecordTarget target{image, store, order.get()};
  status = readEditedFile(files, game, statsPath, target);
  if (!status.ok()) return failed(status);

  // The attachment cells edit the table as it is, a stats file's as a
  // mod's. A file that would leave the game's files as they are writes
  // nothing, not even the backup.
  bool pairsChanged = false;
  const stores::PackResult packed = stores::editAttachmentTable(image, target.pairs.edits, pairsChanged);
  const bool unchanged = nothingToPatch(target, pairsChanged);
  // A backup of an earlier armsmith is still recorded, and the files of a
  // game updated since are still kept as the new originals: restore and
  // changes ask for a patch with the file make writes to have it done.
  // Asked only of a file that changes nothing: keeping the originals asks
  // it again, and it reads the game's files whole when they are not those
  // armsmith last wrote.
  bool backupToKeep = false;
  if (unchanged) {
    const backup::BackupCheck kept = backup::examineBackup(files, game, false);
    backupToKeep = kept.state == backup::BackupState::unrecorded || !backup::changedSinceKept(files, game, kept).empty();
  }
  if (unchanged && !backupToKeep) {
    platform::print("\nNothing to patch: every value in %s is already in the game.\n",
                    platform::shownPath(statsPath).c_str());
    return 0;
  }

  // A mod changes only what it fills: the transcript counts what it
  // changes against the game as it was before the mod was read.
  if (target.mod.isMod) {
    // The game as it is still on disk.
    ExeImage before;
    stores::DescriptionStore storeBefore;
    status = loadGameQuietly(files, game, before, storeBefore);
    if (!status.ok()) return failed(status);
    ChangeListing listing;
    listing.print = false;
    listRecords(listing, *order, before, image, storeBefore, store);
    platform::print("\nReading a mod: it changes %d cell%s.", listing.changes, listing.changes == 1 ? "" : "s");
  }

  backup::BackupPlan plan;
  status = backup::planBackup(files, game, plan);
  if (status.ok() && plan.work == backup::BackupWork::keepFiles) {
    if (!plan.update.empty()) {
      platform::print(
          "\nThe files in armsmith-backup were kept before an update of the game (%s changed since armsmith last "
          "wrote them): they are kept in armsmith-backup/%s, and the game's files as they are now become the "
          "originals.",
          plan.update.c_str(), plan.previousName.c_str());
    }
    platform::print("\nKeeping the original files in armsmith-backup...");
    // The journal names what is about to be created, for a run cut short
    // to take it away.
    status = recovery::recordBackup(files, game, plan);
  }
  backup::BackupRun backupRun;
  if (status.ok()) status = backup::keepOriginals(files, game, plan, backupRun);
  if (!status.ok() || unchanged) recovery::clearJournal(files, game);
  // What the backup had created is removed again.
  if (!status.ok()) return failed(status, GameLeft{"patch", game.executableArgument, true});
  if (unchanged) {
    // The backup is kept; the game's files need no save.
    platform::print("\nNothing to patch: every value in %s is already in the game.\n",
                    platform::shownPath(statsPath).c_str());
    return 0;
  }
  platform::SaveSet saveSet(files);
  // A stats file always reports the table; a mod only when it changed it.
  status = saveGame(game, image, store, target.mod.isMod && !pairsChanged ? nullptr : &packed, saveSet);
  // Until a game file has been replaced the game is as it was, and so is
  // its folder; once one has, the backup holds its original.
  if (!status.ok() && saveSet.renamed == 0) {
    // The manifest's temporary lies in the backup folder.
    platform::discardSaveSet(saveSet);
    backup::undoBackup(files, backupRun);
  }
  if (!saveLeftToFinish(status, saveSet)) recovery::clearJournal(files, game);
  return status.ok() ? 0 : failed(status, GameLeft{"patch", game.executableArgument, saveSet.renamed == 0});
}

}  // namespace modes
