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
#include "recovery/journal.h"
#include "statsfile/stats_file.h"
#include "stores/descriptions.h"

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

// The .exe files in `folder`, armsmith itself excluded, by name, with
// their sizes.
struct FoundExecutable {
  std::string name;
  std::uint64_t size = 0;
};

std::vector<FoundExecutable> executablesIn(platform::FileSystem& files, const platform::Path& folder) {
  std::vector<FoundExecutable> found;
  for (const platform::Path& entry : platform::folderEntries(files, folder)) {
    std::uint64_t size = 0;
    if (extensionOf(entry) != ".exe" || !platform::fileSize(entry, size)) continue;
    if (platform::asciiLowered(entry.filename().u8string()) == "armsmith.exe") continue;
    found.push_back({entry.filename().u8string(), size});
  }
  std::sort(found.begin(), found.end(), [](const FoundExecutable& first, const FoundExecutable& second) {
    return first.name < second.name;
  });
  return found;
}

// The .exe files of a known build's size in `folder`, by name.
std::vector<Game> gamesIn(platform::FileSystem& files, const platform::Path& folder) {
  std::vector<Game> games;
  for (const FoundExecutable& found : executablesIn(files, folder)) {
    const int version = catalogue::detectVersion(found.size);
    if (version != catalogue::noVersion) games.push_back({found.name, version});
  }
  return games;
}

// The line for an executable whose size is no known build's, naming the
// builds and their sizes.
std::string unknownBuildLine(const std::string& shownName, std::uint64_t size) {
  std::string line = platform::formatted("%s is not a build armsmith knows: it is %llu bytes, and armsmith knows ",
                                         shownName.c_str(), static_cast<unsigned long long>(size));
  for (int row = 0; row < catalogue::versionCount; ++row) {
    const catalogue::VersionLayout& layout = catalogue::versionLayouts[row];
    line += row == 0 ? "" : row == catalogue::versionCount - 1 ? " and " : ", ";
    line += platform::formatted(row == 0 ? "%s (%lu bytes)" : "%s (%lu)", layout.label,
                                static_cast<unsigned long>(layout.fileSize));
  }
  return line + ".";
}

// Whether an answer means yes: y or yes, in any letter case, spaces
// around it ignored.
bool meansYes(const std::string& answer) {
  const std::size_t first = answer.find_first_not_of(" \t");
  const std::size_t last = answer.find_last_not_of(" \t");
  if (first == std::string::npos) return false;
  const std::string word = platform::asciiLowered(answer.substr(first, last - first + 1));
  return word == "y" || word == "yes";
}

// Asks a question ending in "Press Y and Enter to ..., or Enter to go
// back."; true for yes. Any other answer says that nothing was changed.
bool confirmed(const std::string& question) {
  platform::print("\n%s ", question.c_str());
  std::string answer;
  if (!platform::readLine(answer)) return false;
  if (meansYes(answer)) return true;
  platform::print("\nNothing was changed.\n");
  return false;
}

