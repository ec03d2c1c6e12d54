/*
 * Runs make on a demo game in a working folder, failing one file step at a time, and checks the
 * exit status, the exact output and what is left on the disk. A last run without faults shows that
 * the same game can be written.
 */
#include "modes/modes.h"

#include <gtest/gtest.h>

#include "demo/demo_game.h"
#include "testkit/faulty_file_system.h"
#include "testkit/test_folder.h"

namespace modes {
namespace {

using platform::FileStep;

class MakeMode : public testkit::WorkingFolderTest {};

TEST_F(MakeMode, AFailureAtAnyStepKeepsTheEarlierFile) {
  if (runInFolder()) return;
  const demo::DemoGame game = demo::makeDemoGame(0);
  ASSERT_TRUE(demo::writeDemoGame(game, folder));
  const ExeImage image{imageBytes(game.executable), demo::demoExecutableName, game.version};
  // The mode reads the executable's tables itself, then the texts.
  const std::string progress = std::string(layoutOf(image).label) +
                               " version of executable detected\n\nReading binary data...\nReading item "
                               "descriptions...\nDumping weapon stats...";
  const struct {
    FileStep step;
    std::string message;
  } cases[] = {
      {FileStep::createTemporary, "Unable to create stats.txt!\n"},
      {FileStep::write, "Error writing stats.txt!\n"},
      {FileStep::flush, "Error writing stats.txt!\n"},
      {FileStep::close, "Error writing stats.txt!\n"},
      {FileStep::rename, "Unable to create stats.txt!\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.message);
    // Put back for each case, so that a file damaged by one failure cannot pass for the next
    // one's.
    writeFile("stats.txt", {'o', 'l', 'd'});
    // Fails the chosen step for whatever path it is asked; the other steps are not made to fail.
    testkit::FaultyFileSystem faulty(files, [&](FileStep step, const platform::Path&) { return step == entry.step; });
    output.clear();
    EXPECT_EQ(make(faulty, gameFolderOf(image.path), "stats.txt"), 1);
    EXPECT_EQ(output, progress + entry.message);
    EXPECT_EQ(readFile("stats.txt"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // The exact list also proves that no temporary stays behind.
    EXPECT_EQ(filesIn("."), (std::vector<std::string>{"GAME.EXE", "data", "stats.txt"}));
  }
  output.clear();
  EXPECT_EQ(make(files, gameFolderOf(image.path), "stats.txt"), 0);
  EXPECT_EQ(output, progress + "\nDone!\n");
  EXPECT_GT(readFile("stats.txt").size(), 100000u);
}

}  // namespace
}  // namespace modes
