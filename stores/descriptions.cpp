/*
 * Loads the two description files whole into a store and later stages both for saving. A shared
 * loader and a shared saver take the file's names as a parameter, so both files get the same
 * checks and message wording. Errors travel as a Status, and the first one stops the work on the
 * second file. Saving ends with the files staged and flushed in the caller's save set, and no
 * commit is made here.
 */
#include "stores/descriptions.h"
#include "platform/durable_replace.h"
#include "platform/reading.h"
#include "platform/save_set.h"

#include <string>


namespace stores {
namespace {

// What the messages call each file, and the name they tell the user to
// install.
struct DescriptionFileNames {
  // The title is used in every message, the file name only when the file cannot be opened.
  const char* title;
  const char* fileName;
};

constexpr DescriptionFileNames itemTextsNames = {"item descriptions", "itemdesc.edt"};
constexpr DescriptionFileNames shopTextsNames = {"Kestrel's item descriptions", "kestdesc.edt"};


platform::Status loadFile(platform::FileSystem& files, std::vector<std::uint8_t>& buffer,
                          const DescriptionFileNames& names, const platform::Path& path) {
  platform::InputFile file;
  if (!platform::openInput(files, path, file)) {
    return platform::Status::failure(platform::formatted(
        "Error reading %s.\nYou must have the %s file installed\nin the binarydata dirctory.\n", names.title,
        names.fileName));
  }
  // The whole file: the bytes after the records are kept for the save.
  std::uint64_t length = descriptionFileSize;
  // A failed length query or a file that is too short falls back to the expected size. A short
  // file then fails the read count below, with a message giving the bytes read and expected, while
  // a longer one is read to its end.
  if (!platform::inputLength(file, length) || length < descriptionFileSize) length = descriptionFileSize;
  if (!platform::allocateBuffer(files, buffer, length, file.path)) {
    platform::closeInput(file);
    return platform::Status::failure(
        platform::formatted("Unable to allocate %llu bytes.\n", static_cast<unsigned long long>(length)));
  }
  const std::size_t count = platform::readInput(file, buffer.data(), buffer.size());
  // Closing before the count is checked releases the file on both outcomes.
  platform::closeInput(file);
  if (count != buffer.size()) {
    return platform::Status::failure(platform::formatted("Error while reading %s (Read %d of %d bytes).\n", names.title,
                                                         static_cast<int>(count), static_cast<int>(buffer.size())));
  }
  return platform::Status();
}

platform::Status saveFile(const std::vector<std::uint8_t>& buffer, const DescriptionFileNames& names,
                          const platform::Path& path, platform::SaveSet& saveSet) {
  const int size = static_cast<int>(buffer.size());
  // The names and size are captured by value, so the message does not depend on this function's
  // locals when a later stage asks for it. Only the write stage uses the written count.
  const auto message = [names, size](platform::WriteStage stage, std::size_t written) {
    switch (stage) {
      case platform::WriteStage::write:
        return platform::formatted("Error while writting %s (Wrote %d of %d bytes).\n", names.title,
                                   static_cast<int>(written), size);
      case platform::WriteStage::flush:
        // The data did not reach the disk: none of it counts as written.
        return platform::formatted("Error while writting %s (Wrote 0 of %d bytes).\n", names.title, size);
      default:
        return platform::formatted("Error writing %s.\n", names.title);
    }
  };
  return platform::stageFile(saveSet, path, buffer.data(), buffer.size(), message);
}

}  // namespace

platform::Status loadDescriptions(platform::FileSystem& files, DescriptionStore& store,
                                  const platform::Path& itemTexts, const platform::Path& shopTexts) {
  const platform::Status status = loadFile(files, store.itemTexts, itemTextsNames, itemTexts);
  // If the second file fails, the store already holds the first, so it should be used only when
  // the status is ok.
  return status.ok() ? loadFile(files, store.shopTexts, shopTextsNames, shopTexts) : status;
}

platform::Status saveDescriptions(const DescriptionStore& store, const GameFolder& game, platform::SaveSet& saveSet) {
  platform::Status status = saveFile(store.itemTexts, itemTextsNames, game.itemTexts, saveSet);
  // Each step runs only while the status is ok, so the first failure is the one returned.
  if (status.ok()) status = saveFile(store.shopTexts, shopTextsNames, game.shopTexts, saveSet);
  // Both flushed together: the system writes them out at once.
  if (status.ok()) status = platform::flushSaveSet(saveSet);
  // Discarding works on the whole set, so after a failure neither file stays staged, even if the
  // first one went through.
  if (!status.ok()) platform::discardSaveSet(saveSet);
  return status;
}

// The reference points into the store and is valid only as long as the store is. Any value other
// than itemTexts selects the shop texts.
const std::vector<std::uint8_t>& bufferOf(const DescriptionStore& store, DescriptionFile file) {
  return file == DescriptionFile::itemTexts ? store.itemTexts : store.shopTexts;
}

// Changes made through this reference go straight into the bytes that saveDescriptions stages.
std::vector<std::uint8_t>& bufferOf(DescriptionStore& store, DescriptionFile file) {
  return file == DescriptionFile::itemTexts ? store.itemTexts : store.shopTexts;
}

}  // namespace stores
