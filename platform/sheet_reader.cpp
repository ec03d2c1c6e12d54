// Reading a workbook's first sheet: its parts found through the workbook
// and its relationships, its shared strings, and its cells a row at a time.
#include "platform/workbook.h"

#include <array>
#include <cstdlib>
#include <map>

#include "platform/charset.h"
#include "platform/console.h"
#include "platform/workbook_escape.h"
#include "platform/xml_parts.h"
#include "platform/zip_archive.h"

namespace platform {
namespace {

// Bounds on what a workbook may hold, far above what a stats workbook
// does, so that no file can take much more time or memory than its size:
// the longest text a spreadsheet's cell holds, and the shared texts and
// number formats of a workbook.
constexpr std::size_t longestCellText = 32767;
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

struct WorkbookParts {
  std::string firstSheet;     // the entry of the worksheet read
  std::string sharedStrings;  // empty when there are none
  std::string styles;         // likewise
  SheetChoice choice;
};

// The sheet named `preferredSheet` wherever it stands, else the first.
std::string findParts(Archive& archive, const std::string& name, WorkbookParts& parts) {
  std::string firstSheetId;
  bool preferredFound = false;
  XmlPart workbook;
  workbook.start = [&](std::string_view element, const XML_Char** attributes) {
    if (element != "sheet" || preferredFound) return;
    const XML_Char* id = attribute(attributes, "id");
    const XML_Char* sheetName = attribute(attributes, "name");
    if (id == nullptr) return;
    const bool preferred = sheetName != nullptr && std::string_view(sheetName) == preferredSheet;
    if (!firstSheetId.empty() && !preferred) return;
    firstSheetId = id;
    parts.choice.name = sheetName != nullptr ? sheetName : "";
    preferredFound = preferred;
  };
  if (std::string refusal = parseEntry(archive, "xl/workbook.xml", name, workbook); !refusal.empty()) return refusal;
  if (firstSheetId.empty()) return "Error: " + name + " holds no worksheet.\n";
  parts.choice.preferred = preferredFound;

  XmlPart relationships;
  relationships.start = [&](std::string_view element, const XML_Char** attributes) {
    if (element != "Relationship") return;
    const XML_Char* id = attribute(attributes, "Id");
    const XML_Char* type = attribute(attributes, "Type");
    const XML_Char* target = attribute(attributes, "Target");
    if (target == nullptr) return;
    if (id != nullptr && firstSheetId == id) parts.firstSheet = resolveTarget(target);
    const std::string_view kind = type == nullptr ? "" : type;
    if (kind.size() >= 14 && kind.substr(kind.size() - 14) == "/sharedStrings") parts.sharedStrings = resolveTarget(target);
    if (kind.size() >= 7 && kind.substr(kind.size() - 7) == "/styles") parts.styles = resolveTarget(target);
  };
  if (std::string refusal = parseEntry(archive, "xl/_rels/workbook.xml.rels", name, relationships); !refusal.empty()) {
    return refusal;
  }
  if (parts.firstSheet.empty()) return "Error: " + name + " holds no worksheet.\n";
  return "";
}

// The text with its _xHHHH_ escapes decoded.
std::u32string decodeEscapes(const std::u32string& text) {
  if (text.find(U"_x") == std::u32string::npos) return text;
  std::u32string result;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (escapeAt(text, index)) {
      char32_t code = 0;
      for (std::size_t digit = index + 2; digit < index + 6; ++digit) {
        const char32_t character = text[digit];
        code = code * 16 + (character <= '9' ? character - '0' : (character | 0x20) - 'a' + 10);
      }
      result += code;
      index += 6;
    } else {
      result += text[index];
    }
  }
  return result;
}

std::u32string fromUtf8(std::string_view text) {
  std::u32string result;
  result.reserve(text.size());
  Utf8Decoder decoder;
  for (const char byte : text) {
    const int character = feedUtf8(decoder, static_cast<unsigned char>(byte));
    if (character >= 0) result += static_cast<char32_t>(character);
  }
  return result;
}

// Decimal digits only: their value, no more than `ceiling`, or -1 for an
// empty text or anything but digits.
long digitsValue(std::string_view digits, long ceiling) {
  if (digits.empty()) return -1;
  long number = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return -1;
    number = std::min(number * 10 + (digit - '0'), ceiling);
  }
  return number;
}

// At most nine digits, as a workbook writes an index: their value, or -1.
long plainIndex(std::string_view text) {
  return text.size() <= 9 ? digitsValue(text, 999999999) : -1;
}

// The first characters of a long text, as a message shows them.
std::string beginningOf(std::string_view text) {
  std::size_t end = std::min<std::size_t>(text.size(), 48);
  while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return shownPath(std::string(text.substr(0, end))) + "...";
}

