// The front end for a player who starts armsmith.exe from Explorer: with
// no arguments a menu in the game's folder, with one (a file dropped on
// armsmith.exe) that file's job. Every choice runs the command's own steps
// and prints its transcript; patch and restore ask before they write.
// Every file is read and written through the file system handed in.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace menu {

// Runs the menu, or the job of the one dropped file, and returns the exit
// status. The end of standard input at any prompt ends it.
int runMenu(platform::FileSystem& files, const std::vector<std::string>& arguments);

}  // namespace menu
