// Reading a workbook's sheet: its parts found through the workbook and its
// relationships, its shared strings, the sheet to read, and its cells a
// row at a time.
#include "statsfile/workbook/workbook.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/console.h"
#include "statsfile/workbook/sheet_cells.h"
#include "statsfile/workbook/sheet_pieces.h"
#include "statsfile/workbook/xml_parts.h"
#include "statsfile/workbook/zip_archive.h"

namespace workbook {
namespace {

// Bounds on what a workbook may hold, far above what a stats workbook
// does, so that no file can take much more time or memory than its size:
// the shared texts and number formats of a workbook.
constexpr std::size_t mostSharedStrings = 1u << 19;
constexpr std::size_t mostSharedText = 8u << 20;
constexpr std::size_t mostNumberFormats = 1u << 16;

// A relationship's target, relative to the folder of the part that names
// it (xl/), or absolute from the archive's root.
std::string resolveTarget(const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string path = "xl/" + target;
  // "xl/../x" is "x".
  for (std::size_t up = path.find("/../"); up != std::string::npos; up = path.find("/../")) {
    const std::size_t parent = path.rfind('/', up == 0 ? 0 : up - 1);
    path.erase(parent == std::string::npos ? 0 : parent + 1, up + 4 - (parent == std::string::npos ? 0 : parent + 1));
  }
  return path;
}

// The sheets a workbook lists, as far as the reader looks at them: the
// first ones for the sheet whose row 1 a caller wants, each in the first
// bytes of its part. A stats sheet's row 1 is its first few KiB.
constexpr std::size_t mostSheetsLookedAt = 64;
constexpr std::size_t firstRowBytes = 256u << 10;

struct SheetPart {
  std::string name;
  std::string id;     // its relationship's
  std::string entry;  // its part, once the relationships give it
};

struct WorkbookParts {
  std::vector<SheetPart> sheets;  // the first mostSheetsLookedAt, in the workbook's order
  SheetPart preferred;            // the sheet named preferredSheet; its id is empty when there is none
  int sheetCount = 0;
  std::string sharedStrings;  // empty when there are none
  std::string styles;         // likewise
};

// The workbook's sheets and the parts they and its texts and styles are in.
std::string findParts(Archive& archive, const std::string& name, WorkbookParts& parts) {
  XmlPart workbook;
  workbook.start = [&](std::string_view element, const XML_Char** attributes) {
    if (element != "sheet") return;
    const XML_Char* id = attribute(attributes, "id");
    const XML_Char* sheetName = attribute(attributes, "name");
    if (id == nullptr) return;
    ++parts.sheetCount;
    SheetPart sheet{sheetName != nullptr ? sheetName : "", id, ""};
    if (parts.preferred.id.empty() && sheet.name == preferredSheet) parts.preferred = sheet;
    if (parts.sheets.size() < mostSheetsLookedAt) parts.sheets.push_back(std::move(sheet));
  };
  if (std::string refusal = parseEntry(archive, "xl/workbook.xml", name, workbook); !refusal.empty()) return refusal;
  if (parts.sheets.empty()) return "Error: " + name + " holds no worksheet.\n";

  XmlPart relationships;
  relationships.start = [&](std::string_view element, const XML_Char** attributes) {
    if (element != "Relationship") return;
    const XML_Char* id = attribute(attributes, "Id");
    const XML_Char* type = attribute(attributes, "Type");
    const XML_Char* target = attribute(attributes, "Target");
    if (target == nullptr) return;
    if (id != nullptr) {
      const auto give = [&](SheetPart& sheet) {
        if (sheet.id == id) sheet.entry = resolveTarget(target);
      };
      give(parts.preferred);
      for (SheetPart& sheet : parts.sheets) give(sheet);
    }
    const std::string_view kind = type == nullptr ? "" : type;
    if (kind.size() >= 14 && kind.substr(kind.size() - 14) == "/sharedStrings") parts.sharedStrings = resolveTarget(target);
    if (kind.size() >= 7 && kind.substr(kind.size() - 7) == "/styles") parts.styles = resolveTarget(target);
  };
  return parseEntry(archive, "xl/_rels/workbook.xml.rels", name, relationships);
}

// Whether row 1 of the sheet `entry`, found in its first bytes, is the row
// `wanted` takes. A sheet that cannot be read so far is not.
bool firstRowIsWanted(Archive& archive, const std::string& entry, const SheetSource& source,
                      const FirstRowTest& wanted) {
  SheetScan scan(source);
  bool found = false;
  const RowHandler firstRow = [&](long row, const std::vector<SheetCell>& cells) {
    found = row == 1 && wanted(cells);
    return platform::Status::failure("");  // the first row is all that is looked at
  };
  scan.handler = &firstRow;
  XmlPart part;
  scanSheet(scan, part);
  parseEntryBeginning(archive, entry, firstRowBytes, part);
  return found;
}

// The sheet to read: the preferred one; else the one whose row 1 is
// wanted, among those looked at; else the first.
const SheetPart& chooseSheet(Archive& archive, const WorkbookParts& parts, const SheetSource& source,
                             const FirstRowTest& wanted, SheetChoice& choice) {
  choice.sheets = parts.sheetCount;
  if (!parts.preferred.id.empty()) {
    choice.reason = SheetChoice::Reason::preferred;
    choice.name = parts.preferred.name;
    return parts.preferred;
  }
  const SheetPart* found = nullptr;
  if (wanted && parts.sheets.size() > 1) {
    for (const SheetPart& sheet : parts.sheets) {
      if (sheet.entry.empty() || !firstRowIsWanted(archive, sheet.entry, source, wanted)) continue;
      if (found != nullptr) {
        found = nullptr;  // not one sheet but two
        break;
      }
      found = &sheet;
    }
  }
  choice.reason = found != nullptr ? SheetChoice::Reason::firstRow : SheetChoice::Reason::first;
  const SheetPart& chosen = found != nullptr ? *found : parts.sheets[0];
  choice.name = chosen.name;
  return chosen;
}

// Runs of rich text are joined; phonetic runs (rPh) are not part of the
// text.
std::string readSharedStrings(Archive& archive, const std::string& entry, const std::string& name,
                              SharedStrings& strings) {
  bool inText = false;
  int phonetic = 0;
  std::size_t characters = 0;
  XmlPart part;
  const auto stop = [&](const std::string& refusal) {
    stopPart(part, partError(entry, name) + " holds " + refusal + "\n");
  };
  part.start = [&](std::string_view element, const XML_Char**) {
    if (element == "si") {
      if (strings.count() == mostSharedStrings) {
        return stop("more than " + std::to_string(mostSharedStrings) + " texts, far more than a stats workbook.");
      }
      strings.starts.push_back(static_cast<std::uint32_t>(strings.pool.size()));
      characters = 0;
    }
    if (element == "rPh") ++phonetic;
    if (element == "t") inText = phonetic == 0 && strings.count() > 0;
  };
  part.end = [&](std::string_view element) {
    if (element == "rPh") --phonetic;
    if (element == "t") inText = false;
  };
  part.text = [&](const XML_Char* text, int length) {
    if (!inText) return;
    std::string& pool = strings.pool;
    if (!appendBounded(pool, characters, text, length)) {
      const std::string_view started = strings.at(strings.count() - 1);
      return stop("a text of more than " + std::to_string(longestCellText) +
                  " characters, more than a spreadsheet's cell holds: \"" + beginningOf(started) + "\".");
    }
    if (pool.size() > mostSharedText) {
      return stop("more than " + std::to_string(mostSharedText >> 20) + " MiB of text, far more than a stats workbook.");
    }
  };
  return parseEntry(archive, entry, name, part);
}

// How a number format shows a number. The built-in formats by their id;
// a format code by what it holds outside quoted text, escapes and
// brackets: a percent sign, or a date or time part (y, m, d, h, s).
SheetCell::Shown shownByFormat(int id, const std::string& code) {
  if (id == 9 || id == 10) return SheetCell::Shown::percentage;
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58)) {
    return SheetCell::Shown::dateOrTime;
  }
  bool quoted = false;
  for (std::size_t index = 0; index < code.size(); ++index) {
    const char character = code[index];
    if (character == '"') quoted = !quoted;
    if (quoted || character == '"') continue;
    if (character == '\\' || character == '_' || character == '*') {
      ++index;  // the next character is shown as it is, or is padding
      continue;
    }
    if (character == '[') {
      // [h], [mm] and [ss] are elapsed times; [Red] and [$-409] are not.
      const std::size_t close = code.find(']', index);
      const std::string inside = code.substr(index + 1, close == std::string::npos ? 0 : close - index - 1);
      if (!inside.empty() && std::string("hHmMsS").find(inside[0]) != std::string::npos &&
          inside.find_first_not_of(inside[0]) == std::string::npos) {
        return SheetCell::Shown::dateOrTime;
      }
      index = close == std::string::npos ? code.size() : close;
      continue;
    }
    if (character == '%') return SheetCell::Shown::percentage;
    if (std::string("yYmMdDhHsS").find(character) != std::string::npos) return SheetCell::Shown::dateOrTime;
  }
  return SheetCell::Shown::asItIs;
}

