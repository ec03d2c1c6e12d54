// The run driver: the command line, loading and identifying the executable,
// choosing the mode, and writing the executable back at the end of a patch.
#pragma once

#include <string>
#include <vector>

#include "driver/exe_image.h"
#include "platform/files.h"

// Performs one whole run for the arguments that follow the program's name
// and returns the exit status: 0 when the job was done, 1 otherwise (the
// message has been printed).
int run(const std::vector<std::string>& arguments);

// Opens the executable at `path`, identifies its build (printing "%s version
// of executable detected\n") and reads it whole after "\nReading binary
// data...". Returns 0, or prints the failure and returns 1.
int loadImage(const std::string& path, ExeImage& image);

// The last step of a patch: prints "\nSaving binary data...", writes the
// image to a replacement of the executable, then renames every file staged
// in `saveSet` and the executable over their targets and prints "\nDone!\n".
// Returns 0, or prints the failure and returns 1, with every temporary
// removed and no file changed (unless a rename failed after others had
// succeeded: each file is then whole, old or new).
int saveImage(const ExeImage& image, platform::SaveSet& saveSet);