// Finds the game in the working folder, letting the player choose among
// several; false, with what to do printed, when there is none or input ends.
bool chooseGame(platform::FileSystem& files, Game& game) {
  const std::vector<Game> games = gamesIn(files, ".");
  if (games.empty() && platform::isFolder("data/binarydata")) {
    // Beside the game's data, an executable of another size is most likely
    // a build armsmith does not know: it is named, with the ones it knows.
    bool named = false;
    for (const FoundExecutable& found : executablesIn(files, ".")) {
      platform::print("\n%s\n", unknownBuildLine(platform::shownPath(found.name), found.size).c_str());
      named = true;
    }
    if (named) return false;
  }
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

// What writeFile did: the command's exit status, or `written` when it wrote
// the file.
constexpr int written = -1;

// Writes `file` with `mode` (make or changes), asking first when it is
// there already. Returns `written`, 0 when the player went back, or the
// failed command's status.
int writeFile(platform::FileSystem& files, const Game& game, const char* file, const char* mode) {
  if (platform::isRegularFile(file) &&
      !confirmed(platform::formatted("%s is already here. Press Y and Enter to write over it, or Enter to go back.",
                                     file))) {
    return 0;
  }
  const int status = runCommand(files, {game.executable, file, mode});
  return status == 0 ? written : status;
}

// Lists what the file would change, then patches when the player says so.
int checkThenPatch(platform::FileSystem& files, const Game& game, const std::string& file) {
  int changes = 0;
  if (runCommand(files, {game.executable, file, "check"}, &changes) != 0) return 1;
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
  return runCommand(files, {game.executable, file, "patch"});
}

int restoreGame(platform::FileSystem& files, const Game& game) {
  if (!confirmed("Put back the game's files as they were before the first patch? Press Y and Enter to restore, or "
                 "Enter to go back.")) {
    return 0;
  }
  return runCommand(files, {game.executable, statsWorkbook, "restore"});
}

// Whether `file`, a stats file, is older than the game: written before the
// last change of one of the game's three files, and a patch with it would
// change the game (so it is not the file that patched it last).
bool olderThanTheGame(platform::FileSystem& files, const Game& game, const char* file) {
  std::uint64_t made = 0;
  if (!platform::lastWritten(file, made)) return false;
  const platform::Path gameFiles[] = {platform::pathFromArgument(game.executable), stores::itemTextsPath,
                                      stores::shopTextsPath};
  bool changedSince = false;
  for (const platform::Path& gameFile : gameFiles) {
    std::uint64_t changed = 0;
    changedSince = changedSince || (platform::lastWritten(gameFile, changed) && changed > made);
  }
  if (!changedSince) return false;
  // A run cut short is finished by the next command, which says so; the
  // quiet check here must not be that command.
  if (platform::entryExists(gameFolderOf(game.executable).journal)) return true;
  // The check's transcript is not shown: only whether it lists changes.
  std::string transcript;
  int changes = 0;
  platform::captureConsole(&transcript);
  const int status = runCommand(files, {game.executable, file, "check"}, &changes);
  platform::captureConsole(nullptr);
  return status != 0 || changes > 0;
}

void showMenu(platform::FileSystem& files, const Game& game) {
  const backup::BackupState backup = backup::examineBackup(files, gameFolderOf(game.executable), false).state;
  platform::print("\n== armsmith: %s, the %s build ==\n", platform::shownPath(game.executable).c_str(),
                  catalogue::versionLayouts[game.version].label);
  if (!platform::isRegularFile(statsWorkbook)) {
    platform::print("stats.xlsx is not made yet.\n");
  } else if (olderThanTheGame(files, game, statsWorkbook)) {
    // Edited and patched, it would undo what changed the game since (a
    // mod, a restore).
    platform::print(
        "stats.xlsx is here, but it is older than the game's last change: choose M to make it again before you "
        "edit it.\n");
  } else {
    platform::print("stats.xlsx is here.\n");
  }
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

int menuLoop(platform::FileSystem& files, const Game& game) {
  for (;;) {
    showMenu(files, game);
    std::string answer;
    if (!platform::readLine(answer)) return 0;
    const std::string key = platform::asciiLowered(answer);
    if (key == "m") {
      if (writeFile(files, game, statsWorkbook, "make") == written) {
        platform::print(
            "\nNext: open stats.xlsx in your spreadsheet, edit it and save it, keeping the .xlsx format; then "
            "choose C to see what a patch would change and P to patch the game with it.\n");
      }
    } else if (key == "c") {
      runCommand(files, {game.executable, statsWorkbook, "check"});
    } else if (key == "p") {
      checkThenPatch(files, game, statsWorkbook);
    } else if (key == "w") {
      if (writeFile(files, game, modWorkbook, "changes") == written) {
        const std::string where = std::filesystem::absolute(platform::pathFromArgument(modWorkbook)).u8string();
        platform::print(
            "\nThe mod is %s. To apply it, a friend puts it in their game's folder and drops it on armsmith.exe "
            "there.\n",
            platform::shownPath(where).c_str());
      }
    } else if (key == "r") {
      restoreGame(files, game);
    } else if (key == "q") {
      return 0;
    } else {
      platform::print("\nChoose one of the letters M, C, P, W, R and Q.\n");
    }
  }
}

// The names of the files a drop hands to the readers: the stats file's
// two formats, and the spreadsheets' own formats and text files, which the
// readers refuse saying what they are.
bool isReadByTheReaders(const std::string& extension) {
  for (const char* readable :
       {".xlsx", ".xlsm", ".xlsb", ".txt", ".tsv", ".csv", ".tab", ".ods", ".xls", ".gnumeric"}) {
    if (extension == readable) return true;
  }
  return false;
}

// A file dropped on armsmith.exe.
int dropped(platform::FileSystem& files, const std::string& argument) {
  const platform::Path path = std::filesystem::absolute(platform::pathFromArgument(argument));
  const platform::Path folder = path.parent_path();
  const std::string extension = extensionOf(path);
  std::uint64_t size = 0;
  if (extension == ".exe" && platform::fileSize(path, size) && catalogue::detectVersion(size) != catalogue::noVersion) {
    // The game's executable: its stats, beside it.
    if (!platform::setWorkingFolder(folder)) return 1;
    const Game game{path.filename().u8string(), catalogue::detectVersion(size)};
    const int status = writeFile(files, game, statsWorkbook, "make");
    if (status != written) return status;
    platform::print("\nOpen stats.xlsx in your spreadsheet, edit it and save it, then drop it on armsmith.exe.\n");
    return 0;
  }
  if (extension == ".exe" && platform::fileSize(path, size)) {
    platform::print("\n%s\n", unknownBuildLine(platform::shownPath(path.filename().u8string()), size).c_str());
    return 1;
  }
  // A stats file, a mod, or a spreadsheet's or a text file that the
  // readers refuse with their reason.
  if (!isReadByTheReaders(extension)) {
    platform::print(
        "\n%s is neither a stats file (.xlsx or .txt), a mod nor the game's executable. Drop the stats workbook, a "
        "stats text file, a mod or the game's executable on armsmith.exe.\n",
        platform::shownPath(argument).c_str());
    return 1;
  }
  // A text file that is no stats file, or a spreadsheet's own file: the
  // readers' one line, before looking for the game.
  const std::string why = statsfile::whyNoStatsFile(files, path.u8string());
  if (!why.empty()) {
    platform::print("\n%s%s", why.c_str(), why.back() == '\n' ? "" : "\n");
    return 1;
  }
  // A stats file or a mod: the game beside it, or else beside armsmith.
  const platform::Path gameFolder = gamesIn(files, folder).empty() ? platform::programFolder() : folder;
  if (!platform::setWorkingFolder(gameFolder)) return 1;
  Game game;
  if (!chooseGame(files, game)) return 1;
  return checkThenPatch(files, game, path.u8string());
}

}  // namespace

int runMenu(platform::FileSystem& files, const std::vector<std::string>& arguments) {
  if (!arguments.empty()) return dropped(files, arguments[0]);
#if defined(_WIN32)
  // Started from Explorer, the working folder is not the game's: the menu
  // works in the folder that holds armsmith.exe.
  platform::setWorkingFolder(platform::programFolder());
#endif
  Game game;
  if (!chooseGame(files, game)) return 1;
  return menuLoop(files, game);
}

}  // namespace menu
