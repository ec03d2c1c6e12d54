#include "game/exe_image.h"

#include <cstdint>

#include "catalogue/versions.h"
#include "platform/console.h"

int loadImage(const std::string& path, ExeImage& image) {
  platform::InputFile file;
  if (!platform::openInput(platform::pathFromArgument(path), file)) {
    platform::print("Can't open %s!\n", platform::shownPath(path).c_str());
    return imageNotOpened;
  }
  std::uint64_t length = 0;
  const int version = platform::inputLength(file, length) ? catalogue::detectVersion(length) : catalogue::noVersion;
  if (version == catalogue::noVersion) {
    platform::print("Incorrect version of executable\n");
    platform::closeInput(file);
    return 1;
  }
  image.version = version;
  platform::print("%s version of executable detected\n", layoutOf(image).label);
  if (!platform::allocateBuffer(image.bytes, length, file.path)) {
    platform::print("Unable to allocate %d bytes.\n", static_cast<int>(length));
    platform::closeInput(file);
    return 1;
  }
  platform::print("\nReading binary data...");
  const std::size_t count = platform::readInput(file, image.bytes.data(), image.bytes.size());
  platform::closeInput(file);
  if (count != image.bytes.size()) {
    platform::print("Error while reading executable (Read %d of %d bytes).\n", static_cast<int>(count),
                    static_cast<int>(length));
    return 1;
  }
  image.path = path;
  return 0;
}

int saveImage(const ExeImage& image, platform::SaveSet& saveSet) {
  const platform::Path target = platform::pathFromArgument(image.path);
  platform::OutputFile file;
  if (!platform::targetWritable(target) || !platform::createReplacement(target, file)) {
    platform::print("Error writing %s!\n", platform::shownPath(image.path).c_str());
    platform::discardSaveSet(saveSet);
    return 1;
  }
  platform::print("\nSaving binary data...");
  if (platform::writeOutput(file, image.bytes.data(), image.bytes.size()) != image.bytes.size() ||
      !platform::finishOutput(file)) {
    platform::print("Error writing %s!\n", platform::shownPath(image.path).c_str());
    platform::discardOutput(file);
    platform::discardSaveSet(saveSet);
    return 1;
  }
  platform::stageOutput(saveSet, file, "Error writing " + platform::shownPath(image.path) + "!\n");
  if (!platform::commitSaveSet(saveSet)) return 1;
  platform::print("\nDone!\n");
  return 0;
}