// How each cell format (the cells' s attribute indexes them) shows a
// number.
std::string readStyles(Archive& archive, const std::string& entry, const std::string& name,
                       std::vector<SheetCell::Shown>& formats) {
  std::map<int, SheetCell::Shown> codes;  // by the format's id
  bool inCellFormats = false;
  XmlPart part;
  part.start = [&](std::string_view element, const XML_Char** attributes) {
    if (element == "numFmt") {
      const XML_Char* id = attribute(attributes, "numFmtId");
      const XML_Char* code = attribute(attributes, "formatCode");
      if (id == nullptr || code == nullptr) return;
      if (codes.size() == mostNumberFormats) {
        return stopPart(part, partError(entry, name) + " holds more than " + std::to_string(mostNumberFormats) +
                                  " number formats, far more than a workbook needs.\n");
      }
      const int number = std::atoi(id);
      codes[number] = shownByFormat(number, code);
    } else if (element == "cellXfs") {
      inCellFormats = true;
    } else if (element == "xf" && inCellFormats) {
      const XML_Char* id = attribute(attributes, "numFmtId");
      const int number = id != nullptr ? std::atoi(id) : 0;
      const auto code = codes.find(number);
      formats.push_back(code != codes.end() ? code->second : shownByFormat(number, ""));
    }
  };
  part.end = [&](std::string_view element) {
    if (element == "cellXfs") inCellFormats = false;
  };
  return parseEntry(archive, entry, name, part);
}

}  // namespace

