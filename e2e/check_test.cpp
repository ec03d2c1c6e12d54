// check: what a patch would change, listed without writing.
#include "catalogue/versions.h"
#include "e2e/harness.h"

namespace e2e {
namespace {

// The tests share one course: install the demo as build 1, let make write stats.txt, edit that
// file as plain text or leave it, then run check and compare what it prints, character for
// character. Make has to come first, since the edits start from the file it writes.
class Check : public GameFolderTest {};

// The V1.05 here is the build that installDemo(1) gives, so a test that installs another build
// can't use this text. It ends without a line break: what follows, a change or the summary, brings
// its own, while an error message continues on the same line.
const std::string checkStart = banner + std::string("V1.05") +
                               " version of executable detected\n\nReading binary data...\nReading item "
                               "descriptions...\nConverting text file...";

// Ends the output of each successful check here, because no test in this file completes a patch
// that would create the backup.
const std::string noBackup = "No backup yet: a patch first keeps the game's files in armsmith-backup.\n";

// Changes the first match only, so `from` has to be long enough to hit the intended cell; the
// tests include the tabs or the line's start for that.
void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // A text that isn't found marks the test as failed and leaves this helper before replace() could
  // throw on npos. The calling test itself goes on, with `text` unedited.
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// The table holds 182 pairs: the warning comes with the 183rd.
TEST_F(Check, WarnsOfTooManyPairsFromTheOneAfterTheLast) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  const std::string made = readText(game / "stats.txt");
  for (const int wanted : {182, 183}) {
    SCOPED_TRACE(wanted);
    // Mark unmarked pairs, weapon by weapon, until the table would hold
    // `wanted`: the demo's table holds 96 that a column shows and one of no
    // kind, which stays.
    std::string text = made;
    // The 96 shown pairs plus the one of no kind. Reaching 182 thus takes 85 new marks, and 183
    // takes 86.
    int marked = 97;
    for (int weapon = 0; weapon <= 65 && marked < wanted; ++weapon) {
      // The tab after the number keeps weapon 1 from matching the line of weapon 10. Adding 2
      // steps over the line break before the line, or the search for its end would stop at that
      // same break.
      const std::size_t start = text.find("\r\nI " + std::to_string(weapon) + "\t") + 2;
      const std::size_t end = text.find("\r\n", start);
      std::size_t flag = end;
      for (int kind = 7; kind >= 0; --kind) {
        // Walks the eight flag columns from the last to the first. Starting at flag - 1 skips the
        // tab found the time before; the flag is the character after the tab. A 0 becomes a 1 in
        // place, so the length stays the same and the positions remain valid.
        flag = text.rfind('\t', flag - 1);
        if (text[flag + 1] == '0' && marked < wanted) {
          text[flag + 1] = '1';
          ++marked;
        }
      }
    }
    ASSERT_EQ(marked, wanted);
    writeText(game / "stats.txt", text);
    const RunResult result = runTool({"GAME.EXE", "stats.txt", "check"});
    // Cuts off the number of changes, which differs between the two rounds and isn't the point
    // here. Should the phrase be absent, substr() throws and the test fails.
    const std::string summary = result.output.substr(result.output.find(" changes; the attachment table"));
    if (wanted == 182) {
      EXPECT_EQ(summary, " changes; the attachment table would hold 182 of 182 pairs.\n" + noBackup);
    } else {
      // The count stops at the table's size: with 183 pairs wanted it still says 182 of 182, and
      // the one left over appears in the warning alone.
      EXPECT_EQ(summary, " changes; the attachment table would hold 182 of 182 pairs.\nWARNING:  1 too many weapon "
                         "attachments would be ignored.\n" + noBackup);
    }
  }
}

// The pairs no column shows (the demo's table holds one of no kind) stay.
TEST_F(Check, AnUneditedFileListsNothing) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  // Taken after make has written stats.txt, so that any difference found later comes from check.
  const FolderSnapshot before = snapshotFolder(game);
  const RunResult result = runTool({"GAME.EXE", "stats.txt", "check"});
  EXPECT_EQ(result.output, checkStart + "\n0 changes; the attachment table would hold 97 of 182 pairs.\n" + noBackup);
  EXPECT_EQ(result.status, 0);
  expectFolderUnchanged(game, before);
}

