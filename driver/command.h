// The command line: the banner, then the mode its arguments name, or the
// usage when they name none.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

// Whether the arguments are a request for the usage or the version alone
// (--help, -h, /?, --version), which runCommand answers with status 0.
bool asksForHelp(const std::vector<std::string>& arguments);

// Runs the mode the arguments name and returns the exit status: 0 when the
// job was done or help was asked for, 1 otherwise (the message has been
// printed). A check also gives the number of changes it listed through
// `changes`. Every file is read and written through `files`.
int runCommand(platform::FileSystem& files, const std::vector<std::string>& arguments, int* changes = nullptr);
