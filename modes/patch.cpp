#include <memory>

#include "backup/backup.h"
#include "modes/modes.h"
#include "modes/steps.h"
#include "platform/console.h"
#include "recovery/journal.h"

namespace modes {

int patch(ExeImage& image, const std::string& statsPath) {
  stores::DescriptionStore store;
  auto collector = std::make_unique<stores::AttachmentCollector>();
  statsfile::RecordTarget target{image, store, *collector, nullptr};
  platform::Status status = readEditedFile(statsPath, target);
  if (!status.ok()) return failed(status);
  backup::BackupRun backupRun;
  status = backup::keepOriginals(
      image.path, backupRun, [] { platform::print("\nKeeping the original files in armsmith-backup..."); },
      [&](const backup::BackupRun& planned) { return recovery::recordBackup(image.path, planned); });
  if (!status.ok()) {
    recovery::clearJournal(image.path);
    return failed(status);
  }
  platform::SaveSet saveSet;
  status = saveGame(image, store, collector.get(), saveSet);
  // Until a game file has been replaced the game is as it was, and so is
  // its folder; once one has, the backup holds its original.
  if (!status.ok() && saveSet.renamed == 0) backup::undoBackup(backupRun);
  recovery::clearJournal(image.path);
  return status.ok() ? 0 : failed(status);
}

}  // namespace modes
