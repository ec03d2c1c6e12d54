#include "driver/run.h"

#include <cstdint>

#include "backup/backup.h"
#include "catalogue/versions.h"
#include "platform/console.h"
#include "statstext/check.h"
#include "statstext/reader.h"
#include "statstext/writer.h"

namespace {

constexpr const char* toolVersion = "V1.41 QZE";

void printUsage() {
  platform::print("\nUsage: armsmith <executable> <textfile> <[make]|[patch]>\n\n");
  platform::print("Use the MAKE option to dump stats to a tab delimited text file.\n");
  platform::print("To apply the changes from the textfile, use the PATCH option.\n");
  platform::print("Use the CHECK option to list what PATCH would change, without writing.\n");
  platform::print("Use the RESTORE option to put back the files from before the first patch.\n");
}

// Same length and the same letters, ASCII letters compared without case.
bool isKeyword(const std::string& argument, const char* keyword) {
  std::size_t index = 0;
  for (; index < argument.size(); ++index) {
    const char wanted = keyword[index];
    if (wanted == '\0') return false;
    char given = argument[index];
    if (given >= 'A' && given <= 'Z') given = static_cast<char>(given - 'A' + 'a');
    if (given != wanted) return false;
  }
  return keyword[index] == '\0';
}

}  // namespace

int loadImage(const std::string& path, ExeImage& image) {
  platform::InputFile file;
  if (!platform::openInput(platform::pathFromArgument(path), file)) {
    platform::print("Can't open %s!\n", platform::shownPath(path).c_str());
    printUsage();
    return 1;
  }
  std::uint64_t length = 0;
  const int version = platform::inputLength(file, length) ? catalogue::detectVersion(length) : catalogue::noVersion;
  if (version == catalogue::noVersion) {
    platform::print("Incorrect version of executable\n");
    platform::closeInput(file);
    return 1;
  }
  catalogue::selectVersion(version);
  platform::print("%s version of executable detected\n", catalogue::currentLayout().label);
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

int run(const std::vector<std::string>& arguments) {
  platform::print("\nIronhedge Weapon Editor %s\n\n", toolVersion);
  if (arguments.size() < 3) {
    printUsage();
    return 1;
  }
  const std::string& mode = arguments[2];
  // Restore reads the executable kept in the backup, not the game's own,
  // which may be the very file that no longer works.
  if (isKeyword(mode, "restore")) return backup::restoreOriginals(arguments[0]);
  ExeImage image;
  if (const int status = loadImage(arguments[0], image); status != 0) return status;
  if (isKeyword(mode, "make")) return statstext::writeStatsText(image, arguments[1]);
  if (isKeyword(mode, "patch")) return statstext::applyStatsText(image, arguments[1]);
  if (isKeyword(mode, "check")) return statstext::checkStatsText(image, arguments[1]);
  platform::print("\nInvalid option.  Use either MAKE, PATCH, CHECK or RESTORE\n");
  printUsage();
  return 1;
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
