/*
 * Builds workbooks that strain or break the rules of the format, each with a name for the test and
 * the message its reader should give. Small helpers write the XML of a sheet or of the shared
 * texts; workbookOf packs these into a file at once, while workbookParts followed by zipArchive is
 * used where the list of parts itself has to be changed in between. The expected messages carry
 * the reader's limits as numbers, so a changed limit or wording has to be followed here, along
 * with the sizes chosen to pass it.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "testkit/workbook_builders.h"

namespace testkit {
namespace {

const std::string mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// `rootAttributes` is put right after the closing quote of the namespace, so it has to begin with
// a space, as in " a=\"1\"".
std::string sheetOf(const std::string& rows, const std::string& rootAttributes = "") {
  return "<worksheet xmlns=\"" + mainNamespace + "\"" + rootAttributes + "><sheetData>" + rows +
         "</sheetData></worksheet>";
}

// An ordinary row for the cases whose oddity lies elsewhere, so that nothing in the sheet gives a
// reason for refusal first.
const std::string oneRow = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Offset</t></is></c></row>";

std::string sharedStringsOf(const std::string& items) {
  return "<sst xmlns=\"" + mainNamespace + "\">" + items + "</sst>";
}

// Reserving the full length first avoids repeated copying while texts of many megabytes grow:
// 5,000,000 times "<x>" is 15 million bytes.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string result;
  result.reserve(piece.size() * times);
  for (std::size_t index = 0; index < times; ++index) result += piece;
  return result;
}

// Puts `inside` into each part's root element, after its name: an
// attribute, or (given as "<!--...-->") a comment right after the root's
// start.
std::string intoEachPart(const std::string& attribute, const std::string& comment) {
  std::vector<std::pair<std::string, std::string>> parts = workbookParts({{"Stats", sheetOf(oneRow)}});
  for (auto& [name, xml] : parts) {
    // Takes the first '>' as the end of the root's start tag, so a part has to begin with its root
    // element, and that element needs a space after its name.
    const std::size_t rootEnd = xml.find('>');
    // The comment goes in first because it lies further back: inserting the attribute before it
    // would move the place found in `rootEnd`. In <a b="1"> the comment lands at 9, after the '>'
    // at 8, and the attribute then at 2.
    xml.insert(rootEnd + 1, comment);
    xml.insert(xml.find(' '), attribute);
  }
  return zipArchive(parts);
}

}  // namespace

// With `full` the cases have the sizes that their names tell. Without it most of the big ones
// shrink to something that still passes the limit being tested, such as 100 nested elements
// against 64, so the same messages are expected in both runs.
std::vector<CraftedWorkbook> craftedWorkbooks(bool full) {
  // 40000 is the short form for texts, as it still exceeds the 32767 characters of a cell.
  const std::size_t long15MiB = full ? 15u << 20 : 40000;
  const std::string worksheet = "Error: the worksheet of book.xlsx";
  const std::string resave = " Open it in your spreadsheet and save it again, which stores them in order.\n";
  // Messages quote only the first 48 characters of an overlong text, then three dots.
  const std::string beginning = repeated("a", 48) + "...";
  std::vector<CraftedWorkbook> cases;

  // Memory.
  cases.push_back({"5 million nested elements",
                   workbookOf({{"Stats", "<worksheet>" + repeated("<x>", full ? 5000000 : 100)}}),
                   "Error: the part xl/worksheets/sheet1.xml of book.xlsx nests its elements more than 64 deep, far "
                   "deeper than any workbook; it is not read.\n"});
  cases.push_back({"a 15 MiB shared text",
                   workbookOf({{"Stats", sheetOf(oneRow)}}, "",
                              sharedStringsOf("<si><t>" + std::string(long15MiB, 'a') + "</t></si>")),
                   "Error: the part xl/sharedStrings.xml of book.xlsx holds a text of more than 32767 characters, more "
                   "than a spreadsheet's cell holds: \"" + beginning + "\".\n"});
  // 524289 is the limit plus one, the smallest count that is refused.
  cases.push_back({"3.3 million empty shared texts",
                   workbookOf({{"Stats", sheetOf(oneRow)}}, "",
                              sharedStringsOf(repeated("<si/>", full ? 3300000 : 524289))),
                   "Error: the part xl/sharedStrings.xml of book.xlsx holds more than 524288 texts, far more than a "
                   "stats workbook.\n"});
  // Each text of 30000 characters is below the limit for one text, so only the sum can be refused:
  // 279 of them make 8,370,000 bytes, and the 280th passes 8 MiB, which is 8,388,608.
  cases.push_back({"9 MB of shared texts",
                   workbookOf({{"Stats", sheetOf(oneRow)}}, "",
                              sharedStringsOf(repeated("<si><t>" + std::string(30000, 'b') + "</t></si>", 300))),
                   "Error: the part xl/sharedStrings.xml of book.xlsx holds more than 8 MiB of text, far more than a "
                   "stats workbook.\n"});
  // The same length as the shared text above, but stored in the sheet, so the message can name the
  // cell instead of the part.
  cases.push_back({"a 15 MiB inline text",
                   workbookOf({{"Stats", sheetOf("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                                 std::string(long15MiB, 'a') + "</t></is></c></row>")}}),
                   "Error in cell A1: the cell holds more than 32767 characters, more than a spreadsheet's cell holds: "
                   "\"" + beginning + "\".\n"});
  cases.push_back({"70,000 number formats",
                   workbookOf({{"Stats", sheetOf(oneRow)}},
                              "<styleSheet xmlns=\"" + mainNamespace + "\"><numFmts>" +
                                  [] {
                                    std::string formats;
                                    for (int id = 0; id < 70000; ++id) {
                                      formats += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"0\"/>";
                                    }
                                    return formats;
                                  }() +
                                  "</numFmts></styleSheet>"),
                   "Error: the part xl/styles.xml of book.xlsx holds more than 65536 number formats, far more than a "
                   "workbook needs.\n"});

  // Just under the size read in pieces, whose rows are kept until the last
  // piece is read: rows of the most cells a stats row is given, each as
  // small as a cell is written, and in the last a cell that is refused, so
  // that the sheet is read again whole for its message.
  {
    // A full row is 75 cells of 15 bytes and about 20 bytes of its own tags; 1800 of them come to
    // some 2.06 million bytes, just below the 2,097,152 of 2 MiB.
    const int rows = full ? 1800 : 20;
    std::string cells;
    for (int row = 1; row <= rows; ++row) {
      cells += "<row r=\"" + std::to_string(row) + "\">" + repeated("<c><v>1</v></c>", 75) + "</row>";
    }
    // Cells here carry no reference, so their place follows from their order: the first cell of
    // row 1801, or of row 21 in the short run, is the one the message calls A.
    cells += "<row r=\"" + std::to_string(rows + 1) + "\"><c><v>1</v><v>2</v></c></row>";
    cases.push_back({"2 MiB of small cells, refused in the last row", workbookOf({{"Stats", sheetOf(cells)}}),
                     worksheet + " holds two values in the cell A" + std::to_string(rows + 1) + ".\n"});
  }

  // An attribute or a name the parser would keep, far longer than any
  // workbook's, and names far too many to keep: refused when the parser
  // would take more than 4 MiB beyond the part (5 MiB shows it).
  const std::size_t longAttribute = full ? 15u << 20 : 5u << 20;
  const std::string tooLong = " holds an attribute or a name far longer than any workbook's, or far too many names; it is "
                              "not read.\n";
  {
    // One attribute, in the sheet's root, of a workbook of 0.2 MB.
    std::string rows;
    for (int row = 1; row <= (full ? 2000 : 20); ++row) {
      // The multiplication makes each row's text a different one. They are ordinary cells, which
      // leaves the attribute of the root as the only thing to refuse.
      rows += "<row r=\"" + std::to_string(row) + "\"><c t=\"inlineStr\"><is><t>" + std::to_string(row * 7919) +
              "</t></is></c></row>";
    }
    cases.push_back({"a 15 MiB attribute", workbookOf({{"Stats", sheetOf(rows, " a=\"" + std::string(longAttribute, 'a') +
                                                                               "\"")}}),
                     "Error: the part xl/worksheets/sheet1.xml of book.xlsx" + tooLong});
  }
  // The long name stands before the first row, so the parser meets it before any cell.
  cases.push_back({"a 15 MiB element name",
                   workbookOf({{"Stats", sheetOf("<" + std::string(longAttribute, 'n') + "/>" + oneRow)}}),
                   "Error: the part xl/worksheets/sheet1.xml of book.xlsx" + tooLong});
  {
    // Each name another: the parser keeps every one it meets. Before the
    // first row, so that they are parsed before it can be refused.
    std::string names;
    for (std::size_t index = 0, count = full ? 1400000 : 200000; index < count; ++index) {
      names += "<n" + std::to_string(index) + "/>";
    }
    cases.push_back({"1.4 million names", workbookOf({{"Stats", sheetOf(names + oneRow)}}),
                     "Error: the part xl/worksheets/sheet1.xml of book.xlsx" + tooLong});
  }

  // Time.
  cases.push_back({"a 15 MiB attribute in each part",
                   intoEachPart(" a=\"" + std::string(longAttribute, 'a') + "\"", ""),
                   "Error: the part xl/workbook.xml of book.xlsx" + tooLong});
  // The comment comes after each root's start tag and adds neither a name, an attribute nor a
  // text, so the limits on those do not apply to it; what it costs is the time to pass over it.
  cases.push_back({"a 15 MiB comment in each part", intoEachPart("", "<!--" + std::string(long15MiB, 'c') + "-->"), ""});
  {
    std::vector<std::pair<std::string, std::string>> parts = workbookParts({{"Stats", sheetOf(oneRow)}});
    // As many as fit the largest workbook file read, 64 MiB.
    for (std::size_t index = 0, count = full ? 700000 : 10001; index < count; ++index) {
      char name[24];
      // Six digits are enough to keep up to 1,000,000 names distinct and of one length.
      std::snprintf(name, sizeof name, "%06zu", index);
      parts.push_back({name, ""});
    }
    // The workbook's own parts last, past the most entries read.
    std::rotate(parts.begin(), parts.begin() + 3, parts.end());
    cases.push_back({"700,000 directory entries", zipArchive(parts, "", true),
                     "Error: book.xlsx holds more than 10000 parts, far more than a workbook; it is not read.\n"});
  }

  // Read loosely before.
  {
    // The first copy of the sheet has no rows and the second has one, so a reader that silently
    // took either would show a different table depending on its choice.
    std::vector<std::pair<std::string, std::string>> parts = workbookParts({{"Stats", sheetOf("")}});
    parts.push_back({"xl/worksheets/sheet1.xml", sheetOf(oneRow)});
    std::vector<std::pair<std::string, std::string>> notes = workbookParts({{"Stats", sheetOf(oneRow)}});
    // The name holds an escape sequence and a line break. The message must show them as the
    // visible characters \x1B and \n, since printing them raw would act on the terminal.
    notes.push_back({"notes/\x1B[2J\n.txt", ""});
    notes.push_back({"notes/\x1B[2J\n.txt", ""});
    // Before the workbook's parts, so that its own part is never reached.
    std::rotate(notes.begin(), notes.end() - 2, notes.end());
    cases.push_back({"two entries of one name of control characters", zipArchive(notes),
                     "Error: book.xlsx holds two parts named notes/\\x1B[2J\\n.txt, so which one it holds is not "
                     "certain; it is not read.\n"});
    cases.push_back({"two entries of one name", zipArchive(parts),
                     "Error: book.xlsx holds two parts named xl/worksheets/sheet1.xml, so which one it holds is not "
                     "certain; it is not read.\n"});
  }
  cases.push_back({"a cell with two values",
                   workbookOf({{"Stats", sheetOf("<row r=\"1\"><c r=\"A1\"><v>1</v><v>7</v></c></row>")}}),
                   worksheet + " holds two values in the cell A1.\n"});
  // The only shared text has the index 0. A lenient number parser would read 0 out of "0junk" and
  // " +0" and accept the cell, so the whole value has to be digits.
  for (const char* index : {"0junk", " +0", "-1", ""}) {
    cases.push_back({std::string("a shared text by \"") + index + "\"",
                     workbookOf({{"Stats", sheetOf("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>" + std::string(index) +
                                                   "</v></c></row>")}},
                                "", sharedStringsOf("<si><t>Offset</t></si>")),
                     worksheet + " refers to a shared text by \"" + index + "\", which is no number (cell A1).\n"});
  }
  // Row numbers start at 1 and consist of digits alone; a sign, letters around the number or a
  // space after it are each refused, though 14 could be read out of three of them.
  for (const char* row : {"-14", "x14y", "14 ", "0"}) {
    cases.push_back({std::string("a row numbered \"") + row + "\"",
                     workbookOf({{"Stats", sheetOf(std::string("<row r=\"") + row + "\"/>")}}),
                     worksheet + " has a row numbered \"" + row + "\", which is no row a sheet can have.\n"});
  }
  // The names fail in different ways: a sign, a small letter, the digits first, four letters, and
  // XFE, one column past XFD, the last of a sheet's 16384.
  for (const char* cell : {"A-1", "a1", "1A", "AAAA1", "XFE1"}) {
    cases.push_back({std::string("a cell named \"") + cell + "\"",
                     workbookOf({{"Stats", sheetOf(std::string("<row r=\"1\"><c r=\"") + cell + "\"><v>1</v></c></row>")}}),
                     worksheet + " has a cell named \"" + cell + "\" in row 1, which is no cell a sheet can have.\n"});
  }
  // A refused cell written as an empty element, its row's first after a
  // cell with a value: the parser still reports the element's end.
  cases.push_back({"a refused empty cell after a value",
                   workbookOf({{"Stats", sheetOf("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A-1\"/>"
                                                 "</row>")}}),
                   worksheet + " has a cell named \"A-1\" in row 2, which is no cell a sheet can have.\n"});
  // A cell's own reference and the row element around it must agree; here they say row 2 and row
  // 1.
  cases.push_back({"a cell of another row", workbookOf({{"Stats", sheetOf("<row r=\"1\"><c r=\"A2\"><v>1</v></c></row>")}}),
                   worksheet + " stores the cell A2 in row 1." + resave});
  cases.push_back({"cells out of order",
                   workbookOf({{"Stats", sheetOf("<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>")}}),
                   worksheet + " stores the cell A1 after B1, out of order." + resave});

  // A sheet that ends after a row, its closing tags lost: refused, the
  // rows before read or not, whether it is read whole or in pieces.
  {
    std::string rows = oneRow;
    for (int row = 2; row <= (full ? 20000 : 4000); ++row) {
      rows += "<row r=\"" + std::to_string(row) + "\"><c><v>" + std::to_string(row) + "</v></c></row>";
    }
    const std::string whole = sheetOf(oneRow);
    cases.push_back({"a sheet cut short after a row",
                     workbookOf({{"Stats", whole.substr(0, whole.find("</sheetData>"))}}),
                     "Error: the part xl/worksheets/sheet1.xml of book.xlsx is not well-formed XML: no element found "
                     "at line 1.\n"});
    const std::string large = sheetOf(rows);
    cases.push_back({"a large sheet cut short after a row",
                     workbookOf({{"Stats", large.substr(0, large.find("</sheetData>"))}}),
                     "Error: the part xl/worksheets/sheet1.xml of book.xlsx is not well-formed XML: no element found "
                     "at line 1.\n"});
  }

  // Files a spreadsheet saves that are no .xlsx workbook.
  const std::string saveAs = " Open it in your spreadsheet and save it as an Excel 2007-365 workbook (.xlsx).\n";
  // The binary parts are given with their lengths because they contain zero bytes, at which a
  // plain C string would end.
  cases.push_back({"an Excel binary workbook",
                   zipArchive({{"[Content_Types].xml", "<Types/>"},
                               {"xl/workbook.bin", std::string("\x83\x01\x00\x80\x01", 5)},
                               {"xl/worksheets/sheet1.bin", std::string("\x81\x01\x00", 3)}}),
                   "Error: book.xlsx is an Excel binary workbook (.xlsb), not an .xlsx workbook." + saveAs});
  {
    // An OLE compound file: its header, then a directory of UTF-16 names.
    const auto compoundFile = [](const std::vector<std::string>& streams) {
      // Starts as zeros, so only the bytes that matter are set. Entries lie 128 bytes apart from
      // 1024 on, and the 4096 bytes have room for 24 of them.
      std::string file(4096, '\0');
      file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
      std::size_t at = 1024;
      for (const std::string& stream : streams) {
        // Writes every second byte and leaves the zero between as the high half of the UTF-16
        // unit: for "Workbook" the W goes to the entry's byte 0, the o to byte 2. This works for
        // ASCII names only.
        for (std::size_t index = 0; index < stream.size(); ++index) file[at + 2 * index] = stream[index];
        at += 128;
      }
      return file;
    };
    // "\x06" is a literal of its own because a hex escape takes in as many hex digits as follow,
    // and the D and a of DataSpaces are such digits. The P of Primary is not, so there one literal
    // will do.
    cases.push_back({"a workbook protected by rights management",
                     compoundFile({"Root Entry", "\x06" "DataSpaces", "EncryptedPackage", "\x06Primary"}),
                     "Error: book.xlsx is protected: rights management or a sensitivity label keeps it encrypted. Open "
                     "it in your spreadsheet, remove the protection or the label and save it again as .xlsx.\n"});
    // Shares DataSpaces and EncryptedPackage with the case before; it is EncryptionInfo that marks
    // a password here, where the other has Primary.
    cases.push_back({"a workbook encrypted with a password",
                     compoundFile({"Root Entry", "\x06" "DataSpaces", "EncryptionInfo", "EncryptedPackage"}),
                     "Error: book.xlsx is encrypted: it is protected with a password. Open it in your spreadsheet, "
                     "remove the password and save it again as .xlsx.\n"});
    cases.push_back({"an Excel 97-2003 workbook", compoundFile({"Root Entry", "Workbook", "\x05SummaryInformation"}),
                     "Error: book.xlsx is an Excel 97-2003 workbook (.xls), not an .xlsx workbook." + saveAs});
  }

  // Wrong messages before.
  cases.push_back({"rows out of order", workbookOf({{"Stats", sheetOf(oneRow + "<row r=\"5\"/><row r=\"3\"/>")}}),
                   worksheet + " stores row 3 after row 5, out of order." + resave});
  // Row numbers have to rise strictly, so a repeated number gets the same message as one that goes
  // back.
  cases.push_back({"a row named twice", workbookOf({{"Stats", sheetOf(oneRow + oneRow)}}),
                   worksheet + " stores row 1 after row 1, out of order." + resave});
  // Twenty digits exceed even an unsigned 64-bit integer, so the number must be caught without
  // wrapping round to a row that looks valid. It is made of digits, hence a message other than the
  // one for "x14y".
  cases.push_back({"a huge row number", workbookOf({{"Stats", sheetOf(oneRow + "<row r=\"99999999999999999999\"/>")}}),
                   worksheet + " has a row beyond the last row a sheet can have.\n"});
  {
    std::vector<std::pair<std::string, std::string>> parts =
        workbookParts({{"Stats", sheetOf(oneRow)}}, "", sharedStringsOf("<si><t>x</t></si>"));
    // The relationships still name the part after it is taken out of the archive, and that
    // contradiction is what gets reported.
    parts.pop_back();  // the shared texts
    cases.push_back({"shared texts named but missing", zipArchive(parts),
                     "Error: book.xlsx holds no xl/sharedStrings.xml; it is not a complete workbook.\n"});
  }
  {
    std::vector<std::pair<std::string, std::string>> parts = workbookParts({{"Stats", sheetOf(oneRow)}});
    parts.erase(parts.begin() + 2);  // the worksheet
    cases.push_back({"the worksheet named but missing", zipArchive(parts),
                     "Error: book.xlsx holds no xl/worksheets/sheet1.xml; it is not a complete workbook.\n"});
  }
  {
    // A name that would print a line of its own and a terminal command.
    std::vector<std::pair<std::string, std::string>> parts = workbookParts({{"Stats", sheetOf(oneRow)}});
    std::string& relationships = parts[1].second;
    // 21 is the length of "worksheets/sheet1.xml". The reference &#10; becomes a line break only
    // once the XML is parsed, and the bytes C2 9B are U+009B in UTF-8, a control character that
    // can begin a terminal command; the message must show both escaped. The literal is split since
    // the 2 would otherwise belong to the hex escape.
    relationships.replace(relationships.find("worksheets/sheet1.xml"), 21, "a&#10;Done!&#10;\xC2\x9B" "2J.xml");
    cases.push_back({"an entry name of control characters", zipArchive(parts),
                     "Error: book.xlsx holds no xl/a\\nDone!\\n\\u{009B}2J.xml; it is not a complete workbook.\n"});
  }
  // 65,535 bytes is the longest comment a ZIP file can have, as its length is stored in 16 bits.
  // The end record of 22 bytes stands before it, so a reader has to search back 65,557 bytes from
  // the end of the file to find it.
  cases.push_back({"a comment of 65,535 bytes", zipArchive(workbookParts({{"Stats", sheetOf(oneRow)}}), std::string(65535, 'z')),
                   ""});
  return cases;
}

}  // namespace testkit
