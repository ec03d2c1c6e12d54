/*
 * Derives a game's paths from its executable's path and tells armsmith's own files from others.
 * gameFolderOf only joins names, while isInsideBackup and isArmsmithFile consult the file system
 * through resolved, so that links, dots and relative spellings of one place compare equal. Both
 * compare names through sameName.
 */
#include "game/game_folder.h"

#include <system_error>

#include "platform/charset.h"
#include "platform/durable_replace.h"
#include "platform/lock.h"

namespace {

platform::Path inFolder(const platform::Path& folder, const char* name) {
  return folder.empty() ? platform::Path(name) : folder / name;
}

// A path with its links and dots resolved as far as it exists, for
// comparing where two paths lie.
platform::Path resolved(const platform::Path& path) {
  std::error_code error;
  // Made absolute first, since weakly_canonical can leave a relative path relative when no part of
  // it exists, and it would then never match an absolute one. An empty path stands for the working
  // folder.
  const platform::Path absolute = std::filesystem::absolute(path.empty() ? platform::Path(".") : path, error);
  if (error) return path.lexically_normal();
  platform::Path result = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : result;
}

// File names compared as the system does: without case on Windows.
bool sameName(const platform::Path& first, const platform::Path& second) {
#if defined(_WIN32)
  return platform::asciiLowered(first.u8string()) == platform::asciiLowered(second.u8string());
#else
  return first == second;
#endif
}

}  // namespace

GameFolder gameFolderOf(const std::string& executablePath) {
  GameFolder game;
  game.executableArgument = executablePath;
  game.executable = platform::pathFromArgument(executablePath);
  game.folder = game.executable.parent_path();
  game.itemTexts = inFolder(game.folder, itemTextsName);
  game.shopTexts = inFolder(game.folder, shopTextsName);
  game.backupFolder = inFolder(game.folder, backupFolderName);
  game.journal = inFolder(game.folder, journalName);
  game.lockFile = inFolder(game.folder, platform::lockFileName);
  return game;
}

bool isInsideBackup(const GameFolder& game) {
  // Whole components are compared, at any depth, so "armsmith-backup-old" doesn't match.
  for (const platform::Path& part : resolved(game.folder)) {
    if (sameName(part, backupFolderName)) return true;
  }
  return false;
}

bool isArmsmithFile(const GameFolder& game, const platform::Path& path) {
  const platform::Path name = path.filename();
  // A temporary is known by its name alone, in whatever folder it lies.
  if (platform::isTemporaryName(name.u8string())) return true;
  const platform::Path where = resolved(path);
  const platform::Path folder = resolved(game.folder);
  if (sameName(where.parent_path(), folder) &&
      (sameName(name, journalName) || sameName(name, platform::lockFileName))) {
    return true;
  }
  const platform::Path backup = resolved(game.backupFolder);
  // Climbs from the path itself, so the backup folder counts as its own. For
  // "bin/armsmith-backup/previous/stats.txt" the third step matches. A root is its own parent,
  // which ends the loop.
  for (platform::Path above = where; !above.empty() && above != above.parent_path(); above = above.parent_path()) {
    if (sameName(above, backup)) return true;
  }
  return false;
}
