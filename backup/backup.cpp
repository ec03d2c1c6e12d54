#include "backup/backup.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "platform/checksum.h"
#include "platform/console.h"

namespace backup {
namespace {

std::string shown(const platform::Path& path) {
  return platform::shownPath(path.generic_u8string());
}

// A refusal whose one %s is the name.
platform::Status refusal(const char* text, const std::string& name) {
  std::string message = text;
  message.replace(message.find("%s"), 2, name);
  return platform::Status::failure(std::move(message));
}

constexpr const char* manifestHeading = "armsmith backup 1";
// A manifest is three short lines.
constexpr std::uint64_t largestManifest = 64 * 1024;

struct ManifestLine {
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t checksum = 0;
};

// The manifest's lines, or false if it is not one the tool wrote.
bool parseManifest(const std::string& text, std::vector<ManifestLine>& lines) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != manifestHeading) return false;
  while (std::getline(in, line)) {
    ManifestLine entry;
    unsigned long long size = 0;
    unsigned int checksum = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%llu\t%8x\t%n", &size, &checksum, &used) != 2 || used == 0) return false;
    entry.size = size;
    entry.checksum = checksum;
    entry.name = line.substr(static_cast<std::size_t>(used));
    if (entry.name.empty()) return false;
    lines.push_back(entry);
  }
  return true;
}

const ManifestLine* lineFor(const std::vector<ManifestLine>& lines, const platform::Path& copy) {
  const std::string name = copy.filename().u8string();
  for (const ManifestLine& line : lines) {
    if (line.name == name) return &line;
  }
  return nullptr;
}

bool readBytes(const platform::Path& path, std::uint64_t limit, std::string& bytes) {
  bool tooLarge = false;
  return platform::readWholeFile(path, bytes, limit, tooLarge);
}

// Writes the manifest of the three copies, read back from the folder.
platform::Status writeManifest(const std::array<BackupFile, 3>& files, const platform::Path& manifest) {
  const std::string message = "Error writing " + shown(manifest) + "!\n";
  std::string text = std::string(manifestHeading) + "\n";
  for (const BackupFile& file : files) {
    std::string bytes;
    if (!readBytes(file.copy, UINT64_MAX, bytes)) return platform::Status::failure(message);
    text += platform::formatted("%" PRIu64 "\t%08x\t", static_cast<std::uint64_t>(bytes.size()),
                                static_cast<unsigned>(platform::checksumOf(bytes.data(), bytes.size())));
    text += file.copy.filename().u8string() + "\n";
  }
  return platform::replaceFile(manifest, text.data(), text.size(),
                               [&](platform::WriteStage, std::size_t) { return message; });
}

}  // namespace

platform::Path backupFolder(const std::string& executablePath) {
  return gameFolderOf(executablePath).backupFolder;
}

std::array<BackupFile, 3> backupFiles(const std::string& executablePath) {
  const GameFolder game = gameFolderOf(executablePath);
  const auto inFolder = [&](const platform::Path& original) {
    return BackupFile{original, game.backupFolder / original.filename()};
  };
  return {inFolder(game.executable), inFolder(game.itemTexts), inFolder(game.shopTexts)};
}

BackupCheck examineBackup(const std::string& executablePath, bool verifyContents) {
  BackupCheck check;
  const platform::Path folder = backupFolder(executablePath);
  if (platform::isLink(folder)) {
    check.state = BackupState::untrusted;
    check.refusal = refusal("Error: %s is a link, not the folder armsmith keeps its backup in; nothing was changed.\n",
                            shown(folder));
    return check;
  }
  if (!platform::isFolder(folder)) return check;
  std::vector<platform::Path> entries;
  for (const platform::Path& entry : platform::folderEntries(folder)) {
    // A temporary is a copy a killed run never finished; the next run
    // holding the lock takes it away.
    if (!platform::isTemporaryName(entry.filename().u8string())) entries.push_back(entry);
  }
  if (entries.empty()) return check;

  const std::array<BackupFile, 3> files = backupFiles(executablePath);
  const platform::Path manifest = folder / manifestName;
  std::uint64_t size = 0;
  if (!platform::isPlainFile(manifest, size) && !platform::isLink(manifest)) {
    // No manifest: the three copies of an earlier armsmith, or files it
    // did not write.
    for (const BackupFile& file : files) {
      if (!platform::isPlainFile(file.copy, size)) {
        check.state = BackupState::untrusted;
        check.refusal = refusal(
            "Error: %s holds files but no complete backup armsmith kept (the executable, itemdesc.edt and "
            "kestdesc.edt, and its manifest); nothing was changed. Move its files elsewhere and patch again.\n",
            shown(folder));
        return check;
      }
    }
    check.state = BackupState::unrecorded;
    return check;
  }

  std::string text;
  std::vector<ManifestLine> lines;
  if (platform::isLink(manifest) || !readBytes(manifest, largestManifest, text) || !parseManifest(text, lines)) {
    check.state = BackupState::untrusted;
    check.refusal = refusal("Error: the manifest %s is not one armsmith wrote; nothing was changed.\n",
                            shown(manifest));
    return check;
  }
  for (const BackupFile& file : files) {
    const ManifestLine* line = lineFor(lines, file.copy);
    const std::string name = shown(file.copy);
    check.state = BackupState::untrusted;
    if (line == nullptr) {
      check.refusal = refusal("Error: the manifest of armsmith-backup does not name %s; nothing was changed.\n", name);
      return check;
    }
    if (platform::isLink(file.copy)) {
      check.refusal = refusal("Error: the backup copy %s is a link, not the file armsmith kept; nothing was changed.\n",
                              name);
      return check;
    }
    if (!platform::isPlainFile(file.copy, size)) {
      check.refusal = refusal("Error: the backup copy %s is missing; nothing was changed.\n", name);
      return check;
    }
    std::string bytes;
    const bool changed = size != line->size ||
                         (verifyContents && (!readBytes(file.copy, line->size, bytes) ||
                                             platform::checksumOf(bytes.data(), bytes.size()) != line->checksum));
    if (changed) {
      check.refusal = refusal(
          "Error: the backup copy %s is not the file armsmith kept: it has changed since; nothing was changed.\n",
          name);
      return check;
    }
  }
  check.state = BackupState::kept;
  return check;
}

