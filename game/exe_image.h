// The whole game executable held in memory for one run. Every other module
// addresses the image by file offsets taken from the catalogue for the
// image's build.
//
// Loading is three steps, so that the mode can print its progress between
// them; each returns the failure's message and leaves no file open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/versions.h"
#include "platform/files.h"
#include "platform/reading.h"
#include "platform/save_set.h"
#include "platform/status.h"

struct ExeImage {
  platform::ByteBuffer bytes;       // exactly the file's length
  std::string path;                 // as given on the command line
  int version = 0;                  // its build's row of the catalogue
  bool whole = true;                // every byte read, not only the tables
};

// Bytes held in memory (a file read whole, a synthetic game) as an image's.
inline platform::ByteBuffer imageBytes(const std::vector<std::uint8_t>& bytes) {
  return platform::ByteBuffer(bytes.begin(), bytes.end());
}

inline const catalogue::VersionLayout& layoutOf(const ExeImage& image) {
  return catalogue::versionLayouts[image.version];
}

// The executable between its steps of loading.
struct ExecutableFile {
  platform::InputFile file;
  std::uint64_t length = 0;
};

// Opens the executable at `path` and identifies its build by its size,
// setting the image's path and version. Fails with Status::notOpened
// ("Can't open %s!\n") when it cannot be opened, or with "Incorrect version
// of executable\n".
platform::Status openExecutable(platform::FileSystem& files, const std::string& path, ExecutableFile& executable,
                                ExeImage& image);
// Sizes the image's buffer to the file ("Unable to allocate %d bytes.\n").
platform::Status allocateImage(ExecutableFile& executable, ExeImage& image);
// Which bytes of the executable a run reads: all, for a run that may write
// it again, or only the span of its tables (dataSpan) for one that writes
// no executable, the other bytes then left unset and never read.
enum class ImageExtent { whole, tables };
// Reads the file into the image and closes it ("Error while reading
// executable (Read %d of %d bytes).\n": the bytes that arrived, and the
// file's length).
platform::Status readImage(ExecutableFile& executable, ExeImage& image, ImageExtent extent = ImageExtent::whole);

// Staging the executable for saving is two steps, so that the mode can
// print its progress once the replacement exists:
// Creates the replacement of the executable in `saveSet`, after the
// description files. Fails with "Error writing %s!\n", nothing of it left;
// an image read only in part is never written.
platform::Status openStagedExecutable(const ExeImage& image, platform::SaveSet& saveSet);
// Writes the image to the replacement openStagedExecutable created, which
// flushSaveSet then makes durable. Fails with "Error writing %s!\n",
// nothing of it left; the set's rename of it fails with the same message.
platform::Status writeStagedExecutable(const ExeImage& image, platform::SaveSet& saveSet);
