// The command line and the frame of every run, as the user sees them.
#include <string>
#include <vector>

#include "catalogue/versions.h"
#include "e2e/harness.h"

namespace e2e {
namespace {

// Most of these tests compare the whole output, banner included, because the order of the messages
// shows how far a run got before it stopped.
class CommandLine : public GameFolderTest {};

// Fits installDemo(4) only, as build 4 is V1.02r. The text has no line break at its end, which is
// why the message about an invalid option starts with one.
const std::string detectedV102r = "V1.02r version of executable detected\n\nReading binary data...";
const std::string invalidOption = "\nInvalid option.  Use either MAKE, PATCH, CHECK, RESTORE or CHANGES\n";

TEST_F(CommandLine, RefusesWhatItCannotRunWithItsMessageAndStatusOne) {
  installDemo(4);
  const Bytes before = readBytes(exe());
  // The expected outputs show the order of the checks: the number of arguments, then the
  // executable, then the mode. A bad mode is thus reported only after the build has been detected.
  // An empty mode still counts as a third argument, so it gets the invalid option message, where
  // two arguments get just the usage.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {"no arguments", {}, usage},
      {"two arguments", {"GAME.EXE", "stats.txt"}, usage},
      {"help with more", {"--help", "stats.txt"}, usage},
      {"a word like an option", {"--helps"}, usage},
      {"version with more", {"--version", "x"}, usage},
      {"missing executable", {"NOPE.EXE", "stats.txt", "make"}, "Can't open NOPE.EXE!\n" + std::string(usage)},
      {"folder as executable", {"data", "stats.txt", "make"}, "Can't open data!\n" + std::string(usage)},
      {"unknown mode", {"GAME.EXE", "stats.txt", "dump"}, detectedV102r + invalidOption + usage},
      {"mode with a suffix", {"GAME.EXE", "stats.txt", "makefile"}, detectedV102r + invalidOption + usage},
      {"mode with a space", {"GAME.EXE", "stats.txt", "make "}, detectedV102r + invalidOption + usage},
      {"mode cut short", {"GAME.EXE", "stats.txt", "mak"}, detectedV102r + invalidOption + usage},
      {"empty mode", {"GAME.EXE", "stats.txt", ""}, detectedV102r + invalidOption + usage},
  };
  // The cases share one installed folder, which works because none of them may write to it.
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    const RunResult result = runTool(entry.arguments);
    EXPECT_EQ(result.output, banner + entry.output);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readBytes(exe()), before);
    // Would catch a near miss such as "makefile" or "make " being taken for make, since that would
    // create the file.
    EXPECT_FALSE(std::filesystem::exists(game / "stats.txt"));
  }
}

