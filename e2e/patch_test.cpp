// patch, run on demo game folders: the make-edit-patch cycle.
#include <algorithm>
#include <cstdio>
#include <thread>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "catalogue/fields.h"
#include "catalogue/versions.h"
#include "e2e/harness.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "stores/descriptions.h"

namespace e2e {
namespace {

// A patch's transcript; the first patch of a game keeps its files first.
std::string patchTranscript(const std::string& label, int pairs, bool first = true) {
  // `first` stands for a patch that finds no backup yet. Tests that patch several times delete
  // armsmith-backup in between, so that each run prints the line about keeping the files.
  return banner + label +
         " version of executable detected\n\nReading binary data...\nReading item descriptions...\nConverting text "
         "file..." +
         (first ? "\nKeeping the original files in armsmith-backup..." : "") + "\nSaving descriptions...\nSorting attachments...\n" +
         std::to_string(pairs) + " of 182 attachments added...\nSaving binary data...\nDone!\n";
}

// The pairs the demo's table holds: those its columns show and one of no
// kind, which every patch keeps.
int demoPairCount() {
  // The count starts at one for the pair of no kind, host 5 with item 300, which no column shows.
  // The columns add 96, which makes 97.
  int pairs = 1;
  for (int weapon = 0; weapon <= 65; ++weapon) {
    for (int kind = 0; kind < 8; ++kind) pairs += demo::demoHasPair(weapon, kind) ? 1 : 0;
  }
  return pairs;
}

class Patch : public GameFolderTest {
 protected:
#if !defined(_WIN32)
  // A patch that reads its stats file from a pipe, fed `bytes`.
  RunResult patchFromPipe(const std::string& bytes) {
    const std::filesystem::path pipe = game / "pipe";
    // mkfifo fails when the name is already taken, so a pipe from an earlier call goes first.
    std::filesystem::remove(pipe);
    EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for writing waits until someone opens it for reading, and a pipe holds far
    // less than a whole stats file. Writing from this thread before running the tool would
    // therefore block for good.
    std::thread writer([&] {
      std::FILE* file = std::fopen(pipe.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    });
    RunResult result = runTool({"GAME.EXE", "pipe", "patch"});
    // The thread uses `bytes` and `pipe` by reference, so it must have ended before this function
    // returns.
    writer.join();
    return result;
  }
#endif
};

// A patch that changes nothing writes nothing.
std::string nothingTranscript(const std::string& label, const std::string& path) {
  // The transcript stops after the conversion: no line about a backup, descriptions or
  // attachments, because none of those steps is reached.
  return banner + label +
         " version of executable detected\n\nReading binary data...\nReading item descriptions...\nConverting text "
         "file...\nNothing to patch: every value in " + path + " is already in the game.\n";
}

// The one stored byte that make cannot show apart from a space is enough to make this a real
// patch, with its backup and its full transcript, though the file was not edited.
TEST_F(Patch, AnUneditedFileGivesBackEveryByteButAStoredSpace) {
  demo::DemoOptions options;
  options.awkwardTexts = true;
  for (int version = 0; version < catalogue::versionCount; ++version) {
    const catalogue::VersionLayout& layout = catalogue::versionLayouts[version];
    SCOPED_TRACE(layout.label);
    demo::DemoGame demoGame = demo::makeDemoGame(version, options);
    // A stored 0x21 prints as a space and comes back as 0x20.
    const std::size_t exclamation = stores::textAt(7, 0) + 2;
    demoGame.itemTexts[exclamation] = 0x21;
    // Without this the second build's patch would find the first one's backup and would not print
    // that it keeps the original files.
    std::filesystem::remove_all(game / "armsmith-backup");
    ASSERT_TRUE(demo::writeDemoGame(demoGame, game));
    ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
    const std::string made = readText(game / "stats.txt");

    const RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
    EXPECT_EQ(result.output, patchTranscript(layout.label, demoPairCount()));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(readBytes(exe()) == demoGame.executable) << "the table too, as no pair changed";
    Bytes expectedItems = demoGame.itemTexts;
    // 0x20 is the single byte of the item texts that may differ from the game as it was installed.
    expectedItems[exclamation] = 0x20;
    EXPECT_EQ(readBytes(itemTexts()), expectedItems);
    EXPECT_EQ(readBytes(shopTexts()), demoGame.shopTexts);

    ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
    // Both byte values print as a space, so the second make gives the same file as the first.
    EXPECT_EQ(readText(game / "stats.txt"), made);
  }
}

// make then patch with no edit, on every build and in both formats: the
// patch says so and writes nothing, no backup, no journal, no temporary.
TEST_F(Patch, AnUneditedFileWritesNothingOnEveryBuild) {
  for (int version = 0; version < catalogue::versionCount; ++version) {
    const std::string label = catalogue::versionLayouts[version].label;
    for (const std::string file : {"stats.txt", "stats.xlsx"}) {
      SCOPED_TRACE(label + ", " + file);
      // Removing the whole folder also clears away the file of the other format and anything an
      // earlier build left.
      std::filesystem::remove_all(game);
      const demo::DemoGame demoGame = installDemo(version);
      ASSERT_EQ(runTool({"GAME.EXE", file, "make"}).status, 0);
      const FolderSnapshot before = snapshotFolder(game);
      const RunResult result = runTool({"GAME.EXE", file, "patch"});
      EXPECT_EQ(result.output, nothingTranscript(label, file));
      EXPECT_EQ(result.status, 0);
      expectFolderUnchanged(game, before);
      // The backup is looked for by name as well: a patch with nothing to write must not create
      // it.
      EXPECT_FALSE(std::filesystem::exists(game / "armsmith-backup"));
      EXPECT_TRUE(readBytes(exe()) == demoGame.executable);
      EXPECT_TRUE(readBytes(itemTexts()) == demoGame.itemTexts);
      EXPECT_TRUE(readBytes(shopTexts()) == demoGame.shopTexts);
    }
  }
}

// The attachment table's words, as the executable holds them.
std::vector<std::uint32_t> tableWords(const Bytes& executable, const catalogue::VersionLayout& layout) {
  // Unlike a set of pairs, the list keeps order, repeats and zero words, so the test below can
  // look at the head of the table and count how often a pair is stored.
  std::vector<std::uint32_t> words;
  for (std::uint32_t offset = layout.attachStart; offset < layout.attachEnd; offset += 4) {
    words.push_back(static_cast<std::uint32_t>(executable[offset]) | static_cast<std::uint32_t>(executable[offset + 1]) << 8 |
                    static_cast<std::uint32_t>(executable[offset + 2]) << 16 |
                    static_cast<std::uint32_t>(executable[offset + 3]) << 24);
  }
  return words;
}

// A weapon's line given twice, one copy kept as a reference and the other
// with two flags edited: each flag is decided by the edit whichever copy
// comes first, no pair is stored twice, and the game's three files end as
// the edit made alone leaves them.
TEST_F(Patch, AFlagEditedInARepeatedLineLandsAsTheEditAlone) {
  const demo::DemoGame demoGame = installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  const std::string made = readText(game / "stats.txt");
  // The found position is the line break before I 12, and the search for the end starts 2 further
  // on to get past it. line12 thus begins with a line break and has none at its end, so it can be
  // inserted at the end of another line.
  const std::size_t start = made.find("\r\nI 12\t");
  const std::size_t end = made.find("\r\n", start + 2);
  const std::string line12 = made.substr(start, end - start);
  // Silencer 1 -> 0 and Laser Scope 0 -> 1: the first two of the last eight cells.
  std::string edited12 = line12;
  // Each of the last eight cells is a tab and one digit, so together they are 16 characters.
  const std::size_t flags = edited12.size() - 16;
  ASSERT_EQ(edited12.substr(flags, 4), "\t1\t0");
  // The replacement is as long as what it replaces, so the positions found in `made` stay good in
  // the edited text.
  edited12.replace(flags, 4, "\t0\t1");
  std::string alone = made;
  alone.replace(start, line12.size(), edited12);
  std::string referenceFirst = made;
  // `end` is where the unedited line stops, so the edited copy lands right after it.
  referenceFirst.insert(end, edited12);
  std::string referenceLast = alone;
  // Here the edited line already stands in place, and the unedited copy goes in behind it.
  referenceLast.insert(start + edited12.size(), line12);

  const catalogue::VersionLayout& layout = catalogue::versionLayouts[1];
  // The demo's 96 pairs less one, plus one, and its pair of no kind.
  const int pairs = demoPairCount();
  const struct {
    const char* name;
    std::string text;
  } cases[] = {{"the edit alone", alone}, {"the reference first", referenceFirst}, {"the reference last", referenceLast}};
  // The first case fills these and the later ones are compared with them, so the edit alone has to
  // stay first in the list.
  Bytes executable, items, shop;
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // The game is written anew and the backup removed, so that all three cases start from the same
    // bytes and each is a first patch.
    std::filesystem::remove_all(game / "armsmith-backup");
    ASSERT_TRUE(demo::writeDemoGame(demoGame, game));
    writeText(game / "stats.txt", entry.text);
    const RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
    EXPECT_EQ(result.output, patchTranscript("V1.05", pairs));
    EXPECT_EQ(result.status, 0);
    const std::vector<std::uint32_t> words = tableWords(readBytes(exe()), layout);
    // The patch writes its pairs from the start of the table, so the first 97 words are the ones
    // in use; the words behind them are not looked at.
    const std::vector<std::uint32_t> held(words.begin(), words.begin() + pairs);
    std::vector<std::uint32_t> distinct = held;
    std::sort(distinct.begin(), distinct.end());
    // std::unique finds equal neighbours only, hence the sort just before. If it returns the end,
    // there were none.
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "no pair stored twice";
    // Kind 0 was switched off, so weapon 12 must no longer be paired with its item; kind 1,
    // switched on, must appear exactly once.
    EXPECT_EQ(std::count(held.begin(), held.end(), 12u << 16 | static_cast<std::uint32_t>(catalogue::attachmentKinds[0].item)), 0);
    EXPECT_EQ(std::count(held.begin(), held.end(), 12u << 16 | static_cast<std::uint32_t>(catalogue::attachmentKinds[1].item)), 1);
    EXPECT_EQ(std::count(held.begin(), held.end(), 5u << 16 | 300u), 1) << "the pair of no kind stays";
    ASSERT_EQ(runTool({"GAME.EXE", "again.txt", "make"}).status, 0);
    // make writes one line for a record, so a file that gave I 12 twice comes back as the file
    // with the edit alone.
    EXPECT_EQ(readText(game / "again.txt"), alone);
    if (executable.empty()) {
      executable = readBytes(exe());
      items = readBytes(itemTexts());
      shop = readBytes(shopTexts());
    } else {
      EXPECT_TRUE(readBytes(exe()) == executable);
      EXPECT_TRUE(readBytes(itemTexts()) == items);
      EXPECT_TRUE(readBytes(shopTexts()) == shop);
    }
  }
}

// A text given twice, left as it is in the first line and emptied in the
// second: the emptying is the edit, and it lands.
TEST_F(Patch, ATextEmptiedInARepeatedLineLands) {
  const demo::DemoGame demoGame = installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  std::string text = readText(game / "stats.txt");
  const std::string long12 = "\tDemo weapon number 12\t";
  const std::size_t start = text.find("\r\nI 12\t");
  // The copied line includes the line break before it and not the one after it, ready to be
  // appended to a file that ends without one.
  std::string emptied = text.substr(start, text.find("\r\n", start + 2) - start);
  ASSERT_NE(emptied.find(long12), std::string::npos);
  // Two tabs remain where the text stood, so the cell is empty and the columns after it do not
  // shift.
  emptied.replace(emptied.find(long12), long12.size(), "\t\t");
  const std::string s20 = "\r\nS 20\tMessage 20 of the demo.";
  ASSERT_NE(text.find(s20), std::string::npos);
  // Both repeats go to the end of the file, after the unedited lines. The last one is S 20 with
  // its text left empty.
  writeText(game / "stats.txt", text + emptied + "\r\nS 20\t");
  const RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(result.output, patchTranscript("V1.05", demoPairCount()));
  ASSERT_EQ(runTool({"GAME.EXE", "again.txt", "make"}).status, 0);
  // In the expected file the texts are emptied where the records first stand, since make does not
  // repeat a record.
  text.replace(text.find(long12), long12.size(), "\t\t");
  text.replace(text.find(s20), s20.size(), "\r\nS 20\t");
  EXPECT_EQ(readText(game / "again.txt"), text);
  EXPECT_TRUE(readBytes(shopTexts()) == demoGame.shopTexts);
}

// A file of Windows-1252 bytes as a spreadsheet that read it as ISO-8859-1
// saves it: in UTF-8 (with or without a byte order mark) or UTF-16 with
// one; every byte becomes the character of its number.
std::string encodedAs(const std::string& bytes, const std::string& encoding) {
  // Plain "UTF-8" gets no mark, so the tool has to recognise it by its contents.
  std::string result = encoding == "UTF-8 with a mark" ? "\xEF\xBB\xBF" : encoding == "UTF-16 LE" ? "\xFF\xFE"
                       : encoding == "UTF-16 BE"                                                ? "\xFE\xFF"
                                                                                                : "";
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (encoding == "UTF-16 LE") {
      // Appending a list of characters adds both, the zero included; a string literal would end at
      // the zero. For é, 0xE9, this writes E9 00, and the branch below writes 00 E9.
      result += {byte, '\0'};
    } else if (encoding == "UTF-16 BE") {
      result += {'\0', byte};
    } else if (code < 0x80) {
      result += byte;
    } else {
      // Two bytes are enough for codes up to 0xFF. For 0xE9 the first is 0xC0 | 3 = 0xC3 and the
      // second 0x80 | 0x29 = 0xA9.
      result += {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
    }
  }
  return result;
}

// The edited file is patched once as Windows-1252, and the three game files this gives are the
// measure for the same text in four other encodings.
TEST_F(Patch, EveryEncodingPatchesTheGameAsTheOriginalDoes) {
  demo::DemoOptions options;
  options.awkwardTexts = true;
  const demo::DemoGame demoGame = installDemo(1, options);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  const std::string made = readText(game / "stats.txt");
  // Damage of item 12 becomes 99, so that the patch changes something.
  std::string edited = made;
  const std::size_t line12 = edited.find("\r\nI 12\t");
  std::size_t damage = line12;
  // The first tab ends the record's name and the fourteenth stands before column 14. What lies
  // between it and the next tab is the number to replace.
  for (int tab = 0; tab < 14; ++tab) damage = edited.find('\t', damage + 1);
  edited.replace(damage + 1, edited.find('\t', damage + 1) - damage - 1, "99");
  writeText(game / "stats.txt", edited);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  // Read before the loop, which overwrites the game for each encoding.
  const Bytes executable = readBytes(exe()), items = readBytes(itemTexts()), shop = readBytes(shopTexts());

  const std::string reading = patchTranscript("V1.05", demoPairCount());
  const std::string converting = "\nConverting text file...";
  for (const std::string encoding : {"UTF-8 with a mark", "UTF-8", "UTF-16 LE", "UTF-16 BE"}) {
    SCOPED_TRACE(encoding);
    // A fresh game without a backup gives each encoding the same start and the same transcript.
    std::filesystem::remove_all(game / "armsmith-backup");
    ASSERT_TRUE(demo::writeDemoGame(demoGame, game));
    writeText(game / "stats.txt", encodedAs(edited, encoding));
    const RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
    // The message does not tell whether a mark was there: both forms of UTF-8 are reported under
    // the same name.
    const std::string name = encoding == "UTF-8 with a mark" ? "UTF-8" : encoding;
    std::string expected = reading;
    // The one difference from an ordinary patch is this line, printed right after the conversion
    // begins.
    expected.insert(expected.find(converting) + converting.size(),
                    "\nThe text file is in " + name + ": its characters are converted to Windows-1252.");
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(readBytes(exe()) == executable);
    EXPECT_TRUE(readBytes(itemTexts()) == items);
    EXPECT_TRUE(readBytes(shopTexts()) == shop);
  }
}

// A game whose Windows-1252 texts happen to be valid UTF-8, as "CafÃ©" and
// "90Â°" are: the file make writes reads both ways, and must come back as
// the game's own bytes, from a file and from a pipe.
TEST_F(Patch, AWindows1252FileThatLooksLikeUtf8ReadsAsTheGameHoldsIt) {
  demo::DemoGame demoGame = demo::makeDemoGame(1);
  const auto putDescription = [&](int item, const std::string& text) {
    // The loop runs one step past the last character to store the terminator, without which the
    // rest of the old, longer text would remain behind it. It sets one byte of each two and leaves
    // the other alone.
    for (std::size_t index = 0; index <= text.size(); ++index) {
      const auto byte = static_cast<std::uint8_t>(index < text.size() ? text[index] : '\0');
      demoGame.itemTexts[stores::textAt(item, 160) + 2 * index] = stores::encodeDescChar(byte);
    }
  };
  // The bytes C3 A9 are two characters in Windows-1252 and a single é in UTF-8, which is what
  // makes the file ambiguous.
  putDescription(12, "Caf\xC3\xA9");
  const catalogue::VersionLayout& layout = catalogue::versionLayouts[1];
  // Four bytes and a terminator, written below over the beginning of S 3. The explicit length says
  // how many bytes to take from the literal.
  const std::string degrees = std::string("90\xC2\xB0", 4) + '\0';
  std::copy(degrees.begin(), degrees.end(), demoGame.executable.begin() + layout.sTexts + 3 * catalogue::sTextBytes);
  ASSERT_TRUE(demo::writeDemoGame(demoGame, game));
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  const std::string made = readText(game / "stats.txt");
  const std::string lookAlike =
      "\nThe text file reads as UTF-8 and as Windows-1252: it is read as Windows-1252, the reading in which its "
      "texts agree with the game's.";
  // Read as the game holds it, the file changes nothing.
  std::string expected = nothingTranscript("V1.05", "stats.txt");
  // The remark about the two readings goes before the final line, as the encoding is settled
  // before the cells are compared.
  expected.insert(expected.find("\nNothing"), lookAlike);
  const auto expectGameAsMade = [&] {
    const Bytes executable = readBytes(exe());
    // The sizes must agree before the loop, which indexes both files up to the size of the first.
    ASSERT_EQ(executable.size(), demoGame.executable.size());
    for (std::size_t offset = 0; offset < executable.size(); ++offset) {
      // The attachment table is left out of this comparison; the texts and stats around it are
      // what a wrong reading of the file would alter.
      if (offset >= layout.attachStart && offset < layout.attachEnd) continue;
      // A fatal assertion stops at the first differing byte instead of reporting thousands. It
      // leaves the lambda, not the test.
      ASSERT_EQ(executable[offset], demoGame.executable[offset]) << "at offset " << offset;
    }
    EXPECT_EQ(readBytes(itemTexts()), demoGame.itemTexts);
    EXPECT_EQ(readBytes(shopTexts()), demoGame.shopTexts);
  };

  RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(result.status, 0);
  expectGameAsMade();

#if !defined(_WIN32)
  // The same bytes from a pipe are decided the same way.
  result = patchFromPipe(made);
  expected = nothingTranscript("V1.05", "pipe");
  expected.insert(expected.find("\nNothing"), lookAlike);
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(result.status, 0);
  expectGameAsMade();
#endif

  // A spreadsheet's real UTF-8 save, with one text edited, is UTF-8.
  std::string utf8 = encodedAs(made, "UTF-8");
  const std::string s3 = "\r\nS 3\t90\xC3\x82\xC2\xB0";
  ASSERT_NE(utf8.find(s3), std::string::npos);
  // C3 9C is Ü in UTF-8. The literal is split because "b" and "e" are hex digits and would be
  // taken into the escape.
  utf8.replace(utf8.find(s3), s3.size(), "\r\nS 3\t\xC3\x9C" "ber");
  writeText(game / "stats.txt", utf8);
  result = runTool({"GAME.EXE", "stats.txt", "patch"});
  EXPECT_NE(result.output.find("\nThe text file is in UTF-8: its characters are converted to Windows-1252."),
            std::string::npos);
  EXPECT_EQ(result.status, 0);
  const Bytes executable = readBytes(exe());
  // Five bytes are compared so that the terminator is included: DC, "ber" and the zero. Ü has
  // become the single byte the game uses.
  EXPECT_EQ(std::string(executable.begin() + layout.sTexts + 3 * catalogue::sTextBytes,
                        executable.begin() + layout.sTexts + 3 * catalogue::sTextBytes + 5),
            std::string("\xDC" "ber\0", 5));
  // The description of item 12 was not edited, so its doubly encoded bytes must have been
  // converted back to exactly what the game held.
  EXPECT_EQ(readBytes(itemTexts()), demoGame.itemTexts);
}

#if !defined(_WIN32)
// A UTF-8 file from a pipe whose first 64 KiB end inside a character: the
// pipe is decoded as a whole, the character read as itself.
TEST_F(Patch, APipeIsDecodedAsAWhole) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  const std::string made = readText(game / "stats.txt");
  // The header, then S lines of x up to the line whose é starts at byte
  // 65,535.
  constexpr std::size_t split = 65535;
  std::string text = made.substr(0, made.find("\r\n") + 2);
  int number = 0;
  for (;; ++number) {
    const std::string line = "S " + std::to_string(number) + "\t" + std::string(250, 'x') + "\r\n";
    if (text.size() + line.size() > split) break;
    text += line;
  }
  const std::string start = "S " + std::to_string(number) + "\t";
  // The padding's length is an unsigned difference, which would wrap round to a huge number if the
  // line's start already passed the split.
  ASSERT_LT(text.size() + start.size(), split);
  // The loop stopped because a line with 250 x no longer fitted, so at most 251 are needed here;
  // with é added, the text stays within 255 bytes.
  const std::string padding(split - text.size() - start.size(), 'x');
  text += start + padding + "\xC3\xA9\r\n";
  // Confirms that the character really lies across the boundary, since the length of the header
  // decides how the lines fall.
  ASSERT_EQ(text.substr(split, 2), "\xC3\xA9");
  const RunResult result = patchFromPipe(text);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("\nThe text file is in UTF-8: its characters are converted to Windows-1252."),
            std::string::npos);
  ASSERT_EQ(runTool({"GAME.EXE", "again.txt", "make"}).status, 0);
  // The text must come back whole, with é as the one byte E9 and the padding before it complete.
  EXPECT_NE(readText(game / "again.txt").find("\r\n" + start + padding + "\xE9\r\n"), std::string::npos);
}
#endif