TEST_F(Check, ListsExactlyTheEdits) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  std::string text = readText(game / "stats.txt");
  // Item 12: Damage 188 -> 30, a new long name, Silencer (on) off, Laser
  // Scope (off) on. Item 3: Class1 21 -> -1, stored as 255. A 3's second
  // name and S 20's text. Item 12 again, later, with the same edits: cells
  // that agree are read once.
  const std::string line12 = text.substr(text.find("\r\nI 12\t"), text.find("\r\nI 13\t") - text.find("\r\nI 12\t"));
  std::string edited12 = line12;
  replaceOnce(edited12, "\tDemo weapon number 12\t", "\t\"A \"\"new\"\" name\"\t");
  replaceOnce(edited12, "\t188\t", "\t30\t");
  // Each flag takes two characters, a tab and a digit, so eight take 16. `line12` starts with its
  // line break but stops before the next one, which puts the last flag at the very end and makes
  // size - 16 the tab of the first flag.
  const std::size_t flags = edited12.size() - 16;  // the eight flags: "\t1\t0\t0\t..."
  ASSERT_EQ(edited12.substr(flags, 4), "\t1\t0");
  edited12.replace(flags, 4, "\t0\t1");
  replaceOnce(text, line12, edited12);
  replaceOnce(text, "\r\nI 3\tGun 3\tDemo weapon number 3\tA made-up item for trying the editor. It weighs 4 units.\tShop "
                    "item 3\tSold at the demo shop for 25 credits.\t21\t",
              "\r\nI 3\tGun 3\tDemo weapon number 3\tA made-up item for trying the editor. It weighs 4 units.\tShop "
              "item 3\tSold at the demo shop for 25 credits.\t-1\t");
  replaceOnce(text, "\r\nA 3\tAlpha 3\tOmega 3", "\r\nA 3\tAlpha 3\tZeta");
  replaceOnce(text, "\r\nS 20\tMessage 20 of the demo.", "\r\nS 20\tHello");
  // The copy still has its leading line break, so it forms a line of its own at the end of the
  // file.
  text += edited12;
  writeText(game / "stats.txt", text);
  const FolderSnapshot before = snapshotFolder(game);
  const RunResult result = runTool({"GAME.EXE", "stats.txt", "check"});
  // Changes come out by item and column, not in the order the test made them. The quotes inside
  // the new name stay doubled, as in the file. The repeated I 12 line adds nothing to the 7, and
  // the table stays at 97 pairs because one attachment goes and another comes.
  EXPECT_EQ(result.output, checkStart +
                               "\nI 3  Class1: 21 -> 255"
                               "\nI 12  Long Name: \"Demo weapon number 12\" -> \"A \"\"new\"\" name\""
                               "\nI 12  Damage: 188 -> 30"
                               "\nI 12  Silencer?: removed"
                               "\nI 12  Laser Scope?: added"
                               "\nA 3  second name: \"Omega 3\" -> \"Zeta\""
                               "\nS 20  text: \"Message 20 of the demo.\" -> \"Hello\""
                               "\n7 changes; the attachment table would hold 97 of 182 pairs.\n" + noBackup);
  EXPECT_EQ(result.status, 0);
  expectFolderUnchanged(game, before);
}

TEST_F(Check, EachChangeStaysOnOneLineWithItsControlCharactersShown) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  std::string text = readText(game / "stats.txt");
  // The quotes make the line break and the tab part of the cell instead of ending it. In the
  // listing the pair \r\n shows as a single \n.
  replaceOnce(text, "\tDemo weapon number 12\t", "\t\"Two\r\nlines\tand a tab\"\t");
  // Escape followed by [2J would clear a terminal, so it has to appear as \x1B. Bytes E9 and 80
  // are é and € in Windows-1252 and are printed as UTF-8, and a backslash is doubled to tell it
  // from an escape.
  replaceOnce(text, "\r\nS 20\tMessage 20 of the demo.", "\r\nS 20\t\x1B[2JCaf\xE9 \x80 \\o/");
  writeText(game / "stats.txt", text);
  const RunResult result = runTool({"GAME.EXE", "stats.txt", "check"});
  EXPECT_EQ(result.output, checkStart +
                               "\nI 12  Long Name: \"Demo weapon number 12\" -> \"Two\\nlines\\tand a tab\""
                               "\nS 20  text: \"Message 20 of the demo.\" -> \"\\x1B[2JCaf\xC3\xA9 \xE2\x82\xAC \\\\o/\""
                               "\n2 changes; the attachment table would hold 97 of 182 pairs.\n" + noBackup);
  EXPECT_EQ(result.status, 0);
}

TEST_F(Check, ABadFileGetsPatchsErrorAndNothingChanges) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  // Four empty cells after the short name put "lots" in the Class1 column, which takes a number.
  writeText(game / "stats.txt", readText(game / "stats.txt") + "\r\nI 12\tx\t\t\t\t\tlots");
  const FolderSnapshot before = snapshotFolder(game);
  const RunResult checked = runTool({"GAME.EXE", "stats.txt", "check"});
  const std::string error = "\nConverting text file...Error on line 661: the \"Class1\" cell of I 12 is not a whole "
                            "number: \"lots\".\n";
  // The 24 characters cut off are the line break and "Converting text file...", which `error`
  // repeats at its start. The message therefore follows the progress text directly, with no line
  // break between them.
  EXPECT_EQ(checked.output, checkStart.substr(0, checkStart.size() - 24) + error);
  EXPECT_EQ(checked.status, 1);
  const RunResult patched = runTool({"GAME.EXE", "stats.txt", "patch"});
  // Patch has to stop at the same cell with the same words, before it writes a file or makes a
  // backup; the snapshot below covers both runs.
  EXPECT_EQ(patched.output, checked.output);
  EXPECT_EQ(patched.status, 1);
  expectFolderUnchanged(game, before);
}

}  // namespace
}  // namespace e2e