TEST_F(CommandLine, HelpAndVersionAreAnsweredWithStatusZero) {
  installDemo(4);
  const FolderSnapshot before = snapshotFolder(game);
  // Help prints the same text as a run without arguments but ends with status 0 instead of 1. The
  // version line comes without the banner.
  const struct {
    const char* argument;
    std::string output;
  } cases[] = {
      {"--help", banner + std::string(usage)},
      {"-h", banner + std::string(usage)},
      {"/?", banner + std::string(usage)},
      {"--version", "armsmith 1.41\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.argument);
    RunResult result = runTool({entry.argument});
    // An exact match, so it also shows that a plain run adds no request to press Enter.
    EXPECT_EQ(result.output, entry.output);
    EXPECT_EQ(result.status, 0);
    // In a window of its own too: the answer, not the menu.
    PlayerRun run;
    result = runAsPlayer({entry.argument}, run);
    EXPECT_EQ(result.output, entry.output + "\nPress Enter to close this window.");
    EXPECT_EQ(result.status, 0);
  }
  expectFolderUnchanged(game, before);
}

// Doesn't install a game: the folder has to start out empty for the is_empty check in the loop to
// mean anything.
TEST_F(CommandLine, TheDemoProgramAnswersHelpAndRefusesAnUnknownOption) {
  const std::string demoUsage =
      "Usage: armsmith-demo <folder> [build] [--awkward]\n"
      "Writes a made-up game folder of the build (its label, such as V1.05, or its number 0 to 4; V1.05 by\n"
      "default) to <folder>. --awkward fills some texts with quotes, tabs, line breaks and accents.\n";
  // Help wins even after a folder name, and an unknown option is refused even when a build follows
  // it. In neither case may a folder appear.
  const struct {
    std::vector<std::string> arguments;
    std::string output;
    int status;
  } cases[] = {
      {{"--help"}, demoUsage, 0},
      {{"-h"}, demoUsage, 0},
      {{"folder", "--help"}, demoUsage, 0},
      {{"--bogus"}, "Unknown option --bogus.\n" + demoUsage, 1},
      {{"-x", "V1.05"}, "Unknown option -x.\n" + demoUsage, 1},
      {{}, demoUsage, 1},
  };
  for (const auto& entry : cases) {
    // With no arguments there is no element 0 to read, so that case gets a name of its own.
    SCOPED_TRACE(entry.arguments.empty() ? std::string("no arguments") : entry.arguments[0]);
    PlayerRun run;
    // Replaces the program that runAsPlayer would start otherwise.
    run.program = hostPath(ARMSMITH_DEMO_EXECUTABLE);
    const RunResult result = runAsPlayer(entry.arguments, run);
    std::string output = result.output;
#if defined(_WIN32)
    // Its standard output is in text mode there.
    for (std::size_t at = output.find("\r\n"); at != std::string::npos; at = output.find("\r\n", at)) {
      // Removes just the \r. The search resumes at the \n now in its place, so "a\r\nb" becomes
      // "a\nb" and no later pair is missed.
      output.erase(at, 1);
    }
#endif
    EXPECT_EQ(output, entry.output);
    EXPECT_EQ(result.status, entry.status);
    EXPECT_TRUE(std::filesystem::is_empty(game)) << "the demo wrote a folder";
  }
  // A folder it may write.
  PlayerRun run;
  run.program = hostPath(ARMSMITH_DEMO_EXECUTABLE);
  // Has to come after the loop, whose cases expect an empty folder. The relative name "demo" ends
  // up under `game`, the folder the program is run in.
  EXPECT_EQ(runAsPlayer({"demo", "V1.02r"}, run).status, 0);
  EXPECT_TRUE(std::filesystem::exists(game / "demo" / "GAME.EXE"));
}

TEST_F(CommandLine, RefusesAnExecutableOfAnyOtherSize) {
  // An empty file, then one byte less and one byte more than each known build. This relies on no
  // two builds being a single byte apart in size; otherwise one of these sizes would be detected
  // as the other build.
  std::vector<std::uint64_t> sizes = {0};
  for (const catalogue::VersionLayout& layout : catalogue::versionLayouts) {
    sizes.push_back(layout.fileSize - 1);
    sizes.push_back(layout.fileSize + 1);
  }
  for (const std::uint64_t size : sizes) {
    SCOPED_TRACE(size);
    // Zeros are enough, as the size alone has to lead to the refusal.
    writeBytes(exe(), Bytes(size, 0));
    const RunResult result = runTool({"GAME.EXE", "stats.txt", "make"});
    EXPECT_EQ(result.output, banner + std::string("Incorrect version of executable\n"));
    EXPECT_EQ(result.status, 1);
  }
}

TEST_F(CommandLine, DetectsEachBuildAndPrintsItsLabel) {
  // Sizes and labels come from the table of layouts, so a build added there is tested too.
  for (int version = 0; version < catalogue::versionCount; ++version) {
    SCOPED_TRACE(version);
    writeBytes(exe(), Bytes(catalogue::versionLayouts[version].fileSize, 0));
    // The unknown mode ends the run once the build is named, so a file of zeros with the right
    // size can stand in for a game.
    const RunResult result = runTool({"GAME.EXE", "stats.txt", "dump"});
    EXPECT_EQ(result.output, banner + std::string(catalogue::versionLayouts[version].label) +
                                 " version of executable detected\n\nReading binary data..." + invalidOption + usage);
  }
}

TEST_F(CommandLine, AcceptsTheModeInAnyLetterCaseAndIgnoresExtraArguments) {
  installDemo(4);
  // The order matters: the first entry creates the stats.txt that the Patch and Check entries
  // read.
  const std::vector<std::vector<std::string>> accepted = {
      {"GAME.EXE", "stats.txt", "MAKE"},
      {"GAME.EXE", "stats.txt", "mAkE", "extra", "more"},
      {"GAME.EXE", "stats.txt", "Patch"},
      {"GAME.EXE", "stats.txt", "PATCH", "extra"},
      {"GAME.EXE", "stats.txt", "Check"},
  };
  for (const auto& arguments : accepted) {
    SCOPED_TRACE(arguments[2]);
    const RunResult result = runTool(arguments);
    // rfind() from position 0 can match only at the start, so 0 means that the output begins with
    // this text.
    EXPECT_EQ(result.output.rfind(banner + detectedV102r, 0), 0u) << result.output;
    // Needed as well, because a refused mode prints the same beginning before its error.
    EXPECT_EQ(result.output.find("Invalid option"), std::string::npos) << result.output;
  }
}

}  // namespace
}  // namespace e2e