TEST_F(Patch, AFileIsUtf8OnlyWhenAllOfItIs) {
  // Valid UTF-8 in the first line and a Windows-1252 byte in the last, more
  // than 64 KiB further on: the file is read as bytes.
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  std::string text = readText(game / "stats.txt");
  const std::string name0 = "\r\nI 0\tGun 0\t";
  ASSERT_NE(text.find(name0), std::string::npos);
  // C3 A9 would be an é if the file were UTF-8. Judged by its beginning alone, the file would pass
  // as such.
  text.replace(text.find(name0), name0.size(), "\r\nI 0\tGun \xC3\xA9\t");
  // This repeats the last record, S 290. A lone E9 at the end of the file is not valid UTF-8: it
  // announces two more bytes that do not come.
  text += "\r\nS 290\tCaf\xE9";
  // More than 131,072 bytes put the two places in different blocks of 64 KiB, so the answer cannot
  // come from the first block.
  ASSERT_GT(text.size(), 2u * 65536u);
  writeText(game / "stats.txt", text);
  const RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"});
  // The transcript has no line about an encoding, as the bytes are taken over without conversion.
  EXPECT_EQ(result.output, patchTranscript("V1.05", demoPairCount()));
  ASSERT_EQ(runTool({"GAME.EXE", "again.txt", "make"}).status, 0);
  const std::string again = readText(game / "again.txt");
  // Both bytes come back unchanged; read as UTF-8 they would have been merged into the single byte
  // E9.
  EXPECT_NE(again.find("\r\nI 0\tGun \xC3\xA9\t"), std::string::npos);
  EXPECT_EQ(again.substr(again.rfind("\r\nS 290\t")), "\r\nS 290\tCaf\xE9");
}