bool isBackupCopy(const std::string& executablePath, const platform::Path& path) {
  for (const BackupFile& file : backupFiles(executablePath)) {
    if (platform::sameFile(path, file.copy)) return true;
  }
  return platform::sameFile(path, backupFolder(executablePath) / manifestName);
}

platform::Status keepOriginals(const std::string& executablePath, BackupRun& run, const std::function<void()>& started,
                               const std::function<platform::Status(const BackupRun& planned)>& beforeWriting) {
  run = BackupRun{};
  const BackupCheck check = examineBackup(executablePath, false);
  const std::array<BackupFile, 3> files = backupFiles(executablePath);
  const platform::Path folder = backupFolder(executablePath);
  switch (check.state) {
    case BackupState::kept:
      return platform::Status();
    case BackupState::untrusted:
      return check.refusal;
    case BackupState::unrecorded:
      // Kept by an earlier armsmith: recorded as it is, once.
      return writeManifest(files, folder / manifestName);
    case BackupState::none:
      break;
  }
  if (started) started();
  BackupRun planned;
  if (!platform::isFolder(folder)) planned.createdFolder = folder;
  for (const BackupFile& file : files) planned.createdFiles.push_back(file.copy);
  planned.createdFiles.push_back(folder / manifestName);
  if (beforeWriting) {
    const platform::Status status = beforeWriting(planned);
    if (!status.ok()) return status;
  }
  if (!planned.createdFolder.empty()) {
    if (!platform::createFolder(folder)) {
      return platform::Status::failure(platform::formatted("Unable to create %s!\n", shown(folder).c_str()));
    }
    run.createdFolder = folder;
  }
  for (const BackupFile& file : files) {
    const std::string message = "Error writing " + shown(file.copy) + "!\n";
    const platform::Status status =
        platform::copyFile(file.original, file.copy, [&](platform::WriteStage, std::size_t) { return message; });
    if (!status.ok()) {
      undoBackup(run);
      return status;
    }
    run.createdFiles.push_back(file.copy);
  }
  const platform::Status status = writeManifest(files, folder / manifestName);
  if (!status.ok()) {
    undoBackup(run);
    return status;
  }
  run.createdFiles.push_back(folder / manifestName);
  return platform::Status();
}

void undoBackup(BackupRun& run) {
  for (const platform::Path& file : run.createdFiles) platform::removeEntry(file);
  if (!run.createdFolder.empty()) platform::removeEntry(run.createdFolder);
  run = BackupRun{};
}

platform::Status checkRestorable(const std::string& executablePath) {
  const BackupCheck check = examineBackup(executablePath, true);
  const std::string folder = shown(backupFolder(executablePath));
  switch (check.state) {
    case BackupState::kept:
      return platform::Status();
    case BackupState::unrecorded:
      return refusal(
          "Error: %s was kept by an earlier armsmith and has no manifest to check its copies by; nothing was "
          "changed. Patch once (with the stats file make writes, unchanged) to have it checked and recorded, then "
          "restore.\n",
          folder);
    case BackupState::untrusted:
      if (platform::isLink(backupFolder(executablePath)) || platform::isRegularFile(backupFolder(executablePath) / manifestName)) {
        return check.refusal;
      }
      break;
    case BackupState::none:
      break;
  }
  return refusal(
      "Error: %s holds no complete backup to restore (the executable, itemdesc.edt and kestdesc.edt); nothing was "
      "changed.\n",
      folder);
}

}  // namespace backup
