// The whole game executable held in memory for one run. Every other module
// addresses it by file offsets taken from the catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExeImage {
  std::vector<std::uint8_t> bytes;  // exactly the file's length
  std::string path;                 // as given on the command line
};
