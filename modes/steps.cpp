#include "modes/steps.h"

#include "platform/console.h"
#include "recovery/journal.h"
#include "statsfile/stats_file.h"

namespace modes {

using platform::Status;

int failed(const Status& status) {
  platform::print("%s", status.message().c_str());
  return 1;
}

Status loadExecutable(const std::string& path, ExeImage& image) {
  ExecutableFile executable;
  Status status = openExecutable(path, executable, image);
  if (!status.ok()) return status;
  platform::print("%s version of executable detected\n", layoutOf(image).label);
  status = allocateImage(executable, image);
  if (!status.ok()) return status;
  platform::print("\nReading binary data...");
  return readImage(executable, image);
}

Status loadTexts(stores::DescriptionStore& store, const platform::Path& itemTexts, const platform::Path& shopTexts) {
  platform::print("\nReading item descriptions...");
  return stores::loadDescriptions(store, itemTexts, shopTexts);
}

Status readEditedFile(const std::string& statsPath, statsfile::RecordTarget& target) {
  Status status = loadTexts(target.store);
  if (!status.ok()) return status;
  statsfile::StatsInput input;
  status = statsfile::openStatsFile(statsPath, input);
  if (!status.ok()) return status;
  platform::print("\nConverting text file...");
  std::string notice;
  status = statsfile::startStatsFile(input, notice);
  if (!status.ok()) return status;
  if (!notice.empty()) platform::print("%s", notice.c_str());
  return statsfile::readStatsFile(input, target);
}

Status guardGame(const std::string& executablePath, platform::FolderLock& lock) {
  std::string report;
  const Status status = recovery::guardGame(executablePath, lock, report);
  if (!report.empty()) platform::print("%s", report.c_str());
  return status;
}

Status saveGame(ExeImage& image, const stores::DescriptionStore& store, const stores::AttachmentCollector* collector,
                platform::SaveSet& saveSet) {
  platform::print("\nSaving descriptions...");
  Status status = stores::saveDescriptions(store, saveSet);
  if (!status.ok()) return status;
  if (collector != nullptr) {
    platform::print("\nSorting attachments...");
    const stores::PackResult packed = stores::packAttachmentTable(image, *collector);
    platform::print("%s", stores::packingSummary(packed).c_str());
  }
  status = stageExecutable(image, saveSet, [] { platform::print("\nSaving binary data..."); });
  if (status.ok()) status = recovery::recordRenames(image.path, saveSet);
  if (status.ok()) status = platform::commitSaveSet(saveSet);
  recovery::clearJournal(image.path);
  if (!status.ok()) return status;
  platform::print("\nDone!\n");
  return Status();
}

}  // namespace modes
