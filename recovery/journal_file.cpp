#include "recovery/journal_file.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "platform/console.h"
#include "platform/durable_replace.h"
#include "platform/reading.h"
#include "platform/save_set.h"
#include "recovery/journal.h"

namespace recovery {
namespace {

constexpr const char* journalHeading = "armsmith journal 1";

// A path on one journal line: absolute, so that it holds from any working
// folder, with the characters that end a field or a line escaped.
std::string encoded(const platform::Path& path) {
  std::error_code error;
  const platform::Path absolute = std::filesystem::absolute(path, error);
  const std::string text = (error ? path : absolute).u8string();
  std::string result;
  for (const char character : text) {
    if (character == '%' || character == '\t' || character == '\n' || character == '\r') {
      result += platform::formatted("%%%02X", static_cast<unsigned char>(character));
    } else {
      result += character;
    }
  }
  return result;
}

platform::Path decoded(const std::string& text) {
  std::string result;
  for (std::size_t index = 0; index < text.size(); ++index) {
    unsigned int byte = 0;
    if (text[index] == '%' && index + 2 < text.size() && std::sscanf(text.c_str() + index + 1, "%2X", &byte) == 1) {
      result += static_cast<char>(byte);
      index += 2;
    } else {
      result += text[index];
    }
  }
  return platform::pathFromArgument(result);
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    result.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  result.push_back(line.substr(start));
  return result;
}

// Whether `entry` is one of `expected` itself, compared as files.
bool oneOf(const platform::Path& entry, const std::vector<platform::Path>& expected) {
  for (const platform::Path& file : expected) {
    if (platform::sameFile(entry, file)) return true;
  }
  return false;
}

// Whether `entry` is nothing, or one of `expected`: what recovery may
// remove.
bool absentOrOneOf(const platform::Path& entry, const std::vector<platform::Path>& expected) {
  return !platform::entryExists(entry) || oneOf(entry, expected);
}

// Whether `temporary` is a temporary of `target`: beside it, named after
// it with a run's infix and suffix.
bool isTemporaryOf(const platform::Path& temporary, const platform::Path& target) {
  const std::string name = temporary.filename().u8string();
  const std::string of = target.filename().u8string() + platform::temporaryInfix;
  return temporary.parent_path() == target.parent_path() && name.size() > of.size() &&
         name.compare(0, of.size(), of) == 0 && platform::isTemporaryName(name);
}

platform::Status writeJournal(platform::FileSystem& files, const GameFolder& game, const std::string& text) {
  const platform::Path& path = game.journal;
  const std::string message = "Error writing " + shown(path) + "!\n";
  // A link planted at the journal's name is replaced, never written
  // through.
  platform::ReplaceOptions options;
  options.followLinks = false;
  return platform::replaceFile(files, path, text.data(), text.size(),
                               [&](platform::WriteStage, std::size_t) { return message; }, options);
}

}  // namespace

std::string shown(const platform::Path& path) {
  return platform::shownPath(path.generic_u8string());
}

bool parseJournal(const std::string& text, Journal& journal) {
  const std::vector<std::string> lines = platform::textLines(text);
  if (lines.empty() || lines[0] != journalHeading) return false;
  for (std::size_t index = 1; index < lines.size(); ++index) {
    const std::vector<std::string> parts = fields(lines[index]);
    if (parts[0] == "folder" && parts.size() == 2) {
      journal.createdFolder = decoded(parts[1]);
    } else if (parts[0] == "backup" && parts.size() == 2) {
      journal.backupFiles.push_back(decoded(parts[1]));
    } else if (parts[0] == "previous" && parts.size() == 2) {
      journal.previousFolder = decoded(parts[1]);
    } else if (parts[0] == "moved" && parts.size() == 3) {
      journal.moved.emplace_back(decoded(parts[1]), decoded(parts[2]));
    } else if (parts.size() > 2 && parts[2] == "saved") {
      // The record of what the save writes, for once it is done.
    } else if (parts[0] == "rename" && (parts.size() == 5 || parts.size() == 6)) {
      // An earlier armsmith's line has no write time.
      const std::size_t paths = parts.size() - 2;
      Rename rename;
      unsigned long long size = 0;
      unsigned long long identity = 0;
      unsigned long long writeTime = 0;
      if (std::sscanf(parts[1].c_str(), "%llu", &size) != 1 || std::sscanf(parts[2].c_str(), "%llx", &identity) != 1 ||
          (parts.size() == 6 && std::sscanf(parts[3].c_str(), "%llx", &writeTime) != 1)) {
        return false;
      }
      rename.size = size;
      rename.identity = identity;
      rename.writeTime = writeTime;
      rename.temporary = decoded(parts[paths]);
      rename.target = decoded(parts[paths + 1]);
      journal.renames.push_back(rename);
    } else {
      return false;
    }
  }
  return true;
}

bool namesOnlyTheGame(const GameFolder& game, const Journal& journal) {
  const platform::Path& folder = game.backupFolder;
  if (!journal.createdFolder.empty() && !absentOrOneOf(journal.createdFolder, {folder})) return false;
  std::vector<platform::Path> kept{backup::manifestPath(game)};
  for (const backup::BackupFile& file : backup::backupFiles(game)) kept.push_back(file.copy);
  for (const platform::Path& file : journal.backupFiles) {
    if (!absentOrOneOf(file, kept)) return false;
  }
  // An old backup moves only into a folder of its own in the backup folder,
  // each file under its name.
  if (!journal.moved.empty() || !journal.previousFolder.empty()) {
    const std::string name = journal.previousFolder.filename().u8string();
    if (name.compare(0, 9, "previous-") != 0 || !oneOf(journal.previousFolder.parent_path(), {folder})) return false;
  }
  for (const auto& [from, to] : journal.moved) {
    if (to.parent_path() != journal.previousFolder || to.filename() != from.filename() ||
        !oneOf(from.parent_path(), {folder})) {
      return false;
    }
    if (!absentOrOneOf(from, kept)) return false;
  }
  // The manifest is renamed with them: it records what the save wrote.
  const std::vector<platform::Path> gameFiles{game.executable, game.itemTexts, game.shopTexts,
                                              backup::manifestPath(game)};
  for (const Rename& rename : journal.renames) {
    // A rename only ever replaces a game file, so its target is there.
    if (!isTemporaryOf(rename.temporary, rename.target) || !oneOf(rename.target, gameFiles)) return false;
  }
  return true;
}

platform::Status recordBackup(platform::FileSystem& files, const GameFolder& game, const backup::BackupPlan& plan) {
  std::string text = std::string(journalHeading) + "\n";
  if (!plan.createdFolder.empty()) text += "folder\t" + encoded(plan.createdFolder) + "\n";
  for (const platform::Path& file : plan.createdFiles) text += "backup\t" + encoded(file) + "\n";
  if (!plan.previousFolder.empty()) text += "previous\t" + encoded(plan.previousFolder) + "\n";
  for (const auto& [from, to] : plan.moved) text += "moved\t" + encoded(from) + "\t" + encoded(to) + "\n";
  return writeJournal(files, game, text);
}

platform::Status recordRenames(const GameFolder& game, const platform::SaveSet& set) {
  platform::FileSystem& files = set.files;
  std::string text = std::string(journalHeading) + "\n";
  for (const platform::SaveSet::Staged& staged : set.staged) {
    text += platform::formatted("rename\t%" PRIu64 "\t%016" PRIx64 "\t%016" PRIx64 "\t", staged.size, staged.identity,
                                staged.writeTime);
    text += encoded(staged.file.temporary) + "\t" + encoded(staged.file.target) + "\n";
  }
  return writeJournal(files, game, text + backup::savedLines(game, set));
}

void clearJournal(platform::FileSystem& files, const GameFolder& game) {
  const platform::Path& path = game.journal;
  std::uint64_t size = 0;
  if (!platform::isPlainFile(path, size)) return;
  // Not synced: should the removal be lost with the power, the journal's
  // renames are all found made and the next run removes it again.
  platform::removeEntry(files, path);
}

void keepJournalAsRecord(platform::FileSystem& files, const GameFolder& game) {
  const platform::Path& path = game.journal;
  std::uint64_t size = 0;
  if (!platform::isPlainFile(path, size)) return;
  const platform::Path record = backup::lastSavePath(game);
  if (platform::moveFile(files, path, record)) return;
  // A record that no longer says what the game holds would make the game
  // look updated since.
  platform::removeEntry(files, record);
  if (!platform::moveFile(files, path, record)) platform::removeEntry(files, path);
}

}  // namespace recovery
