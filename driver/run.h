// The run driver: the menu for a player started from Explorer, or else the
// command line.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

// Performs one whole run for the arguments that follow the program's name
// and returns the exit status: 0 when the job was done, 1 otherwise (the
// message has been printed).
// In a console window of its own (started from Explorer) with no
// arguments or one, the menu runs instead. Every file the run touches is
// read and written through `files`: the system's own (main.cpp), or a
// test's.
int run(const std::vector<std::string>& arguments, platform::FileSystem& files);

// Ends a run with `status`: a console window of this process's own (one
// Explorer opened for it) would close at once, taking the messages with
// it, so the run first asks for Enter there. Returns `status`.
int finishRun(int status);