// Appends a piece of a text being collected; false once the text holds
// more than longestCellText characters.
bool appendBounded(std::string& text, std::size_t& characters, const XML_Char* piece, int length) {
  for (int index = 0; index < length; ++index) {
    if ((static_cast<unsigned char>(piece[index]) & 0xC0) != 0x80) ++characters;
  }
  if (characters > longestCellText) {
    // Enough of its beginning for the message.
    if (text.size() < 64) text.append(piece, std::min<std::size_t>(static_cast<std::size_t>(length), 64 - text.size()));
    return false;
  }
  text.append(piece, static_cast<std::size_t>(length));
  return true;
}

// The strings a sheet's cells refer to by number, kept as UTF-8 one after
// another and decoded when a cell uses one.
struct SharedStrings {
  std::string pool;
  std::vector<std::uint32_t> starts;  // where each begins in the pool; the next's start is its end
  std::size_t count() const { return starts.size(); }
  std::string_view at(std::size_t index) const {
    const std::size_t end = index + 1 < starts.size() ? starts[index + 1] : pool.size();
    return std::string_view(pool).substr(starts[index], end - starts[index]);
  }
};

// Shared texts decoded, the short ones kept: most cells of a stats sheet
// use a few of them ("n/a" above all). A small table keyed by the text's
// index keeps memory fixed whatever the workbook holds.
class DecodedTexts {
 public:
  explicit DecodedTexts(const SharedStrings& shared) : shared_(shared) { indexes_.fill(noIndex); }
  const std::u32string& at(std::size_t index) {
    const std::size_t slot = index % slotCount;
    if (indexes_[slot] == index) return texts_[slot];
    decoded_ = decodeEscapes(fromUtf8(shared_.at(index)));
    if (decoded_.size() > longestKept) return decoded_;
    indexes_[slot] = index;
    texts_[slot] = decoded_;
    return texts_[slot];
  }

 private:
  static constexpr std::size_t slotCount = 256;
  static constexpr std::size_t longestKept = 32;
  static constexpr std::size_t noIndex = static_cast<std::size_t>(-1);
  const SharedStrings& shared_;
  std::array<std::size_t, slotCount> indexes_;
  std::array<std::u32string, slotCount> texts_;
  std::u32string decoded_;
};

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

// The largest column a sheet may use, as spreadsheets allow (XFD), and
// the last row.
constexpr int columnLimit = 16384;
constexpr long rowLimit = 1048576;

// A row number as the format writes it, decimal digits: from 1 up, and
// rowLimit + 1 for any beyond the last row; -1 for anything else.
long rowNumberOf(std::string_view digits) {
  const long number = digitsValue(digits, rowLimit + 1);
  return number >= 1 ? number : -1;
}

// A cell reference such as "AB12": its 0-based column and its row, or
// false when it is not one.
bool parseReference(std::string_view reference, int& column, long& row) {
  std::size_t letters = 0;
  int number = 0;
  for (; letters < reference.size() && letters < 3 && reference[letters] >= 'A' && reference[letters] <= 'Z'; ++letters) {
    number = number * 26 + (reference[letters] - 'A' + 1);
  }
  if (letters == 0 || number > columnLimit) return false;
  column = number - 1;
  row = rowNumberOf(reference.substr(letters));
  return row > 0 && row <= rowLimit;
}

// What a cell's t attribute says its <v> holds. Any other type, such as
// "d" (a date as text), is read as a number and refused as one.
enum class CellType { number, shared, inlineText, formulaText, boolean, error };

CellType cellTypeOf(std::string_view type) {
  if (type == "s") return CellType::shared;
  if (type == "inlineStr") return CellType::inlineText;
  if (type == "str") return CellType::formulaText;
  if (type == "b") return CellType::boolean;
  if (type == "e") return CellType::error;
  return CellType::number;
}

}  // namespace

