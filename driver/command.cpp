#include "driver/command.h"

#include "game/game_folder.h"
#include "modes/modes.h"
#include "modes/steps.h"
#include "platform/charset.h"
#include "platform/console.h"

namespace {

constexpr const char* toolVersion = "V1.41 QZE";

// The mode word, ASCII letters compared without case.
bool isKeyword(const std::string& argument, const char* keyword) {
  return platform::asciiLowered(argument) == keyword;
}

bool asksForVersion(const std::vector<std::string>& arguments) {
  return arguments.size() == 1 && arguments[0] == "--version";
}

}  // namespace

bool asksForHelp(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return false;
  const std::string& argument = arguments[0];
  return argument == "--help" || argument == "-h" || argument == "/?" || asksForVersion(arguments);
}

int runCommand(platform::FileSystem& files, const std::vector<std::string>& arguments, int* changes) {
  if (asksForVersion(arguments)) {
    platform::print("armsmith %s\n", ARMSMITH_VERSION);
    return 0;
  }
  platform::print("\nIronhedge Weapon Editor %s\n\n", toolVersion);
  if (asksForHelp(arguments)) {
    modes::printUsage();
    return 0;
  }
  if (arguments.size() < 3) {
    modes::printUsage();
    return 1;
  }
  const std::string& mode = arguments[2];
  // Every path of the run, from the executable's folder, once.
  const GameFolder game = gameFolderOf(arguments[0]);
  if (isInsideBackup(game)) {
    platform::print(
        "Error: %s lies inside armsmith-backup: it is a copy armsmith keeps, not the game; nothing was changed. Name "
        "the executable in the game's folder, the one that holds armsmith-backup.\n",
        platform::shownPath(arguments[0]).c_str());
    return 1;
  }
  // A stats file under the name of armsmith's own files is refused before
  // anything is read: the lock's recovery would take a temporary's name
  // for a killed run's leftover.
  if (isKeyword(mode, "make") || isKeyword(mode, "patch") || isKeyword(mode, "changes")) {
    const platform::Status status = modes::refuseArmsmithFile(game, arguments[1], isKeyword(mode, "patch"));
    if (!status.ok()) return modes::failed(status);
  }
  const modes::RunWrites writes = isKeyword(mode, "patch")     ? modes::RunWrites::gameFilesAndBackup
                                  : isKeyword(mode, "restore") ? modes::RunWrites::gameFiles
                                                               : modes::RunWrites::nothing;
  platform::FolderLock lock;
  if (const platform::Status status = modes::guardGame(files, game, lock, writes); !status.ok()) {
    return modes::failed(status);
  }
  // Each mode loads what it needs itself.
  if (isKeyword(mode, "restore")) return modes::restore(files, game);
  if (isKeyword(mode, "make")) return modes::make(files, game, arguments[1]);
  if (isKeyword(mode, "patch")) return modes::patch(files, game, arguments[1]);
  if (isKeyword(mode, "check")) return modes::check(files, game, arguments[1], changes);
  if (isKeyword(mode, "changes")) return modes::changes(files, game, arguments[1]);
  // A word it does not know is told once the executable is read, as
  // always: a wrong executable is the first thing to hear of.
  ExeImage image;
  if (const platform::Status status = modes::loadExecutable(files, arguments[0], image, ImageExtent::tables);
      !status.ok()) {
    return modes::failedLoading(status);
  }
  platform::print("\nInvalid option.  Use either MAKE, PATCH, CHECK, RESTORE or CHANGES\n");
  modes::printUsage();
  return 1;
}
