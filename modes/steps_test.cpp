/*
 * Checks the exact text that both overloads of failed() print, and that they return 1. One table
 * drives the single test: a row holds a status built by hand, an optional GameLeft and the
 * expected output, and the loop calls the overload that fits and compares what was captured. The
 * rows run from a failure with no cause through held files, missing permission and read-only
 * places to a full disk.
 */
#include "modes/steps.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testkit/test_folder.h"

namespace modes {
namespace {

using platform::Cause;
using platform::Status;

class FailurePrint : public testkit::WorkingFolderTest {};

// The message first, then the cause and what to do, then for a patch or a
// restore whether the game changed; without a cause the message alone.
TEST_F(FailurePrint, TheCauseFollowsTheMessageOnALineOfItsOwn) {
  if (runInFolder()) return;
  std::ofstream("GAME.EXE") << "x";
  std::ofstream("stats.xlsx") << "x";
  // The pair differs in the two fields that change the wording: `mode` gives "patch again" or
  // "restore again", and `unchanged` adds "Nothing was changed." after a cause. With the same
  // GameLeft, a held GAME.EXE is called the running game's, while a held itemdesc.edt is only
  // "open in another program".
  const GameLeft patchUnchanged{"patch", "GAME.EXE", true};
  const GameLeft restoreChanged{"restore", "GAME.EXE", false};
  const struct {
    const char* name;
    Status status;
    // Null picks failed(status), anything else failed(status, *left).
    const GameLeft* left;
    // The whole output, compared exactly, so a missing line break or an extra closing line fails
    // the row. A message that lacks its final break is expected to get one before the cause.
    std::string printed;
  } cases[] = {
      {"no cause", Status::failure("Unable to create stats.xlsx!\n"), nullptr, "Unable to create stats.xlsx!\n"},
      {"no cause in a patch", Status::failure("Error writing GAME.EXE!\n"), &patchUnchanged,
       "Error writing GAME.EXE!\n"},
      {"a workbook held open",
       Status::systemFailure("Unable to create stats.xlsx!\n", "denied", 5, Cause::heldOpen, "stats.xlsx"), nullptr,
       "Unable to create stats.xlsx!\nstats.xlsx is open in another program: close it there and try again.\n"},
      {"the executable held in a patch",
       Status::systemFailure("Error writing GAME.EXE!\n", "busy", 26, Cause::heldOpen, "GAME.EXE"), &patchUnchanged,
       "Error writing GAME.EXE!\nGAME.EXE is in use, probably by the running game: close the game and patch "
       "again.\nNothing was changed.\n"},
      {"the executable held in a restore that had changed a file",
       Status::systemFailure("Error writing GAME.EXE!\n", "busy", 26, Cause::heldOpen, "GAME.EXE"), &restoreChanged,
       "Error writing GAME.EXE!\nGAME.EXE is in use, probably by the running game: close the game and restore "
       "again.\n"},
      {"another file held in a patch",
       Status::systemFailure("Error writing item descriptions.\n", "denied", 5, Cause::heldOpen, "itemdesc.edt"),
       &patchUnchanged,
       "Error writing item descriptions.\nitemdesc.edt is open in another program: close it there and try "
       "again.\nNothing was changed.\n"},
      {"no permission",
       Status::systemFailure("Error writing GAME.EXE!\n", "denied", 13, Cause::noPermission, "GAME.EXE"),
       &patchUnchanged,
       "Error writing GAME.EXE!\nYou have no permission to change GAME.EXE or its folder: get that permission, or copy "
       "the game to a folder of your own, and try again.\nNothing was changed.\n"},
      {"a file marked read-only",
       Status::systemFailure("Error writing GAME.EXE!\n", "denied", 5, Cause::readOnlyFile, "GAME.EXE"), nullptr,
       "Error writing GAME.EXE!\nGAME.EXE is read-only: clear its Read-only mark (in its Properties) and try "
       "again.\n"},
      {"a read-only medium",
       Status::systemFailure("Unable to create stats.xlsx!\n", "read-only", 30, Cause::readOnlyDisk, "stats.xlsx"),
       nullptr,
       "Unable to create stats.xlsx!\nstats.xlsx is on a read-only disk: copy the game to a disk you can write to "
       "and try again.\n"},
      {"a full disk",
       Status::systemFailure("Error writing stats.xlsx!\n", "full", 28, Cause::diskFull, "stats.xlsx"), nullptr,
       "Error writing stats.xlsx!\nThe disk is full: make room on it and try again.\n"},
      {"a message without its line break",
       Status::systemFailure("\nError writing stats.xlsx!", "full", 28, Cause::diskFull, "stats.xlsx"), nullptr,
       "\nError writing stats.xlsx!\nThe disk is full: make room on it and try again.\n"},
  };
  for (const auto& entry : cases) {
    // The rows share the same two checks, so a failure needs the row's name to be found.
    SCOPED_TRACE(entry.name);
    // Text left from the previous row would otherwise count as this row's.
    output.clear();
    EXPECT_EQ(entry.left != nullptr ? failed(entry.status, *entry.left) : failed(entry.status), 1);
    EXPECT_EQ(output, entry.printed);
  }
}

}  // namespace
}  // namespace modes
