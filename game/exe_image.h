// The whole game executable held in memory for one run, and the saving of
// the game's files that ends a patch. Every other module addresses the
// image by file offsets taken from the catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/versions.h"
#include "platform/files.h"

struct ExeImage {
  std::vector<std::uint8_t> bytes;  // exactly the file's length
  std::string path;                 // as given on the command line
  int version = 0;                  // its build's row of the catalogue
};

inline const catalogue::VersionLayout& layoutOf(const ExeImage& image) {
  return catalogue::versionLayouts[image.version];
}

// loadImage's result when the executable cannot be opened at all (the
// driver then shows the usage).
constexpr int imageNotOpened = 2;

// Opens the executable at `path`, identifies its build (printing "%s version
// of executable detected\n") and reads it whole after "\nReading binary
// data...". Returns 0, or prints the failure and returns 1, or
// imageNotOpened after "Can't open %s!\n".
int loadImage(const std::string& path, ExeImage& image);

// The last step of a patch: prints "\nSaving binary data...", writes the
// image to a replacement of the executable, then renames every file staged
// in `saveSet` and the executable over their targets and prints "\nDone!\n".
// Returns 0, or prints the failure and returns 1, with every temporary
// removed and no file changed (unless a rename failed after others had
// succeeded: each file is then whole, old or new).
int saveImage(const ExeImage& image, platform::SaveSet& saveSet);
