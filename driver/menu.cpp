#include "driver/menu.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "backup/backup.h"
#include "catalogue/versions.h"
#include "driver/command.h"
#include "platform/charset.h"
#include "platform/console.h"
#include "platform/files.h"

namespace menu {
namespace {

constexpr const char* statsWorkbook = "stats.xlsx";
constexpr const char* modWorkbook = "mymod.xlsx";

// A game executable found in a folder.
struct Game {
  std::string executable;  // its file name, in the working folder
  int version = 0;
};

std::string extensionOf(const platform::Path& path) {
  return platform::asciiLowered(path.extension().u8string());
}

// The .exe files of a known build's size in `folder`, armsmith itself
// excluded, by name.
std::vector<Game> gamesIn(const platform::Path& folder) {
  std::vector<Game> games;
  for (const platform::Path& entry : platform::folderEntries(folder)) {
    std::uint64_t size = 0;
    if (extensionOf(entry) != ".exe" || !platform::fileSize(entry, size)) continue;
    if (platform::asciiLowered(entry.filename().u8string()) == "armsmith.exe") continue;
    const int version = catalogue::detectVersion(size);
    if (version == catalogue::noVersion) continue;
    games.push_back({entry.filename().u8string(), version});
  }
  std::sort(games.begin(), games.end(), [](const Game& first, const Game& second) {
    return first.executable < second.executable;
  });
  return games;
}

// Asks a question ending in "Press Y and Enter to ..., or Enter to go
// back."; true for Y.
bool confirmed(const std::string& question) {
  platform::print("\n%s ", question.c_str());
  std::string answer;
  return platform::readLine(answer) && (answer == "y" || answer == "Y");
}

// Finds the game in the working folder, letting the player choose among
// several; false, with what to do printed, when there is none or input ends.
bool chooseGame(Game& game) {
  const std::vector<Game> games = gamesIn(".");
  if (games.empty()) {
    platform::print(
        "\nThere is no game executable in this folder. Put armsmith.exe in the game's folder, beside the game's "
        "executable and its data folder, and start it again.\n");
    return false;
  }
  if (games.size() == 1) {
    game = games[0];
    return true;
  }
  platform::print("\nThis folder holds several game executables:\n");
  for (std::size_t index = 0; index < games.size(); ++index) {
    platform::print("  %d  %s (%s)\n", static_cast<int>(index + 1), platform::shownPath(games[index].executable).c_str(),
                    catalogue::versionLayouts[games[index].version].label);
  }
  for (;;) {
    platform::print("Type the number of the game's executable and press Enter: ");
    std::string answer;
    if (!platform::readLine(answer)) return false;
    const int chosen = std::atoi(answer.c_str());
    if (chosen >= 1 && chosen <= static_cast<int>(games.size()) && answer == std::to_string(chosen)) {
      game = games[static_cast<std::size_t>(chosen - 1)];
      return true;
    }
    platform::print("Choose a number from 1 to %d.\n", static_cast<int>(games.size()));
  }
}

// Writes `file` with `mode` (make or changes), asking first when it is
// there already.
int writeFile(const Game& game, const char* file, const char* mode) {
  if (platform::isRegularFile(file) &&
      !confirmed(platform::formatted("%s is already here. Press Y and Enter to write over it, or Enter to go back.",
                                     file))) {
    return 0;
  }
  return runCommand({game.executable, file, mode});
}

// Lists what the file would change, then patches when the player says so.
int checkThenPatch(const Game& game, const std::string& file) {
  int changes = 0;
  if (runCommand({game.executable, file, "check"}, &changes) != 0) return 1;
  if (changes == 0) {
    platform::print("\nThe file changes nothing in the game: there is nothing to patch.\n");
    return 0;
  }
  const std::string question =
      changes == 1 ? std::string("Patch the game with this change? Press Y and Enter to patch, or Enter to go back.")
                   : platform::formatted(
                         "Patch the game with these %d changes? Press Y and Enter to patch, or Enter to go back.",
                         changes);
  if (!confirmed(question)) return 0;
  return runCommand({game.executable, file, "patch"});
}

int restoreGame(const Game& game) {
  if (!confirmed("Put back the game's files as they were before the first patch? Press Y and Enter to restore, or "
                 "Enter to go back.")) {
    return 0;
  }
  return runCommand({game.executable, statsWorkbook, "restore"});
}

void showMenu(const Game& game) {
  const backup::BackupState backup = backup::examineBackup(game.executable, false).state;
  platform::print("\n== armsmith: %s, the %s build ==\n", platform::shownPath(game.executable).c_str(),
                  catalogue::versionLayouts[game.version].label);
  platform::print("%s\n", platform::isRegularFile(statsWorkbook) ? "stats.xlsx is here."
                                                                  : "stats.xlsx is not made yet.");
  platform::print("%s\n", backup == backup::BackupState::none ? "No backup yet: the first patch keeps the game's files."
                                                              : "The original files are kept in armsmith-backup.");
  platform::print(
      "\n  M  make stats.xlsx from the game\n"
      "  C  check stats.xlsx: list what a patch would change\n"
      "  P  patch the game with stats.xlsx\n"
      "  W  write a mod of my changes (mymod.xlsx)\n"
      "  R  restore the game as it was before the first patch\n"
      "  Q  quit\n"
      "\nType a letter and press Enter: ");
}

int menuLoop(const Game& game) {
  for (;;) {
    showMenu(game);
    std::string answer;
    if (!platform::readLine(answer)) return 0;
    const std::string key = platform::asciiLowered(answer);
    if (key == "m") {
      writeFile(game, statsWorkbook, "make");
    } else if (key == "c") {
      runCommand({game.executable, statsWorkbook, "check"});
    } else if (key == "p") {
      checkThenPatch(game, statsWorkbook);
    } else if (key == "w") {
      writeFile(game, modWorkbook, "changes");
    } else if (key == "r") {
      restoreGame(game);
    } else if (key == "q") {
      return 0;
    } else {
      platform::print("\nChoose one of the letters M, C, P, W, R and Q.\n");
    }
  }
}

// A file dropped on armsmith.exe.
int dropped(const std::string& argument) {
  const platform::Path path = std::filesystem::absolute(platform::pathFromArgument(argument));
  const platform::Path folder = path.parent_path();
  const std::string extension = extensionOf(path);
  std::uint64_t size = 0;
  if (extension == ".exe" && platform::fileSize(path, size) && catalogue::detectVersion(size) != catalogue::noVersion) {
    // The game's executable: its stats, beside it.
    if (!platform::setWorkingFolder(folder)) return 1;
    const Game game{path.filename().u8string(), catalogue::detectVersion(size)};
    const int status = writeFile(game, statsWorkbook, "make");
    if (status == 0 && platform::isRegularFile(statsWorkbook)) {
      platform::print("\nOpen stats.xlsx in your spreadsheet, edit it and save it, then drop it on armsmith.exe.\n");
    }
    return status;
  }
  if (extension != ".xlsx" && extension != ".xlsm" && extension != ".txt") {
    platform::print(
        "\n%s is neither a stats file (.xlsx or .txt), a mod nor the game's executable. Drop the stats workbook, a "
        "stats text file, a mod or the game's executable on armsmith.exe.\n",
        platform::shownPath(argument).c_str());
    return 1;
  }
  // A stats file or a mod: the game beside it, or else beside armsmith.
  const platform::Path gameFolder = gamesIn(folder).empty() ? platform::programFolder() : folder;
  if (!platform::setWorkingFolder(gameFolder)) return 1;
  Game game;
  if (!chooseGame(game)) return 1;
  return checkThenPatch(game, path.u8string());
}

}  // namespace

int runMenu(const std::vector<std::string>& arguments) {
  if (!arguments.empty()) return dropped(arguments[0]);
#if defined(_WIN32)
  // Started from Explorer, the working folder is not the game's: the menu
  // works in the folder that holds armsmith.exe.
  platform::setWorkingFolder(platform::programFolder());
#endif
  Game game;
  if (!chooseGame(game)) return 1;
  return menuLoop(game);
}

}  // namespace menu