bool startsLikeSpreadsheet(std::string_view firstBytes) {
  return firstBytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
         firstBytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

FileKind identifyFile(std::string_view bytes) {
  if (bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
    // A workbook protected with a password is such a file too, holding
    // its encrypted package behind the stream "EncryptionInfo".
    const std::string_view encryptionInfo("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28);
    return bytes.find(encryptionInfo) != std::string_view::npos ? FileKind::encrypted : FileKind::xls;
  }
  if (bytes.substr(0, 4) != std::string_view("PK\x03\x04", 4)) return FileKind::other;
  Archive archive(bytes);
  if (archive.zip == nullptr) return FileKind::cutZip;
  // A directory read only in part is the workbook reader's to refuse.
  if (archive.directory != DirectoryStatus::ok || hasEntry(archive, "xl/workbook.xml")) return FileKind::xlsx;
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

Status readWorkbook(std::string_view bytes, const std::string& name, const RowHandler& handler, SheetChoice* choice,
                    int keptColumns) {
  const FileKind kind = identifyFile(bytes);
  if (kind != FileKind::xlsx) return Status::failure(refusalOf(kind, name));
  Archive archive(bytes);
  if (archive.directory == DirectoryStatus::tooManyEntries) {
    return failure("Error: %s holds more than %d parts, far more than a workbook; it is not read.\n", name.c_str(),
                   static_cast<int>(mostWorkbookEntries));
  }
  if (archive.directory == DirectoryStatus::duplicateEntry) {
    // Spreadsheets differ on which of the two they read.
    return failure("Error: %s holds two parts named %s, so which one it holds is not certain; it is not read.\n",
                   name.c_str(), shownPath(archive.duplicateName).c_str());
  }
  WorkbookParts parts;
  if (std::string refusal = findParts(archive, name, parts); !refusal.empty()) return Status::failure(refusal);
  if (choice != nullptr) *choice = parts.choice;
  // A part the workbook names must be there.
  SharedStrings shared;
  if (!parts.sharedStrings.empty()) {
    if (std::string refusal = readSharedStrings(archive, parts.sharedStrings, name, shared); !refusal.empty()) {
      return Status::failure(refusal);
    }
  }
  DecodedTexts decodedShared(shared);
  std::vector<SheetCell::Shown> formats;
  if (!parts.styles.empty()) {
    if (std::string refusal = readStyles(archive, parts.styles, name, formats); !refusal.empty()) {
      return Status::failure(refusal);
    }
  }

  // The sheet, a row at a time. Of the cells after the first keptColumns
  // only the last that holds anything is kept, for the reader's message:
  // memory stays that of a few cells whatever a row holds.
  std::vector<SheetCell> cells;
  SheetCell beyond;
  int beyondColumn = -1;
  SheetCell::Shown shown = SheetCell::Shown::asItIs;
  long row = 0;
  int column = -1;
  CellType type = CellType::number;
  std::string value;  // its <v>
  bool hasValue = false;
  bool hasFormula = false;
  std::string inlineText;
  std::size_t characters = 0;  // of the value or text being collected
  int phonetic = 0;
  enum class Collect { nothing, cellValue, cellText } collect = Collect::nothing;
  Status handlerStatus;

  XmlPart sheet;
  const auto stop = [&](std::string refusal) { stopPart(sheet, std::move(refusal)); };
  const std::string worksheet = "Error: the worksheet of " + name;
  const std::string resave = " Open it in your spreadsheet and save it again, which stores them in order.\n";
  const auto cellName = [&] { return columnLetters(column) + std::to_string(row); };
  sheet.start = [&](std::string_view element, const XML_Char** attributes) {
    if (element == "row") {
      const XML_Char* reference = attribute(attributes, "r");
      long number = row + 1;
      if (reference != nullptr) {
        number = rowNumberOf(reference);
        if (number < 0) {
          return stop(worksheet + " has a row numbered \"" + shownPath(reference) +
                      "\", which is no row a sheet can have.\n");
        }
      }
      // Checked before it is counted on: the rows that follow one without
      // a number are counted from it.
      if (number > rowLimit) return stop(worksheet + " has a row beyond the last row a sheet can have.\n");
      if (number <= row) {
        return stop(worksheet + " stores row " + std::to_string(number) + " after row " + std::to_string(row) +
                    ", out of order." + resave);
      }
      row = number;
      cells.clear();
      beyondColumn = -1;
      column = -1;
    } else if (element == "c") {
      // The attributes in one pass over them, the first of each name.
      const XML_Char* reference = nullptr;
      const XML_Char* typeName = nullptr;
      const XML_Char* style = nullptr;
      for (int index = 0; attributes[index] != nullptr; index += 2) {
        const std::string_view attributeName = localName(attributes[index]);
        if (attributeName == "r" && reference == nullptr) reference = attributes[index + 1];
        if (attributeName == "t" && typeName == nullptr) typeName = attributes[index + 1];
        if (attributeName == "s" && style == nullptr) style = attributes[index + 1];
      }
      long format = 0;
      if (style != nullptr) {
        format = plainIndex(style);
        if (format < 0) format = std::strtol(style, nullptr, 10);
      }
      shown = format >= 0 && static_cast<std::size_t>(format) < formats.size() ? formats[static_cast<std::size_t>(format)]
                                                                             : SheetCell::Shown::asItIs;
      int at = column + 1;
      if (reference != nullptr) {
        long referenceRow = 0;
        if (!parseReference(reference, at, referenceRow)) {
          return stop(worksheet + " has a cell named \"" + shownPath(reference) + "\" in row " + std::to_string(row) +
                      ", which is no cell a sheet can have.\n");
        }
        if (referenceRow != row) {
          return stop(worksheet + " stores the cell " + columnLetters(at) + std::to_string(referenceRow) + " in row " +
                      std::to_string(row) + "." + resave);
        }
        if (at <= column) {
          return stop(worksheet + " stores the cell " + columnLetters(at) + std::to_string(row) + " after " +
                      columnLetters(column) + std::to_string(row) + ", out of order." + resave);
        }
      }
      if (at >= columnLimit) return stop(worksheet + " has a cell beyond the last column a sheet can have.\n");
      column = at;
      type = typeName == nullptr ? CellType::number : cellTypeOf(typeName);
      value.clear();
      inlineText.clear();
      characters = 0;
      hasValue = hasFormula = false;
    } else if (element == "v") {
      if (hasValue) return stop(worksheet + " holds two values in the cell " + cellName() + ".\n");
      collect = Collect::cellValue;
      hasValue = true;
    } else if (element == "f") {
      hasFormula = true;
    } else if (element == "rPh") {
      ++phonetic;
    } else if (element == "t" && phonetic == 0) {
      collect = Collect::cellText;  // runs of rich text are joined
    }
  };
  sheet.end = [&](std::string_view element) {
    if (element == "v" || element == "t") {
      collect = Collect::nothing;
    } else if (element == "rPh") {
      --phonetic;
    } else if (element == "c") {
      SheetCell done;
      if (type == CellType::inlineText) {
        done.kind = SheetCell::Kind::text;
        done.text = decodeEscapes(fromUtf8(inlineText));
      } else if (hasFormula && (!hasValue || value.empty())) {
        // A formula whose value was never saved, as a program that cannot
        // compute it leaves one (<v></v>, or none).
        done.kind = SheetCell::Kind::formulaWithoutValue;
      } else if (!hasValue) {
        done.kind = SheetCell::Kind::empty;
      } else if (type == CellType::shared) {
        const long plain = plainIndex(value);
        const bool digits = plain >= 0;
        const auto index = static_cast<std::size_t>(digits ? plain : 0);
        if (!digits) {
          return stop(worksheet + " refers to a shared text by \"" + shownPath(value) + "\", which is no number (cell " +
                      cellName() + ").\n");
        }
        if (index >= shared.count()) {
          return stop(worksheet + " refers to a shared text that is not there (cell " + cellName() + ").\n");
        }
        done.kind = SheetCell::Kind::text;
        done.text = decodedShared.at(index);
      } else if (type == CellType::formulaText) {
        done.kind = SheetCell::Kind::text;
        done.text = decodeEscapes(fromUtf8(value));
      } else if (type == CellType::boolean) {
        done.kind = SheetCell::Kind::boolean;
        done.value = value == "1" ? "TRUE" : "FALSE";
      } else if (type == CellType::error) {
        done.kind = SheetCell::Kind::error;
        done.value = value;
      } else {
        done.kind = SheetCell::Kind::number;
        done.value = std::move(value);
        done.shown = shown;
      }
      if (done.kind == SheetCell::Kind::empty) return;
      if (column >= keptColumns) {
        beyond = std::move(done);
        beyondColumn = column;
        return;
      }
      if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column) + 1);
      cells[static_cast<std::size_t>(column)] = std::move(done);
    } else if (element == "row") {
      if (beyondColumn >= 0) {
        cells.resize(static_cast<std::size_t>(beyondColumn) + 1);
        cells.back() = std::move(beyond);
      }
      // Empty cells at the end of a row are no cells.
      while (!cells.empty() && cells.back().kind == SheetCell::Kind::empty) cells.pop_back();
      handlerStatus = handler(row, cells);
      if (!handlerStatus.ok()) XML_StopParser(sheet.parser, XML_FALSE);
    }
  };
  sheet.text = [&](const XML_Char* text, int length) {
    std::string* const target = collect == Collect::cellValue ? &value
                                : collect == Collect::cellText ? &inlineText
                                                               : nullptr;
    if (target == nullptr || appendBounded(*target, characters, text, length)) return;
    stop("Error in cell " + cellName() + ": the cell holds more than " + std::to_string(longestCellText) +
         " characters, more than a spreadsheet's cell holds: \"" + beginningOf(*target) + "\".\n");
  };
  const std::string refusal = parseEntry(archive, parts.firstSheet, name, sheet);
  if (!handlerStatus.ok()) return handlerStatus;
  if (!refusal.empty()) return Status::failure(refusal);
  return Status();
}

}  // namespace platform