namespace {

// Whether the bytes are a Gnumeric workbook: its XML, or the XML gzipped
// as Gnumeric saves it, with the Workbook element near the start.
bool isGnumericWorkbook(std::string_view bytes) {
  const auto holdsWorkbook = [](std::string_view xml) {
    return xml.substr(0, 5) == "<?xml" &&
           (xml.find("<gnm:Workbook") != std::string_view::npos || xml.find("<gmr:Workbook") != std::string_view::npos);
  };
  if (bytes.substr(0, 3) != std::string_view("\x1F\x8B\x08", 3)) return holdsWorkbook(bytes.substr(0, 4096));
  char start[4096];
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1 << 16));
  stream.next_out = reinterpret_cast<Bytef*>(start);
  stream.avail_out = sizeof start;
  inflate(&stream, Z_SYNC_FLUSH);
  const std::size_t length = sizeof start - stream.avail_out;
  inflateEnd(&stream);
  return holdsWorkbook(std::string_view(start, length));
}

// What a file that starts as a zip archive holds, once opened as one.
FileKind kindOfArchive(Archive& archive) {
  if (archive.zip == nullptr) return FileKind::cutZip;
  // A directory read only in part is the workbook reader's to refuse.
  if (archive.directory != DirectoryStatus::ok || hasEntry(archive, "xl/workbook.xml")) return FileKind::xlsx;
  // Excel's binary workbook keeps the same parts as binary records.
  if (hasEntry(archive, "xl/workbook.bin")) return FileKind::xlsb;
  std::string mimetype;
  readEntry(archive, "mimetype", [&](const char* chunk, std::size_t count, bool) {
    mimetype.append(chunk, count);
    return mimetype.size() < 256;
  });
  if (mimetype.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0 || hasEntry(archive, "content.xml")) {
    return FileKind::ods;
  }
  return FileKind::otherZip;
}

}  // namespace

bool startsLikeSpreadsheet(std::string_view firstBytes) {
  return firstBytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
         firstBytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) ||
         isGnumericWorkbook(firstBytes);
}

