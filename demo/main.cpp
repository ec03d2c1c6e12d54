// armsmith-demo: writes a synthetic game folder to try armsmith on.
//
//   armsmith-demo FOLDER [BUILD] [--awkward]
//   armsmith-demo --help
//
// BUILD is a build's label ("V1.05") or its index 0 to 4; V1.05 by default.
// --awkward fills some texts with quotes, tabs, line breaks and accents.
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/versions.h"
#include "demo/demo_game.h"

namespace {

void printUsage() {
  std::printf("Usage: armsmith-demo <folder> [build] [--awkward]\n");
  std::printf("Writes a made-up game folder of the build (its label, such as V1.05, or its number 0 to 4; V1.05 by\n");
  std::printf("default) to <folder>. --awkward fills some texts with quotes, tabs, line breaks and accents.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  int version = 1;
  demo::DemoOptions options;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--awkward") {
      options.awkwardTexts = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      printUsage();
      return 0;
    }
    // A word like an option is never taken for the folder's name.
    if (argument.size() > 1 && argument[0] == '-') {
      std::printf("Unknown option %s.\n", argument.c_str());
      printUsage();
      return 1;
    }
    if (folder.empty()) {
      folder = argument;
      continue;
    }
    version = catalogue::noVersion;
    for (int row = 0; row < catalogue::versionCount; ++row) {
      if (argument == catalogue::versionLayouts[row].label || argument == std::to_string(row)) version = row;
    }
    if (version == catalogue::noVersion) {
      std::printf("Unknown build %s; the builds are:\n", argument.c_str());
      for (int row = 0; row < catalogue::versionCount; ++row) {
        std::printf("  %d  %s\n", row, catalogue::versionLayouts[row].label);
      }
      return 1;
    }
  }
  if (folder.empty()) {
    printUsage();
    return 1;
  }
  const demo::DemoGame game = demo::makeDemoGame(version, options);
  if (!demo::writeDemoGame(game, platform::pathFromArgument(folder))) {
    std::printf("Unable to write the demo game folder %s\n", folder.c_str());
    return 1;
  }
  std::printf("Wrote a %s demo game to %s: %s and data/binarydata/*.edt\n", catalogue::versionLayouts[version].label,
              folder.c_str(), demo::demoExecutableName);
  return 0;
}
