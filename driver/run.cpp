#include "driver/run.h"

#include <cstdint>

#include "backup/backup.h"
#include "game/exe_image.h"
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

int finishRun(int status) {
  if (platform::consoleIsOwnWindow()) {
    platform::print("\nPress Enter to close this window.");
    platform::waitForEnter();
  }
  return status;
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
  if (const int status = loadImage(arguments[0], image); status != 0) {
    if (status == imageNotOpened) printUsage();
    return 1;
  }
  if (isKeyword(mode, "make")) return statstext::writeStatsText(image, arguments[1]);
  if (isKeyword(mode, "patch")) return statstext::applyStatsText(image, arguments[1]);
  if (isKeyword(mode, "check")) return statstext::checkStatsText(image, arguments[1]);
  platform::print("\nInvalid option.  Use either MAKE, PATCH, CHECK or RESTORE\n");
  printUsage();
  return 1;
}

