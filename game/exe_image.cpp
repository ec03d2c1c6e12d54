/*
 * Loads a game executable into memory and stages the image for writing back. An ExecutableFile
 * carries the open handle and the length from openExecutable through allocateImage to readImage,
 * which closes the handle whatever the outcome. The earlier steps close it when they fail, so a
 * caller stops at the first failure without cleaning up. The extent given to readImage settles the
 * image's whole flag, and openStagedExecutable goes by that flag alone.
 */
#include "game/exe_image.h"

#include "catalogue/fields.h"
#include "platform/console.h"
#include "platform/durable_replace.h"
#include "platform/reading.h"
#include "platform/save_set.h"

using platform::Status;

Status openExecutable(platform::FileSystem& files, const std::string& path, ExecutableFile& executable,
                      ExeImage& image) {
  if (!platform::openInput(files, platform::pathFromArgument(path), executable.file)) {
    return Status::notOpened(platform::formatted("Can't open %s!\n", platform::shownPath(path).c_str()));
  }
  // A length that can't be read counts as an unknown build, so both cases close the file and give
  // the same message.
  const int version = platform::inputLength(executable.file, executable.length)
                          ? catalogue::detectVersion(executable.length)
                          : catalogue::noVersion;
  if (version == catalogue::noVersion) {
    platform::closeInput(executable.file);
    return Status::failure("Incorrect version of executable\n");
  }
  image.version = version;
  image.path = path;
  return Status();
}

Status allocateImage(ExecutableFile& executable, ExeImage& image) {
  if (platform::allocateBuffer(*executable.file.files, image.bytes, executable.length, executable.file.path)) {
    return Status();
  }
  platform::closeInput(executable.file);
  return Status::failure(platform::formatted("Unable to allocate %d bytes.\n", static_cast<int>(executable.length)));
}

Status readImage(ExecutableFile& executable, ExeImage& image, ImageExtent extent) {
  // The buffer has the full file's length even when only the tables are read: they land at their
  // own file offsets, so catalogue addresses hold for either extent.
  std::size_t start = 0;
  std::size_t end = image.bytes.size();
  if (extent == ImageExtent::tables) {
    const catalogue::ByteSpan span = catalogue::dataSpan(image.version);
    start = span.start;
    end = span.end;
  }
  image.whole = extent == ImageExtent::whole;
  // A failed seek counts as zero bytes read and so ends in the read error below.
  const bool positioned = start == 0 || platform::seekInput(executable.file, start);
  const std::size_t count =
      positioned ? platform::readInput(executable.file, image.bytes.data() + start, end - start) : 0;
  platform::closeInput(executable.file);
  if (count == end - start) return Status();
  return Status::failure(platform::formatted("Error while reading executable (Read %d of %d bytes).\n",
                                             static_cast<int>(count), static_cast<int>(executable.length)));
}

Status openStagedExecutable(const ExeImage& image, platform::SaveSet& saveSet) {
  const std::string message = "Error writing " + platform::shownPath(image.path) + "!\n";
  // Its other bytes were never read: written, they would break the game.
  if (!image.whole) return Status::failure(message);
  // The message is captured by value because the set can report a later stage, such as the rename,
  // after this function has returned.
  return platform::openStaged(saveSet, platform::pathFromArgument(image.path),
                              [message](platform::WriteStage, std::size_t) { return message; });
}

Status writeStagedExecutable(const ExeImage& image, platform::SaveSet& saveSet) {
  return platform::writeStaged(saveSet, image.bytes.data(), image.bytes.size());
}
