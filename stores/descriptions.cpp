#include "stores/descriptions.h"

#include <string>

#include "platform/console.h"

namespace stores {
namespace {

// What the messages call each file, and the name they tell the user to
// install.
struct DescriptionFileNames {
  const char* path;
  const char* title;
  const char* fileName;
};

constexpr DescriptionFileNames itemTextsNames = {itemTextsPath, "item descriptions", "itemdesc.edt"};
constexpr DescriptionFileNames shopTextsNames = {shopTextsPath, "Kestrel's item descriptions", "kestdesc.edt"};

constexpr int fileSize = static_cast<int>(descriptionFileSize);

int loadFile(std::vector<std::uint8_t>& buffer, const DescriptionFileNames& names, const platform::Path& path) {
  platform::InputFile file;
  if (!platform::openInput(path, file)) {
    platform::print("Error reading %s.\nYou must have the %s file installed\nin the binarydata dirctory.\n", names.title,
                    names.fileName);
    return 1;
  }
  if (!platform::allocateBuffer(buffer, descriptionFileSize, file.path)) {
    platform::print("Unable to allocate %d bytes.\n", fileSize);
    platform::closeInput(file);
    return 1;
  }
  const std::size_t count = platform::readInput(file, buffer.data(), descriptionFileSize);
  platform::closeInput(file);
  if (count != descriptionFileSize) {
    platform::print("Error while reading %s (Read %d of %d bytes).\n", names.title, static_cast<int>(count), fileSize);
    return 1;
  }
  return 0;
}

int saveFile(const std::vector<std::uint8_t>& buffer, const DescriptionFileNames& names, platform::SaveSet& saveSet) {
  platform::OutputFile file;
  if (!platform::targetWritable(names.path) || !platform::createReplacement(names.path, file)) {
    platform::print("Error writing %s.\n", names.title);
    return 1;
  }
  const std::size_t count = platform::writeOutput(file, buffer.data(), descriptionFileSize);
  if (count != descriptionFileSize) {
    platform::print("Error while writting %s (Wrote %d of %d bytes).\n", names.title, static_cast<int>(count), fileSize);
    platform::discardOutput(file);
    return 1;
  }
  if (!platform::finishOutput(file)) {
    // The data did not reach the disk: none of it counts as written.
    platform::print("Error while writting %s (Wrote 0 of %d bytes).\n", names.title, fileSize);
    platform::discardOutput(file);
    return 1;
  }
  platform::stageOutput(saveSet, file, std::string("Error writing ") + names.title + ".\n");
  return 0;
}

}  // namespace

int loadDescriptions(DescriptionStore& store, const platform::Path& itemTexts, const platform::Path& shopTexts) {
  if (loadFile(store.itemTexts, itemTextsNames, itemTexts) != 0) return 1;
  return loadFile(store.shopTexts, shopTextsNames, shopTexts);
}

int saveDescriptions(const DescriptionStore& store, platform::SaveSet& saveSet) {
  platform::print("\nSaving descriptions...");
  if (saveFile(store.itemTexts, itemTextsNames, saveSet) != 0 ||
      saveFile(store.shopTexts, shopTextsNames, saveSet) != 0) {
    platform::discardSaveSet(saveSet);
    return 1;
  }
  return 0;
}

const std::vector<std::uint8_t>& bufferOf(const DescriptionStore& store, DescriptionFile file) {
  return file == DescriptionFile::itemTexts ? store.itemTexts : store.shopTexts;
}

std::vector<std::uint8_t>& bufferOf(DescriptionStore& store, DescriptionFile file) {
  return file == DescriptionFile::itemTexts ? store.itemTexts : store.shopTexts;
}

}  // namespace stores
