/*
 * Reads small .xlsx archives, built in memory from hand-written XML or on disk by the module's own
 * writer, and checks the rows, sheet choices and refusal messages that come back. Most tests join
 * row XML with sheetOf, pack it with workbookOf and pass the bytes to readAll, which turns each
 * row into one short string so that a whole sheet compares as a list. The refusal tests compare
 * the complete message, so any change of wording in the reader shows up here. The tests of sheet
 * choice, kept columns and the writer call readWorkbook directly, because they need its other
 * arguments or the cells themselves.
 */
#include "statsfile/workbook/workbook.h"

#include <gtest/gtest.h>

#include "platform/charset.h"
#include "platform/reading.h"
#include "testkit/test_folder.h"
#include "testkit/workbook_builders.h"

namespace workbook {
namespace {

// The value is the default namespace of the sheet, shared strings and workbook parts built here;
// relationshipNamespace is bound to the prefix r, which the r:id attributes in the sheet list need
// for the XML to be correct.
const std::string mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string relationshipNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook of hand-made parts: `sheets` are the worksheets' XML in the
// workbook's order, stored as sheet<n>.xml in reverse, so that the first
// by file name is not the first sheet; `stored` keeps the parts as they
// are rather than deflated.
std::string workbookOf(const std::vector<std::string>& sheets, const std::string& sharedStrings = "",
                       bool stored = false) {
  std::string list, relationships;
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t index = 0; index < sheets.size(); ++index) {
    // Numbers run down as the index runs up: of two sheets, the first becomes S2 in sheet2.xml and
    // the second S1 in sheet1.xml. A reader that went by file name or sheetId instead of the
    // workbook's list would read the wrong one. A lone sheet is always sheet1.xml, the name the
    // damage and message checks rely on.
    const std::string number = std::to_string(sheets.size() - index);
    list += "<sheet name=\"S" + number + "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
    relationships += "<Relationship Id=\"rId" + number +
                     "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                     "Target=\"worksheets/sheet" + number + ".xml\"/>";
    entries.push_back({"xl/worksheets/sheet" + number + ".xml", sheets[index]});
  }
  // Without shared strings neither the part nor its relationship exists, so these workbooks also
  // show that a sheet of numbers or inline texts is read without them. The id rId99 stays clear of
  // the sheets' ids as long as a test has fewer than 99 sheets.
  if (!sharedStrings.empty()) {
    relationships += "<Relationship Id=\"rId99\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                     "Target=\"sharedStrings.xml\"/>";
    entries.push_back({"xl/sharedStrings.xml", sharedStrings});
  }
  entries.push_back({"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + mainNamespace + "\" xmlns:r=\"" +
                                            relationshipNamespace + "\"><sheets>" + list + "</sheets></workbook>"});
  entries.push_back({"xl/_rels/workbook.xml.rels",
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                         relationships + "</Relationships>"});
  return testkit::zipArchive(entries, "", stored);
}

// The rows are inserted as they stand, so the caller must escape XML characters itself, and can
// also pass rows that are deliberately malformed.
std::string sheetOf(const std::string& rows) {
  return "<?xml version=\"1.0\"?><worksheet xmlns=\"" + mainNamespace + "\"><sheetData>" + rows +
         "</sheetData></worksheet>";
}

// The rows read, each as its cells in a compact form: t:text, n:value,
// b:value, e:value, f! for a formula without its value, and - for an
// empty cell.
struct ReadRows {
  platform::Status read;
  std::vector<std::string> rows;
};

// Rows are collected as the handler receives them and stay in the result when the read fails
// later, so a test can check both the refusal and how many rows were given before it. The fixed
// name book.xlsx is the one the expected messages contain.
ReadRows readAll(const std::string& bytes) {
  ReadRows result;
  result.read = readWorkbook(bytes, "book.xlsx", [&](long row, const std::vector<SheetCell>& cells) {
    std::string shown = std::to_string(row) + ":";
    for (const SheetCell& cell : cells) {
      switch (cell.kind) {
        case SheetCell::Kind::empty:
          shown += " -";
          break;
        case SheetCell::Kind::text: {
          shown += " t:";
          for (const char32_t character : cell.text) {
            // Characters beyond ASCII are shown as their decimal code point, so é appears as 233
            // in angle brackets and the expected strings need no particular encoding. Control
            // characters such as a tab or carriage return pass through as they are.
            if (character < 0x80) {
              shown += static_cast<char>(character);
            } else {
              shown += "<" + std::to_string(static_cast<unsigned long>(character)) + ">";
            }
          }
          break;
        }
        case SheetCell::Kind::number:
          shown += " n:" + cell.value;
          break;
        case SheetCell::Kind::boolean:
          shown += " b:" + cell.value;
          break;
        case SheetCell::Kind::error:
          shown += " e:" + cell.value;
          break;
        case SheetCell::Kind::formulaWithoutValue:
          shown += " f!";
          break;
      }
    }
    result.rows.push_back(shown);
    return platform::Status{};
  });
  return result;
}

TEST(Workbook, ReadsTheCellsOfTheFirstSheetAsSpreadsheetsWriteThem) {
  // Three shared texts: a plain one; a rich one whose runs join to "rich text" while the phonetic
  // text in rPh is left out; and one with escapes. In the last, _x000D_ and _x0009_ become a
  // carriage return and a tab, and _x005F_ becomes an underscore. That underscore then stands
  // before x0041_, and the result must not be decoded a second time into the letter A.
  const std::string shared =
      "<sst xmlns=\"" + mainNamespace +
      "\"><si><t>plain</t></si><si><r><t>rich </t></r><r><rPr><b/></rPr><t>text</t></r><rPh><t>ignored</t></rPh></si>"
      "<si><t xml:space=\"preserve\"> a_x000D__x0009_b_x005F_x0041_ </t></si></sst>";
  // Row 1 skips B1, which must come back as an empty cell so that positions still match columns.
  // Row 2 is absent and gives no call. The row without a number follows row 3 and so is row 4, and
  // its cells without references take A, B and C in turn; E4 has a style but no content and is
  // dropped from the end. Row 5 exists without cells and is still reported. Numbers keep their
  // spelling: 12, 12.0 and 1.2E1 stay distinct.
  const std::string first = sheetOf(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c><c r=\"D1\" t=\"s\"><v>2</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><v>12</v></c><c r=\"B3\"><v>12.0</v></c><c r=\"C3\" t=\"n\"><v>1.2E1</v></c>"
      "<c r=\"D3\" t=\"b\"><v>1</v></c><c r=\"E3\" t=\"e\"><v>#N/A</v></c><c r=\"F3\"><f>1+1</f></c>"
      "<c r=\"G3\"><f>1+1</f><v>2</v></c><c r=\"H3\" t=\"str\"><f>\"a\"</f><v>a</v></c></row>"
      "<row><c t=\"inlineStr\"><is><t>inline \xC3\xA9</t></is></c><c/><c t=\"inlineStr\"><is><r><t>x</t></r><r><t>y</t></r>"
      "</is></c><c r=\"E4\" s=\"1\"/></row>"
      "<row r=\"5\"/>");
  // The second sheet holds a 9 that must not turn up in the rows: its part is sheet1.xml, but it
  // is listed second.
  const ReadRows result = readAll(workbookOf({first, sheetOf("<row r=\"1\"><c><v>9</v></c></row>")}, shared));
  EXPECT_TRUE(result.read.ok()) << result.read.message();
  EXPECT_EQ(result.rows, (std::vector<std::string>{
                             "1: t:plain - t:rich text t: a\r\tb_x0041_ ",
                             "3: n:12 n:12.0 n:1.2E1 b:TRUE e:#N/A f! n:2 t:a",
                             "4: t:inline <233> - t:xy",
                             "5:",
                         }));
}

TEST(Workbook, RefusesWhatIsNoWorkbookSayingWhatItIs) {
  const std::string sheet = sheetOf("<row r=\"1\"><c><v>1</v></c></row>");
  const std::string good = workbookOf({sheet});
  // Only the eight-byte signature of an OLE compound file, followed by zeros: enough to be told
  // apart as an .xls, though there is no real content behind it.
  std::string compound(4096, '\0');
  compound.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  std::string encrypted = compound;
  // The name EncryptionInfo in UTF-16 little-endian, 14 letters of two bytes each. The length 28
  // must be given, because a string built from the literal alone would end at its first zero byte.
  encrypted.replace(1024, 28, std::string("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28));
  // 17 MiB of spaces between the rows and the end of the sheet data: harmless XML that compresses
  // to very little, yet passes the 16 MiB a part may unpack to.
  const std::string bomb = sheetOf("<row r=\"1\"><c><v>1</v></c></row>" + std::string(17u << 20, ' '));
  const std::string saveAs = " Open it in your spreadsheet and save it as an Excel 2007-365 workbook (.xlsx).\n";
  // A byte of the sheet's deflated data changed: its CRC no longer matches
  // (or it no longer inflates).
  std::string damaged = good;
  {
    const std::string name = "xl/worksheets/sheet1.xml";
    const std::size_t header = damaged.find("PK\x03\x04");
    std::size_t entry = header;
    // Each local file header of a zip starts with this signature and has 30 fixed bytes before the
    // entry's name, so the name is compared at offset 30. The search goes on four bytes later when
    // it is another entry, or when the signature happened to occur inside data.
    while (entry != std::string::npos && damaged.compare(entry + 30, name.size(), name) != 0) {
      entry = damaged.find("PK\x03\x04", entry + 4);
    }
    ASSERT_NE(entry, std::string::npos);
    // Reads a two-byte little-endian number; the casts to unsigned char keep bytes from 0x80 up
    // from being sign-extended.
    const auto field = [&](std::size_t at) {
      return static_cast<std::size_t>(static_cast<unsigned char>(damaged[at])) |
             static_cast<std::size_t>(static_cast<unsigned char>(damaged[at + 1])) << 8;
    };
    // Offsets 26 and 28 of the header hold the lengths of the name and of the extra field; the
    // entry's data begins after both.
    const std::size_t data = entry + 30 + field(entry + 26) + field(entry + 28);
    // The exclusive or flips one bit, so the byte is certain to differ whatever it held before.
    damaged[data + 3] = static_cast<char>(damaged[data + 3] ^ 0x10);
  }
  // A shared text referred to by the index one past the last.
  const std::string pastTheLast =
      workbookOf({sheetOf("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>")},
                 "<sst xmlns=\"" + mainNamespace + "\"><si><t>only</t></si></sst>");
  // Several cases sit right on a limit. Half a zip lacks the directory stored at its end. The
  // shared text index 1 is one too many for a table of one, whose only index is 0. Row
  // 9223372036854775807 is the largest signed 64-bit number, so counting on from it to the
  // unnumbered row would overflow; it has to be refused first. Row 1048576 is the last a sheet can
  // have, and the row after it would be 1048577.
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"a text file", "Offset\tShort Name\r\n",
       "Error: book.xlsx is not a workbook (.xlsx): it is not a zip archive." + saveAs},
      {"a zip cut short", good.substr(0, good.size() / 2),
       "Error: book.xlsx is cut short or damaged: it is not a complete zip archive.\n"},
      {"an empty zip", testkit::zipArchive({{"readme.txt", "hello"}}),
       "Error: book.xlsx is a zip archive but no workbook: it holds no worksheet.\n"},
      {"an OpenDocument spreadsheet",
       testkit::zipArchive({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", "<x/>"}}),
       "Error: book.xlsx is an OpenDocument spreadsheet (.ods), not an .xlsx workbook." + saveAs},
      {"an Excel 97-2003 workbook", compound,
       "Error: book.xlsx is an Excel 97-2003 workbook (.xls), not an .xlsx workbook." + saveAs},
      {"a workbook with a password", encrypted,
       "Error: book.xlsx is encrypted: it is protected with a password. Open it in your spreadsheet, remove the "
       "password and save it again as .xlsx.\n"},
      {"a workbook without sheets", workbookOf({}), "Error: book.xlsx holds no worksheet.\n"},
      {"a part whose data does not match its CRC", damaged,
       "Error: book.xlsx is damaged: its part xl/worksheets/sheet1.xml cannot be unpacked.\n"},
      {"a shared text index equal to their number", pastTheLast,
       "Error: the worksheet of book.xlsx refers to a shared text that is not there (cell A1).\n"},
      {"a row number no sheet can have, then a row without one",
       workbookOf({sheetOf("<row r=\"9223372036854775807\"/><row/>")}),
       "Error: the worksheet of book.xlsx has a row beyond the last row a sheet can have.\n"},
      {"rows without numbers past the last row", workbookOf({sheetOf("<row r=\"1048576\"/><row/>")}),
       "Error: the worksheet of book.xlsx has a row beyond the last row a sheet can have.\n"},
      {"XML that is not well formed", workbookOf({"<worksheet><sheetData><row></sheetData>"}),
       "Error: the part xl/worksheets/sheet1.xml of book.xlsx is not well-formed XML: mismatched tag at line 1.\n"},
      {"a document type", workbookOf({"<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                                      "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&e;</t></is></c></row>"
                                      "</sheetData></worksheet>"}),
       "Error: the part xl/worksheets/sheet1.xml of book.xlsx declares a document type (DTD), which no workbook needs; "
       "it is not read.\n"},
      {"a part that inflates past the bound", workbookOf({bomb}),
       "Error: the part xl/worksheets/sheet1.xml of book.xlsx unpacks to more than 16 MiB, far more than a stats "
       "workbook holds.\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    const ReadRows result = readAll(entry.bytes);
    EXPECT_FALSE(result.read.ok());
    EXPECT_EQ(result.read.message(), entry.message);
  }
}

// Each crafted workbook, in the size that shows its outcome: refused with
// its message, or read.
TEST(Workbook, ReadsCraftedWorkbooksStrictlyWithinBounds) {
  for (const testkit::CraftedWorkbook& crafted : testkit::craftedWorkbooks(false)) {
    SCOPED_TRACE(crafted.name);
    const ReadRows result = readAll(crafted.bytes);
    EXPECT_EQ(result.read.message(), crafted.outcome);
    // An empty outcome stands for a workbook that is read; each of those must give exactly one row
    // with the text Offset in A1.
    if (crafted.outcome.empty()) {
      EXPECT_EQ(result.rows, std::vector<std::string>{"1: t:Offset"});
    }
  }
}

// A formula whose result is the empty text is saved with a text type and
// an empty value (LibreOffice and Excel save ="" so): an empty text. One
// saved with no type and an empty value, as openpyxl saves any formula,
// or with no value at all, has no saved value.
TEST(Workbook, AFormulaWhoseResultIsTheEmptyTextIsAnEmptyText) {
  // Neither the type nor the value decides alone. A1 and D1 have the text type and an empty value
  // element, in its two spellings, and are empty texts; B1 has the empty element but no type, and
  // C1 the type but no element, so both count as formulas without a value. E1 is the ordinary case
  // beside them.
  const ReadRows result = readAll(workbookOf({sheetOf(
      "<row r=\"1\"><c r=\"A1\" t=\"str\"><f>\"\"</f><v></v></c><c r=\"B1\"><f>1+1</f><v></v></c>"
      "<c r=\"C1\" t=\"str\"><f>A1</f></c><c r=\"D1\" s=\"0\" t=\"str\"><f>IF(1,\"\",\"x\")</f><v/></c>"
      "<c r=\"E1\" t=\"str\"><f>\"a\"</f><v>a</v></c></row>")}));
  EXPECT_TRUE(result.read.ok()) << result.read.message();
  EXPECT_EQ(result.rows, std::vector<std::string>{"1: t: f! f! t: t:a"});
}

// The sheet read: the one named Stats wherever it stands; else the one
// whose row 1 the caller wants, if there is one such sheet; else the first.
TEST(Workbook, ReadsTheSheetNamedStatsElseTheOneWhoseFirstRowIsWanted) {
  const auto sheetStarting = [](const std::string& text, const std::string& before = "") {
    return "<worksheet>" + before + "<sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>" + text +
           "</t></is></c></row></sheetData></worksheet>";
  };
  // The test may be given no cells at all for an empty row 1, so it checks for that before looking
  // at the first.
  const FirstRowTest startsWithOffset = [](const std::vector<SheetCell>& cells) {
    return !cells.empty() && cells[0].text == U"Offset";
  };
  // The XML comment of 262144 characters stands ahead of the sheet data, so row 1 begins beyond
  // the 256 KiB searched and the sheet is not recognised, although its heading is right.
  const std::string lateOffset = sheetStarting("Offset", "<!--" + std::string(256u << 10, 'c') + "-->");
  using Reason = SheetChoice::Reason;
  // In the first case Notes has the wanted row, yet the sheet named Stats wins. "Stats - Table 1"
  // does not count as that name and is found by its row instead. Two sheets with the wanted row
  // leave no single answer, so the first sheet is read even though its own row 1 is not wanted.
  const struct {
    const char* name;
    std::vector<testkit::Sheet> sheets;
    Reason reason;
    std::string sheetRead;
    std::string firstCell;
  } cases[] = {
      {"Stats after another", {{"Notes", sheetStarting("Offset")}, {"Stats", sheetStarting("mine")}}, Reason::preferred,
       "Stats", "mine"},
      {"a table exported by Numbers",
       {{"Export Summary", sheetStarting("Exported")}, {"Stats - Table 1", sheetStarting("Offset")}}, Reason::firstRow,
       "Stats - Table 1", "Offset"},
      {"two sheets of headings",
       {{"Export Summary", sheetStarting("Exported")}, {"One", sheetStarting("Offset")}, {"Two", sheetStarting("Offset")}},
       Reason::first, "Export Summary", "Exported"},
      {"no sheet of headings", {{"First", sheetStarting("a")}, {"Second", sheetStarting("b")}}, Reason::first, "First",
       "a"},
      {"headings past the first 256 KiB", {{"First", sheetStarting("a")}, {"Second", lateOffset}}, Reason::first,
       "First", "a"},
      {"one sheet", {{"Sheet1", sheetStarting("a")}}, Reason::first, "Sheet1", "a"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    SheetChoice choice;
    std::u32string firstCell;
    // 16384 is the default number of kept columns, given here only to reach the last argument.
    // Each sheet has a single row, so firstCell ends up holding A1 of the sheet that was read.
    const platform::Status status = readWorkbook(
        testkit::workbookOf(entry.sheets), "book.xlsx",
        [&](long, const std::vector<SheetCell>& cells) {
          firstCell = cells.at(0).text;
          return platform::Status();
        },
        &choice, 16384, startsWithOffset);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(choice.reason, entry.reason);
    EXPECT_EQ(choice.name, entry.sheetRead);
    EXPECT_EQ(choice.sheets, static_cast<int>(entry.sheets.size()));
    // Widening byte by byte is correct only while the expected texts are ASCII, as they are here.
    EXPECT_EQ(firstCell, std::u32string(entry.firstCell.begin(), entry.firstCell.end()));
  }
}

TEST(Workbook, KeepsOnlyTheFirstCellPastTheKeptColumns) {
  const std::string bytes = testkit::workbookOfSheet(
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\" t=\"inlineStr\"><is><t></t></is></c>"
      "<c r=\"D1\"><v>4</v></c><c r=\"E1\"><v>5</v></c><c r=\"F1\"/></row></sheetData></worksheet>");
  std::vector<SheetCell> read;
  const platform::Status status = readWorkbook(
      bytes, "book.xlsx",
      [&](long, const std::vector<SheetCell>& cells) {
        read = cells;
        return platform::Status();
      },
      nullptr, 2);
  ASSERT_TRUE(status.ok()) << status.message();
  // C1, an empty text, is an empty cell; E1 gives way to D1.
  ASSERT_EQ(read.size(), 4u);
  // A cell's place in the vector is its column: A1 is at 0, B1, which the row leaves out, at 1, C1
  // at 2 and D1 at 3. The size is asserted first because these lines index without a check.
  EXPECT_EQ(read[0].value, "1");
  EXPECT_EQ(read[2].kind, SheetCell::Kind::empty);
  EXPECT_EQ(read[3].value, "4");
}

// The writer produces a file at a path rather than bytes in memory, so this test needs a folder to
// work in.
class WorkbookFile : public testkit::WorkingFolderTest {};

TEST_F(WorkbookFile, TextsComeBackAsTheyWereWritten) {
  // Each text could be changed on the way. 007, 1/2 and =1+1 could turn into a number, a date or a
  // formula; outer spaces could be trimmed; an XML parser turns a bare carriage return into a line
  // feed; most of the control characters cannot stand in XML 1.0 at all. "_x0041_ stays" would
  // come back as "A stays" if its first underscore were not escaped.
  const std::vector<std::string> texts = {"plain", "007", "1/2", "=1+1", " spaced ", "tab\there", "CR\rLF\nCRLF\r\n",
                                          "\x01\x02\x1A\x1F\x7F", "_x0041_ stays", "_x005F_ too", u8"Caf\u00E9 \u0081",
                                          ""};
  auto writer = startWorkbook(folder / "book.xlsx", "Stats");
  ASSERT_TRUE(writer);
  for (std::size_t index = 0; index < texts.size(); ++index) {
    writeText(*writer, static_cast<int>(index), 0, texts[index], CellStyle::plain);
    // Column B gives every row a number, so the row of the empty text is not left empty and the
    // count of rows read can match the count of texts.
    writeNumber(*writer, static_cast<int>(index), 1, -12);
  }
  // The rule for 0 to 255 covers cells that already hold -12. It limits what is typed later and
  // must leave the stored values alone, as the check of column B confirms.
  addWholeNumberRule(*writer, 0, 3, 1, 0, 255);
  freezeAndFilter(*writer, 1, 1, 1);
  // The writer is handed over and ends here; the file is complete only after this call, so it
  // cannot be read back any earlier.
  ASSERT_TRUE(finishWorkbook(std::move(writer)));
  std::string bytes;
  bool tooLarge = false;
  ASSERT_TRUE(platform::readWholeFile(files, folder / "book.xlsx", bytes, 1 << 20, tooLarge));
  std::vector<std::u32string> read;
  const platform::Status result = readWorkbook(bytes, "book.xlsx", [&](long, const std::vector<SheetCell>& cells) {
    read.push_back(cells.empty() ? U"" : cells[0].text);
    EXPECT_EQ(cells.size() > 1 ? cells[1].value : "", "-12");
    return platform::Status{};
  });
  ASSERT_TRUE(result.ok()) << result.message();
  ASSERT_EQ(read.size(), texts.size());
  for (std::size_t index = 0; index < texts.size(); ++index) {
    std::u32string expected;
    // The decoder carries its state from one byte to the next and gives a negative result while a
    // character is incomplete: for é, the bytes C3 and A9 add a single character, 233.
    platform::Utf8Decoder decoder;
    for (const char byte : texts[index]) {
      const int character = platform::feedUtf8(decoder, static_cast<unsigned char>(byte));
      if (character >= 0) expected += static_cast<char32_t>(character);
    }
    EXPECT_TRUE(read[index] == expected) << "text " << index;
  }
}

// A sheet as large as a stats sheet is unpacked and parsed at once, in
// pieces: what it gives is what a small one gives, each row once, and a
// part that proves damaged only once it is all unpacked gives no row.
TEST(Workbook, ALargeSheetGivesItsRowsOnceOrNoneWhenDamaged) {
  std::string rows;
  for (int row = 1; row <= 6000; ++row) {
    const std::string number = std::to_string(row);
    rows += "<row r=\"" + number + "\"><c r=\"A" + number + "\" t=\"inlineStr\"><is><t>I " + number +
            "</t></is></c><c r=\"B" + number + "\"><v>" + std::to_string(row * 7) + "</v></c></row>";
  }
  const std::string sheet = sheetOf(rows);
  // The test means something only for a large sheet. At roughly 100 bytes a row, 6000 rows come to
  // about 600,000 bytes, well over this bound of 409,600; shortening the rows or cutting their
  // number could fall below it.
  ASSERT_GT(sheet.size(), 400u << 10);
  // A cell of a late row is refused, after the rows before it.
  std::string lateRefusal = sheet;
  // The closing quote is part of the search text, so only the cell of row 5990 matches. The 5989
  // rows before it are still given to the handler.
  const std::string lateCell = "<c r=\"A5990\"";
  lateRefusal.replace(lateRefusal.find(lateCell), lateCell.size(), "<c r=\"A-1\"");
  // A digit of the last value changed in a stored part: it parses as well
  // as the rest, but its CRC no longer matches.
  std::string damaged = workbookOf({sheet}, "", true);
  // Storing the part undeflated leaves its XML readable in the archive, where the last value can
  // be found and altered. That value is 6000 times 7, 42000, so its final 0 becomes 1: still a
  // valid number in well-formed XML, which leaves the CRC as the only sign of damage.
  const std::size_t lastValue = damaged.rfind("</v>") - 1;
  damaged[lastValue] = damaged[lastValue] == '1' ? '2' : '1';
  const struct {
    const char* name;
    std::string bytes;
    std::size_t rows;
    std::string message;
  } cases[] = {
      {"deflated", workbookOf({sheet}), 6000, ""},
      {"stored", workbookOf({sheet}, "", true), 6000, ""},
      {"refused late", workbookOf({lateRefusal}), 5989,
       "Error: the worksheet of book.xlsx has a cell named \"A-1\" in row 5990, which is no cell a sheet can have.\n"},
      {"damaged", damaged, 0, "Error: book.xlsx is damaged: its part xl/worksheets/sheet1.xml cannot be unpacked.\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    const ReadRows result = readAll(entry.bytes);
    EXPECT_EQ(result.read.ok() ? "" : result.read.message(), entry.message);
    // Stops the case at a wrong count. For the damaged part that count is 0: no row may reach the
    // handler before the CRC has been checked.
    ASSERT_EQ(result.rows.size(), entry.rows);
    for (std::size_t index = 0; index < result.rows.size(); ++index) {
      const std::string number = std::to_string(index + 1);
      // Index 0 is row 1 and must read "1: t:I 1 n:7". In the case refused late, this also checks
      // that the rows given before the refusal are right.
      ASSERT_EQ(result.rows[index], number + ": t:I " + number + " n:" + std::to_string((index + 1) * 7));
    }
  }
}

TEST(Workbook, NamesColumnsAsSpreadsheetsDo) {
  // Letters count from A with no zero digit, so 25 is the last single letter and 26 starts at AA.
  // For 72, the remainder by 26 is 20, which is U, and the quotient 2 less one is 1, which is B.
  // 16383 is the last column of a sheet with 16384 columns and the only three-letter case here.
  EXPECT_EQ(columnLetters(0), "A");
  EXPECT_EQ(columnLetters(14), "O");
  EXPECT_EQ(columnLetters(25), "Z");
  EXPECT_EQ(columnLetters(26), "AA");
  EXPECT_EQ(columnLetters(72), "BU");
  EXPECT_EQ(columnLetters(16383), "XFD");
}

}  // namespace
}  // namespace workbook