TEST_F(Patch, AnEditReachesTheGame) {
  installDemo(1);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  std::string text = readText(game / "stats.txt");
  const std::string before = "\r\nI 12\tGun 12\tDemo weapon number 12\t";
  ASSERT_NE(text.find(before), std::string::npos);
  text.replace(text.find(before), before.size(), "\r\nI 12\tSuper Gun\tDemo weapon number 12\t");
  const std::string sBefore = "\r\nS 20\tMessage 20 of the demo.";
  text.replace(text.find(sBefore), sBefore.size(), "\r\nS 20\tEdited message");
  writeText(game / "stats.txt", text);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "patch"}).status, 0);
  ASSERT_EQ(runTool({"GAME.EXE", "again.txt", "make"}).status, 0);
  const std::string again = readText(game / "again.txt");
  EXPECT_NE(again.find("\r\nI 12\tSuper Gun\tDemo weapon number 12\t"), std::string::npos);
  EXPECT_NE(again.find("\r\nS 20\tEdited message\r\n"), std::string::npos);
  // Beyond the two edits looked for above, the whole file must match, so no other value may have
  // moved.
  EXPECT_EQ(again, text);
}

TEST_F(Patch, PathsWithAnyCharactersWork) {
  // The fixture's folder is replaced before the demo is installed, so the game files and the
  // relative paths given to the tool all lie under the new name.
  game = root / std::filesystem::u8path(u8"Spiele \u00C4\u00F6 \u30B2\u30FC\u30E0");
  std::filesystem::create_directories(game);
  installDemo(2);
  // A u8 literal is UTF-8 in plain char up to C++17. The same string serves as the tool's argument
  // and, through u8path, as the file's path.
  const std::string textPath = u8"st\u00E4ts \u00FC.txt";
  ASSERT_EQ(runTool({"GAME.EXE", textPath, "make"}).status, 0);
  std::string text = readText(game / std::filesystem::u8path(textPath));
  const std::string before = "\r\nS 9\tMessage 9 of the demo.";
  ASSERT_NE(text.find(before), std::string::npos);
  text.replace(text.find(before), before.size(), "\r\nS 9\tUnicode folders work");
  writeText(game / std::filesystem::u8path(textPath), text);
  const RunResult result = runTool({"GAME.EXE", textPath, "patch"});
  EXPECT_EQ(result.status, 0) << result.output;
  ASSERT_EQ(runTool({"GAME.EXE", "again.txt", "make"}).status, 0);
  EXPECT_EQ(readText(game / "again.txt"), text);
  // A workbook too, with a name no Windows code page spells.
  const std::string workbookPath = u8"st\u00E4ts \u30B2.xlsx";
  const RunResult made = runTool({"GAME.EXE", workbookPath, "make"});
  EXPECT_EQ(made.status, 0) << made.output;
  const RunResult checked = runTool({"GAME.EXE", workbookPath, "check"});
  EXPECT_EQ(checked.status, 0) << checked.output;
  // 0 changes shows that the workbook was found and read back under that name, not just that the
  // run ended well.
  EXPECT_NE(checked.output.find("\n0 changes;"), std::string::npos) << checked.output;
  // A path that would clear the screen and set the window's title is shown
  // escaped, and a line break in it does not start a line.
  const RunResult hostile = runTool({"GAME.EXE", "\x1B[2J\x1B]0;title\x07\nDone!.txt", "patch"});
  EXPECT_EQ(hostile.status, 1);
  EXPECT_NE(hostile.output.find("Unable to read \\x1B[2J\\x1B]0;title\\x07\\nDone!.txt!\n"), std::string::npos)
      << hostile.output;
  // The raw escape byte may appear nowhere in the output, not only not in the message above.
  EXPECT_EQ(hostile.output.find('\x1B'), std::string::npos);
}

