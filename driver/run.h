// The run driver: the command line, then the mode it names.
#pragma once

#include <string>
#include <vector>

// Performs one whole run for the arguments that follow the program's name
// and returns the exit status: 0 when the job was done, 1 otherwise (the
// message has been printed).
int run(const std::vector<std::string>& arguments);
