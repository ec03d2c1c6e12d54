// The manifest of the backup folder and the record of the last save: their
// lines (a copy's or a saved file's name, size and checksum, and for a saved
// file its identity and write time), how they are read and written. Internal
// to the backup module.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backup/backup.h"
#include "game/game_folder.h"
#include "platform/files.h"
#include "platform/status.h"

namespace backup {

// `path` as messages show it.
std::string shown(const platform::Path& path);

struct ManifestLine {
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t checksum = 0;
  // For what a save wrote: the file's identity and write time once renamed,
  // by which a file not written since is known without reading it.
  std::uint64_t identity = 0;
  std::uint64_t writeTime = 0;
};

struct Manifest {
  std::vector<ManifestLine> copies;
  // What armsmith last wrote; empty in an earlier armsmith's manifest.
  std::vector<ManifestLine> saved;
};

// The line of `lines` that names `copy`'s file, or nullptr for none.
const ManifestLine* lineFor(const std::vector<ManifestLine>& lines, const platform::Path& copy);

// Reads the whole file at `path` into `bytes`; false if it cannot be read
// or is longer than `limit` bytes.
bool readBytes(platform::FileSystem& files, const platform::Path& path, std::uint64_t limit, std::string& bytes);

// Writes the manifest of the three copies, read back from the folder.
// Fails with "Error writing %s!\n", naming the manifest, when a copy cannot
// be read or the manifest cannot be written; the manifest is then as it was.
platform::Status writeManifest(platform::FileSystem& files, const std::array<BackupFile, 3>& copies,
                               const platform::Path& manifest);

// Reads the manifest; false if there is none or it is not one the tool
// wrote.
bool readManifest(platform::FileSystem& files, const platform::Path& path, Manifest& manifest);

// What armsmith last wrote: the record of the last save, or in a backup an
// earlier armsmith kept, its manifest's lines of it (none before that).
std::vector<ManifestLine> lastSaved(platform::FileSystem& files, const GameFolder& game, const Manifest& manifest);

}  // namespace backup