// A file of headings alone shows no cell: the table and every other value
// stay as they are.
TEST_F(Patch, OnlyAHeaderChangesNothing) {
  installDemo(4);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  const std::string text = readText(game / "stats.txt");
  // The header keeps its line break, so it counts as a complete line; without one the file is
  // refused, as a case further down shows.
  writeText(game / "header.txt", text.substr(0, text.find("\r\n") + 2));
  const FolderSnapshot before = snapshotFolder(game);
  const RunResult result = runTool({"GAME.EXE", "header.txt", "patch"});
  EXPECT_EQ(result.output, nothingTranscript("V1.02r", "header.txt"));
  EXPECT_EQ(result.status, 0);
  expectFolderUnchanged(game, before);
}

TEST_F(Patch, AReadOnlyExecutableIsRefusedAndNothingChanges) {
  installDemo(0);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  // An edit, so that the patch has the executable to write.
  std::string text = readText(game / "stats.txt");
  const std::string message = "\r\nS 9\tMessage 9 of the demo.";
  ASSERT_NE(text.find(message), std::string::npos);
  // Without a changed text the tool would find nothing to patch and would not try to write the
  // executable at all.
  text.replace(text.find(message), message.size(), "\r\nS 9\tEdited");
  writeText(game / "stats.txt", text);
  using std::filesystem::perms;
  // The folders and the other files are opened to all users first, so that the executable's own
  // mode is the one thing left to refuse the write.
  for (const auto& folder : {root, game, game / "data", game / "data/binarydata"}) std::filesystem::permissions(folder, perms::all);
  for (const auto& file : {itemTexts(), shopTexts(), game / "stats.txt"}) {
    std::filesystem::permissions(file, perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
                                           perms::others_read | perms::others_write);
  }
  std::filesystem::permissions(exe(), perms::owner_read | perms::group_read | perms::others_read);
#if defined(_WIN32)
  // Run with rights that ignore the read-only attribute (root under Wine),
  // nothing can refuse the write.
  if (platform::targetWritable(platform::realFileSystem(), exe())) {
    GTEST_SKIP() << "running with rights that ignore read-only files";
  }
#endif
  // Windows tells a file marked read-only; elsewhere it is one the user
  // may not write.
#if defined(_WIN32)
  const std::string cause = "GAME.EXE is read-only: clear its Read-only mark (in its Properties) and try again.\n";
#else
  // The advice differs by platform: a mark that the user can clear on Windows, a permission that
  // has to be obtained elsewhere.
  const std::string cause =
      "You have no permission to change GAME.EXE or its folder: get that permission, or copy the game to a folder of "
      "your own, and try again.\n";
#endif
  const FolderSnapshot before = snapshotFolder(game);
  const RunResult result = runTool({"GAME.EXE", "stats.txt", "patch"}, true);
  // The refusal comes late, after the backup and the descriptions were announced. "Nothing was
  // changed" therefore has to be true of those steps as well.
  EXPECT_EQ(result.output, banner + std::string("V1.12.11 QZ") +
                               " version of executable detected\n\nReading binary data...\nReading item "
                               "descriptions...\nConverting text file...\nKeeping the original files in "
                               "armsmith-backup...\nSaving descriptions...\nSorting attachments...\n" +
                               std::to_string(demoPairCount()) +
                               " of 182 attachments added...Error writing GAME.EXE!\n" + cause +
                               "Nothing was changed.\n");
  EXPECT_EQ(result.status, 1);
  // The snapshot was taken before the patch, so the folder must hold neither new descriptions nor
  // a backup left over from the failed attempt.
  expectFolderUnchanged(game, before);
}