FileKind identifyFile(std::string_view bytes) {
  if (bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
    // A workbook protected with a password is such a file too, holding
    // its encrypted package behind the stream "EncryptionInfo"; one
    // protected by rights management or a sensitivity label holds its
    // package ("EncryptedPackage") and the storage that says how it is
    // protected ("\x06DataSpaces") without that stream. The streams'
    // names are UTF-16 in the file's directory.
    const std::string_view encryptionInfo("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28);
    const std::string_view encryptedPackage("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    const std::string_view dataSpaces("\x06\0D\0a\0t\0a\0S\0p\0a\0c\0e\0s\0", 22);
    if (bytes.find(encryptionInfo) != std::string_view::npos) return FileKind::encrypted;
    if (bytes.find(encryptedPackage) != std::string_view::npos || bytes.find(dataSpaces) != std::string_view::npos) {
      return FileKind::rightsProtected;
    }
    return FileKind::xls;
  }
  if (isGnumericWorkbook(bytes)) return FileKind::gnumeric;
  if (bytes.substr(0, 4) != std::string_view("PK\x03\x04", 4)) return FileKind::other;
  Archive archive(bytes);
  return kindOfArchive(archive);
}

std::string refusalOf(FileKind kind, const std::string& name) {
  const std::string saveAs = " Open it in your spreadsheet and save it as an Excel 2007-365 workbook (.xlsx).\n";
  switch (kind) {
    case FileKind::other:
      return "Error: " + name + " is not a workbook (.xlsx): it is not a zip archive." + saveAs;
    case FileKind::cutZip:
      return "Error: " + name + " is cut short or damaged: it is not a complete zip archive.\n";
    case FileKind::otherZip:
      return "Error: " + name + " is a zip archive but no workbook: it holds no worksheet.\n";
    case FileKind::ods:
      return "Error: " + name + " is an OpenDocument spreadsheet (.ods), not an .xlsx workbook." + saveAs;
    case FileKind::xls:
      return "Error: " + name + " is an Excel 97-2003 workbook (.xls), not an .xlsx workbook." + saveAs;
    case FileKind::xlsb:
      return "Error: " + name + " is an Excel binary workbook (.xlsb), not an .xlsx workbook." + saveAs;
    case FileKind::rightsProtected:
      return "Error: " + name +
             " is protected: rights management or a sensitivity label keeps it encrypted. Open it in your "
             "spreadsheet, remove the protection or the label and save it again as .xlsx.\n";
    case FileKind::gnumeric:
      return "Error: " + name + " is a Gnumeric workbook (.gnumeric), not an .xlsx workbook." + saveAs;
    case FileKind::encrypted:
      return "Error: " + name +
             " is encrypted: it is protected with a password. Open it in your spreadsheet, remove the password and "
             "save it again as .xlsx.\n";
    case FileKind::xlsx:
      break;
  }
  return "";
}

std::string columnLetters(int column) {
  std::string letters;
  for (int rest = column + 1; rest > 0; rest = (rest - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (rest - 1) % 26));
  }
  return letters;
}

platform::Status readWorkbook(std::string_view bytes, const std::string& name, const RowHandler& handler, SheetChoice* choice,
                    int keptColumns, const FirstRowTest& wanted) {
  // A zip archive is opened once, both to tell what it holds and to read it.
  if (bytes.substr(0, 4) != std::string_view("PK\x03\x04", 4)) {
    return platform::Status::failure(refusalOf(identifyFile(bytes), name));
  }
  Archive archive(bytes);
  if (const FileKind kind = kindOfArchive(archive); kind != FileKind::xlsx) {
    return platform::Status::failure(refusalOf(kind, name));
  }
  if (archive.directory == DirectoryStatus::tooManyEntries) {
    return platform::failure("Error: %s holds more than %d parts, far more than a workbook; it is not read.\n", name.c_str(),
                   static_cast<int>(mostWorkbookEntries));
  }
  if (archive.directory == DirectoryStatus::duplicateEntry) {
    // Spreadsheets differ on which of the two they read.
    return platform::failure("Error: %s holds two parts named %s, so which one it holds is not certain; it is not read.\n",
                   name.c_str(), platform::shownPath(archive.duplicateName).c_str());
  }
  WorkbookParts parts;
  if (std::string refusal = findParts(archive, name, parts); !refusal.empty()) return platform::Status::failure(refusal);
  // A part the workbook names must be there.
  SharedStrings shared;
  if (!parts.sharedStrings.empty()) {
    if (std::string refusal = readSharedStrings(archive, parts.sharedStrings, name, shared); !refusal.empty()) {
      return platform::Status::failure(refusal);
    }
  }
  std::vector<SheetCell::Shown> formats;
  if (!parts.styles.empty()) {
    if (std::string refusal = readStyles(archive, parts.styles, name, formats); !refusal.empty()) {
      return platform::Status::failure(refusal);
    }
  }
  const SheetSource source{shared, formats, keptColumns, name};
  SheetChoice chosen;
  const SheetPart& sheet = chooseSheet(archive, parts, source, wanted, chosen);
  if (sheet.entry.empty()) return platform::Status::failure("Error: " + name + " holds no worksheet.\n");
  if (choice != nullptr) *choice = chosen;

  return readSheet(archive, sheet.entry, source, handler);
}

}  // namespace workbook
