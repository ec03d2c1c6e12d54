#include "backup/manifest.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/checksum.h"
#include "platform/console.h"
#include "platform/durable_replace.h"
#include "platform/reading.h"
#include "platform/save_set.h"

namespace backup {
namespace {

constexpr const char* manifestHeading = "armsmith backup 1";
// A manifest is three short lines.
constexpr std::uint64_t largestManifest = 64 * 1024;

// A line of what the last save wrote names its game file after this mark,
// its identity and its write time. An earlier armsmith reads such a line as
// one of a copy it does not know, and passes over it.
constexpr const char* savedMark = "saved\t";

// One line of a manifest (or a journal's saved line) into `entry`; false
// if it is not one the tool wrote. `saved` tells a record of a save.
bool parseManifestLine(const std::string& line, ManifestLine& entry, bool& saved) {
  unsigned long long size = 0;
  unsigned int checksum = 0;
  int used = 0;
  if (std::sscanf(line.c_str(), "%llu\t%8x\t%n", &size, &checksum, &used) != 2 || used == 0) return false;
  entry.size = size;
  entry.checksum = checksum;
  entry.name = line.substr(static_cast<std::size_t>(used));
  const std::size_t markLength = std::char_traits<char>::length(savedMark);
  saved = entry.name.compare(0, markLength, savedMark) == 0;
  if (saved) {
    unsigned long long identity = 0;
    unsigned long long writeTime = 0;
    int named = 0;
    if (std::sscanf(entry.name.c_str() + markLength, "%16llx\t%16llx\t%n", &identity, &writeTime, &named) != 2 ||
        named == 0) {
      return false;
    }
    entry.identity = identity;
    entry.writeTime = writeTime;
    entry.name.erase(0, markLength + static_cast<std::size_t>(named));
  }
  return !entry.name.empty();
}

// The manifest's lines, or false if it is not one the tool wrote.
bool parseManifest(const std::string& text, Manifest& manifest) {
  const std::vector<std::string> lines = platform::textLines(text);
  if (lines.empty() || lines[0] != manifestHeading) return false;
  for (std::size_t index = 1; index < lines.size(); ++index) {
    ManifestLine entry;
    bool saved = false;
    if (!parseManifestLine(lines[index], entry, saved)) return false;
    (saved ? manifest.saved : manifest.copies).push_back(entry);
  }
  return true;
}

std::string manifestLine(const ManifestLine& line, bool saved) {
  std::string text = platform::formatted("%" PRIu64 "\t%08x\t", line.size, static_cast<unsigned>(line.checksum));
  if (saved) text += savedMark + platform::formatted("%016" PRIx64 "\t%016" PRIx64 "\t", line.identity, line.writeTime);
  return text + line.name + "\n";
}

// The saved lines among a journal's (a record of the last save): every
// other line is the journal's own.
std::vector<ManifestLine> parseSavedLines(const std::string& text) {
  std::vector<ManifestLine> lines;
  for (const std::string& line : platform::textLines(text)) {
    ManifestLine entry;
    bool saved = false;
    if (line.find(savedMark) != std::string::npos && parseManifestLine(line, entry, saved) && saved) {
      lines.push_back(entry);
    }
  }
  return lines;
}

}  // namespace

std::string shown(const platform::Path& path) {
  return platform::shownPath(path.generic_u8string());
}

const ManifestLine* lineFor(const std::vector<ManifestLine>& lines, const platform::Path& copy) {
  const std::string name = copy.filename().u8string();
  for (const ManifestLine& line : lines) {
    if (line.name == name) return &line;
  }
  return nullptr;
}

bool readBytes(platform::FileSystem& files, const platform::Path& path, std::uint64_t limit, std::string& bytes) {
  bool tooLarge = false;
  return platform::readWholeFile(files, path, bytes, limit, tooLarge);
}

// Writes the manifest of the three copies, read back from the folder.
platform::Status writeManifest(platform::FileSystem& files, const std::array<BackupFile, 3>& copies,
                               const platform::Path& manifest) {
  const std::string message = "Error writing " + shown(manifest) + "!\n";
  std::string text = std::string(manifestHeading) + "\n";
  for (const BackupFile& file : copies) {
    std::string bytes;
    if (!readBytes(files, file.copy, UINT64_MAX, bytes)) return platform::Status::failure(message);
    text += manifestLine({file.copy.filename().u8string(), static_cast<std::uint64_t>(bytes.size()),
                          platform::checksumOf(bytes.data(), bytes.size())},
                         false);
  }
  return platform::replaceFile(files, manifest, text.data(), text.size(),
                               [&](platform::WriteStage, std::size_t) { return message; });
}

// Reads the manifest; false if there is none or it is not one the tool
// wrote.
bool readManifest(platform::FileSystem& files, const platform::Path& path, Manifest& manifest) {
  std::string text;
  std::uint64_t size = 0;
  return platform::isPlainFile(path, size) && readBytes(files, path, largestManifest, text) &&
         parseManifest(text, manifest);
}

// What armsmith last wrote: the record of the last save, or in a backup an
// earlier armsmith kept, its manifest's lines of it (none before that).
std::vector<ManifestLine> lastSaved(platform::FileSystem& files, const GameFolder& game, const Manifest& manifest) {
  const platform::Path path = lastSavePath(game);
  std::uint64_t size = 0;
  if (platform::isLink(path) || !platform::isPlainFile(path, size)) return manifest.saved;
  std::string text;
  bool tooLarge = false;
  if (!platform::readWholeFile(files, path, text, largestManifest, tooLarge, false)) return {};
  return parseSavedLines(text);
}

platform::Path manifestPath(const GameFolder& game) {
  return game.backupFolder / manifestName;
}

std::string savedLines(const GameFolder& game, const platform::SaveSet& set) {
  std::string text;
  for (const BackupFile& file : backupFiles(game)) {
    for (const platform::SaveSet::Staged& staged : set.staged) {
      if (platform::sameFile(staged.file.target, file.original)) {
        text += manifestLine(
            {file.original.filename().u8string(), staged.size, staged.checksum, staged.identity, staged.writeTime},
            true);
      }
    }
  }
  return text;
}

platform::Path lastSavePath(const GameFolder& game) {
  return game.backupFolder / lastSaveName;
}

}  // namespace backup
