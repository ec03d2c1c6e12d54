// Writes the crafted workbooks, in the size that strains a reader, into a
// folder: 01.xlsx, 02.xlsx, ... and names.txt, a line "01.xlsx<tab>name"
// for each, for bench/run-bounds.sh to run armsmith on.
#include <cstdio>
#include <fstream>
#include <string>

#include "testkit/workbook_builders.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: armsmith-crafted FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::ofstream names(folder + "/names.txt", std::ios::binary);
  int number = 0;
  for (const testkit::CraftedWorkbook& crafted : testkit::craftedWorkbooks(true)) {
    char file[16];
    std::snprintf(file, sizeof file, "%02d.xlsx", ++number);
    std::ofstream(folder + "/" + file, std::ios::binary) << crafted.bytes;
    names << file << '\t' << crafted.name << '\n';
  }
  return names ? 0 : 1;
}
