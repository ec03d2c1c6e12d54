#include <memory>

#include "backup/backup.h"
#include "modes/listing.h"
#include "modes/modes.h"
#include "modes/steps.h"
#include "platform/console.h"
#include "recovery/journal.h"

namespace modes {

int patch(ExeImage& image, const std::string& statsPath) {
  stores::DescriptionStore store;
  auto collector = std::make_unique<stores::AttachmentCollector>();
  auto order = std::make_unique<statsfile::RecordOrder>();
  statsfile::RecordTarget target{image, store, *collector, order.get()};
  platform::Status status = readEditedFile(statsPath, target);
  if (!status.ok()) return failed(status);

  // A mod changes only what it fills: its pairs are edited in the table as
  // it is, and the transcript counts what it changes against the game as
  // it was before the mod was read.
  stores::PackResult packed{};
  bool pairsChanged = false;
  if (target.mod.isMod) {
    packed = stores::editAttachmentTable(image, target.mod.attachments, pairsChanged);
    // The game as it is still on disk.
    ExeImage before;
    stores::DescriptionStore storeBefore;
    status = loadGameQuietly(image.path, before, storeBefore);
    if (!status.ok()) return failed(status);
    ChangeListing listing;
    listing.print = false;
    listRecords(listing, *order, before, image, storeBefore, store);
    platform::print("\nReading a mod: it changes %d cell%s.", listing.changes, listing.changes == 1 ? "" : "s");
  }

  backup::BackupRun backupRun;
  status = backup::keepOriginals(
      image.path, backupRun, [] { platform::print("\nKeeping the original files in armsmith-backup..."); },
      [&](const backup::BackupRun& planned) { return recovery::recordBackup(image.path, planned); });
  if (!status.ok()) {
    recovery::clearJournal(image.path);
    return failed(status);
  }
  platform::SaveSet saveSet;
  status = target.mod.isMod ? saveModdedGame(image, store, pairsChanged ? &packed : nullptr, saveSet)
                            : saveGame(image, store, collector.get(), saveSet);
  // Until a game file has been replaced the game is as it was, and so is
  // its folder; once one has, the backup holds its original.
  if (!status.ok() && saveSet.renamed == 0) backup::undoBackup(backupRun);
  if (!saveLeftToFinish(status, saveSet)) recovery::clearJournal(image.path);
  return status.ok() ? 0 : failed(status);
}

}  // namespace modes