TEST_F(Patch, AFileWithAnErrorChangesNothing) {
  installDemo(3);
  ASSERT_EQ(runTool({"GAME.EXE", "stats.txt", "make"}).status, 0);
  std::string text = readText(game / "stats.txt");
  // The part of the transcript common to the cases. A missing file fails right after it, the
  // others once the conversion has begun.
  const std::string detected = banner + std::string("V1.02 Dutch") +
                               " version of executable detected\n\nReading binary data...\nReading item descriptions...";
  // Where the item lines end and the A records begin. The n/a case cuts out the lines from I 1 up
  // to here and puts a short one of its own in their place.
  const std::size_t lastItem = text.find("\r\nA 0\t");
  // Item 12's line as make wrote it, and with cell `cell` replaced.
  const std::size_t start12 = text.find("\r\nI 12\t") + 2;
  const std::string line12 = text.substr(start12, text.find("\r\n", start12) - start12);
  const auto with12 = [&](int cell, const std::string& value) {
    std::string line = line12;
    std::size_t begin = 0;
    // Each step moves begin behind the next tab, so cell 0 starts at 0 and cell 14 behind the
    // fourteenth tab.
    for (int index = 0; index < cell; ++index) begin = line.find('\t', begin) + 1;
    const std::size_t end = line.find('\t', begin);
    // The last cell has no tab after it and is replaced up to the end of the line. `line` is a
    // copy, so line12 serves the next case unchanged.
    return line.replace(begin, (end == std::string::npos ? line.size() : end) - begin, value);
  };
  const std::string converting = detected + "\nConverting text file...";
  const struct {
    const char* name;
    std::string text;
    std::string textPath;
    std::string output;
  } cases[] = {
      {"missing text file", "", "missing.txt", detected + "Unable to read missing.txt!\n"},
      {"wrong header", "Offset\tShort Name\r\n" + text.substr(text.find("\r\n") + 2), "edited.txt",
       converting + "Error while parsing!  (1 Headings)\nIf you are using a textfile from an older "
                    "version, you\nuse MAKE to create a new textfile.  See documentation.\n"},
      {"no header line", "Offset\tShort Name", "edited.txt", converting + "Error while parsing headings!\n"},
      {"blank row at the end", text + "\r\n\r\n", "edited.txt", converting + "Error while parsing! (10)\n"},
      {"n/a in a weapon's damage", text.substr(0, text.find("\r\nI 1\t")) + "\r\nI 1\t" + "x\t\t\t\t\t" +
                                       "1\t2\t3\t4\t5\t6\t7\t8\tn/a" + text.substr(lastItem),
       "edited.txt", converting + "Error on line 3: the \"Damage\" cell of I 1 is not a whole number: \"n/a\".\n"},
      {"record without a number", text + "\r\nI\tx", "edited.txt",
       converting + "Error on line 661: the record \"I\" has no number.\n"},
      {"item number past the table", text + "\r\nI 351\tx", "edited.txt",
       converting + "Error on line 661: the record \"I 351\" is out of range (I 0 to I 350).\n"},
      {"A number past the table", text + "\r\nA 17\tx\ty", "edited.txt",
       converting + "Error on line 661: the record \"A 17\" is out of range (A 0 to A 16).\n"},
      {"S number past the table", text + "\r\nS 291\tx", "edited.txt",
       converting + "Error on line 661: the record \"S 291\" is out of range (S 0 to S 290).\n"},
      {"empty stat cell", text + "\r\n" + with12(14, ""), "edited.txt",
       converting + "Error on line 661: the \"Damage\" cell of I 12 is empty.\n"},
      {"a minus sign alone in a stat cell", text + "\r\n" + with12(14, "-"), "edited.txt",
       converting + "Error on line 661: the \"Damage\" cell of I 12 is not a whole number: \"-\".\n"},
      {"a plus sign alone in quotes and spaces", text + "\r\n" + with12(65, " \"+\" "), "edited.txt",
       converting + "Error on line 661: the \"Silencer?\" cell of I 12 is not a whole number: \" \"+\" \".\n"},
      {"stat too large for its byte", text + "\r\n" + with12(14, "300"), "edited.txt",
       converting + "Error on line 661: the \"Damage\" cell of I 12 holds 300, which does not fit (-128 to 255).\n"},
      {"number beyond 32 bits", text + "\r\n" + with12(65, "99999999999"), "edited.txt",
       converting + "Error on line 661: the \"Silencer?\" cell of I 12 holds a number too large to store: "
                    "\"99999999999\".\n"},
      {"short name too long", text + "\r\n" + with12(1, std::string(81, 'x')), "edited.txt",
       converting + "Error on line 661: the \"Short Name\" text of I 12 is longer than 80 characters: \"" +
           std::string(48, 'x') + "...\".\n"},
      {"byte 0xFF in a description", text + "\r\n" + with12(2, "\xFF"), "edited.txt",
       converting + "Error on line 661: the \"Long Name\" text of I 12 holds the byte 0xFF, which the description "
                    "files cannot store: \"\xC3\xBF\".\n"},
      {"A name too long", text + "\r\nA 1\t" + std::string(21, 'a') + "\tb", "edited.txt",
       converting + "Error on line 661: the first name of A 1 is longer than 20 characters: \"" + std::string(21, 'a') +
           "\".\n"},
      {"S text too long", text + "\r\nS 1\t" + std::string(256, 's'), "edited.txt",
       converting + "Error on line 661: the text of S 1 is longer than 255 bytes: \"" + std::string(48, 's') +
           "...\".\n"},
      {"U+FFFD, left by a spreadsheet that read the file as UTF-8", text + "\r\n" + with12(2, "Caf\xEF\xBF\xBD"),
       "edited.txt",
       converting + "\nThe text file is in UTF-8: its characters are converted to Windows-1252.\nError on line 661: the "
                    "\"Long Name\" text of I 12 holds U+FFFD, which stands for a character lost when the file was "
                    "opened with the wrong character set: \"Caf\\u{FFFD}\". Open the file that make wrote again "
                    "choosing Western Europe (Windows-1252 or ISO-8859-1); see docs/spreadsheets.md.\n"},
      {"UTF-16 with an odd byte at its end", encodedAs(text + "\r\nS 4\tok", "UTF-16 LE") + "x", "edited.txt",
       converting + "\nThe text file is in UTF-16 LE: its characters are converted to Windows-1252.\nError: edited.txt "
                    "ends in the middle of a UTF-16 character: one byte is left over at its end. The file was cut short "
                    "or damaged; save it again from your spreadsheet.\n"},
      {"a character outside Windows-1252", "\xEF\xBB\xBF" + text + "\r\nS 4\t\xE2\x98\x83", "edited.txt",
       converting + "\nThe text file is in UTF-8: its characters are converted to Windows-1252.\nError on line 661: the "
                    "text of S 4 holds the character U+2603, which is not in the Windows-1252 character set of the "
                    "game's texts: \"\\u{2603}\".\n"},
      {"file cut inside a text", text + "\r\nI 12\tGun\t\"cut", "edited.txt",
       converting + "Error on line 661: the file ends inside the \"Long Name\" text of I 12.\n"},
      {"file cut among the stat cells", text + "\r\n" + with12(6, "").substr(0, with12(6, "").find("\t\t") + 1),
       "edited.txt",
       converting + "Error on line 661: the file ends before the \"Class1\" cell of I 12.\n"},
  };
  // Taken while no case's input exists, so each round has to remove its file before it compares.
  const FolderSnapshot before = snapshotFolder(game);
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // An empty text stands for a file that is not there: nothing is written and the tool has to
    // report the missing path.
    if (!entry.text.empty()) writeText(game / entry.textPath, entry.text);
    const RunResult result = runTool({"GAME.EXE", entry.textPath, "patch"});
    EXPECT_EQ(result.output, entry.output);
    EXPECT_EQ(result.status, 1);
    // For the missing file this does nothing, as removing a path that does not exist is no error.
    std::filesystem::remove(game / entry.textPath);
    // Compared after each case, so a leftover is reported under the name of the case that caused
    // it.
    expectFolderUnchanged(game, before);
  }
}

}  // namespace
}  // namespace e2e
