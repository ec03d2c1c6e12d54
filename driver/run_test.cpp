#include "driver/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "demo/demo_game.h"
#include "platform/console.h"

namespace {

// Runs in-process with the console captured, in a temporary game folder.
class RunInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("armsmith-run-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    platform::captureConsole(&output);
  }
  void TearDown() override {
    platform::captureConsole(nullptr);
    platform::setFaultHook(nullptr);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
  }

  std::filesystem::path folder;
  std::filesystem::path previous;
  std::string output;
};

TEST_F(RunInProcess, ReportsAShortReadOfTheExecutable) {
  ASSERT_TRUE(demo::writeDemoGame(demo::makeDemoGame(4), folder));
  platform::setFaultHook([](platform::FileStep step, const platform::Path&) {
    return step == platform::FileStep::readInput;
  });
  EXPECT_EQ(run({"GAME.EXE", "stats.txt", "make"}), 1);
  EXPECT_EQ(output,
            "\nIronhedge Weapon Editor V1.41 QZE\n\nV1.02r version of executable detected\n\nReading binary data..."
            "Error while reading executable (Read 0 of 2439168 bytes).\n");
}

}  // namespace
