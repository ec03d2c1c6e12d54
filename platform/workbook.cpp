/*
 * Reads the first worksheet of an .xlsx workbook held in memory and writes new workbooks through
 * libxlsxwriter. For reading, the bytes are first classified by signature and zip entries, then
 * minizip inflates one part at a time in chunks that go straight into expat, whose callbacks build
 * cells and pass on each finished row. The order of parts matters: the workbook and its
 * relationships give the sheet's entry name, and the shared strings must be loaded before the
 * sheet, whose cells refer to them by number. Refusals travel back as ready-made sentences, with
 * an empty string meaning success. Writing goes through a writer that holds the library's function
 * table and the open workbook, collects failures in a flag, and reports them when the workbook is
 * finished.
 */
#include "platform/workbook.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include <expat.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#if defined(ARMSMITH_XLSXWRITER_SONAME)
#include <dlfcn.h>
#endif
#include <xlsxwriter.h>

#include "platform/charset.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform {
namespace {

// ---- Zip archives in memory, through minizip ----

// An archive being read (`reading`) or written (`writing`), and where in it.
struct MemoryFile {
  // A view, not a copy: the caller's bytes must outlive any archive opened on them.
  std::string_view reading;
  std::string writing;
  bool writable = false;
  std::uint64_t position = 0;
  std::uint64_t size() const { return writable ? writing.size() : reading.size(); }
};

// What is returned here becomes the `stream` argument of the other callbacks, so handing back
// `opaque` gives them the MemoryFile set in memoryFunctions. The file name is ignored.
voidpf openMemory(voidpf opaque, const void*, int) {
  return opaque;
}
// Near the end it returns fewer bytes than asked for, and 0 at the end. The subtraction cannot
// wrap, because seekMemory never leaves the position of an archive being read beyond its size.
uLong readMemory(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  if (file->writable) return 0;
  // The minimum is taken in 64 bits, before the cast, since uLong has only 32 bits on some
  // platforms.
  const uLong count = static_cast<uLong>(std::min<std::uint64_t>(size, file->size() - file->position));
  std::memcpy(buffer, file->reading.data() + file->position, count);
  file->position += count;
  return count;
}
// Writes at the current position, overwriting what is there and growing the buffer only by what is
// lacking. Overwriting is needed because minizip goes back to an entry's header to fill in its CRC
// and sizes once the data is written.
uLong writeMemory(voidpf, voidpf stream, const void* buffer, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  if (!file->writable) return 0;
  if (file->writing.size() < file->position + size) file->writing.resize(file->position + size);
  std::memcpy(&file->writing[file->position], buffer, size);
  file->position += size;
  return size;
}
ZPOS64_T tellMemory(voidpf, voidpf stream) {
  return static_cast<MemoryFile*>(stream)->position;
}
// Returns 0 on success and -1 on refusal, as fseek does. With neither CUR nor END as origin, the
// base stays 0 and the offset counts from the start. Only an archive being written may be
// positioned past its end; writeMemory then fills the gap.
long seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* file = static_cast<MemoryFile*>(stream);
  std::uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = file->position;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = file->size();
  if (base + offset > file->size() && !file->writable) return -1;
  file->position = base + offset;
  return 0;
}
// Nothing to release: the MemoryFile belongs to whoever called memoryFunctions.
int closeMemory(voidpf, voidpf) {
  return 0;
}
int errorMemory(voidpf, voidpf) {
  return 0;
}

// The table keeps a pointer to `file`, which therefore must stay at the same address until the
// archive is closed.
zlib_filefunc64_def memoryFunctions(MemoryFile& file) {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = openMemory;
  functions.zread_file = readMemory;
  functions.zwrite_file = writeMemory;
  functions.ztell64_file = tellMemory;
  functions.zseek64_file = seekMemory;
  functions.zclose_file = closeMemory;
  functions.zerror_file = errorMemory;
  functions.opaque = &file;
  return functions;
}

// A zip archive opened for reading over borrowed bytes. `zip` stays nullptr when minizip finds no
// usable archive in them, so it has to be tested before the first lookup, as identifyFile does.
struct Archive {
  MemoryFile memory;
  unzFile zip = nullptr;

  explicit Archive(std::string_view bytes) {
    memory.reading = bytes;
    zlib_filefunc64_def functions = memoryFunctions(memory);
    zip = unzOpen2_64("", &functions);
  }
  // Copying is ruled out because minizip holds the address of `memory`, and because two copies
  // would close the same handle twice.
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive() {
    if (zip != nullptr) unzClose(zip);
  }
};

// Entry names compared without regard to case, as Windows treats them.
constexpr int caseInsensitive = 2;

// Besides answering, a successful lookup makes the entry minizip's current one. readEntry depends
// on this: it opens whatever entry is current.
bool hasEntry(Archive& archive, const std::string& name) {
  return unzLocateFile(archive.zip, name.c_str(), caseInsensitive) == UNZ_OK;
}

// How reading an entry ended. `stopped` means that the consumer returned false; the reason is then
// known to the consumer, not to readEntry.
enum class EntryStatus { ok, missing, damaged, tooLarge, stopped };

// Inflates the entry `name` in chunks, handing each to `consume`, which
// returns false to stop. Stops at largestWorkbookPart bytes.
template <typename Consume>
EntryStatus readEntry(Archive& archive, const std::string& name, Consume&& consume) {
  if (!hasEntry(archive, name)) return EntryStatus::missing;
  if (unzOpenCurrentFile(archive.zip) != UNZ_OK) return EntryStatus::damaged;
  char chunk[1 << 16];
  std::uint64_t total = 0;
  EntryStatus status = EntryStatus::ok;
  for (;;) {
    // A negative count is an error, 0 the end of the entry.
    const int count = unzReadCurrentFile(archive.zip, chunk, sizeof chunk);
    if (count < 0) {
      status = EntryStatus::damaged;
      break;
    }
    total += static_cast<std::uint64_t>(count);
    // Checked before the chunk is handed on, so the consumer never receives more than the limit,
    // whatever size the archive's directory declares. An entry of exactly the limit passes.
    if (total > largestWorkbookPart) {
      status = EntryStatus::tooLarge;
      break;
    }
    // The end shows itself as an empty read, so the consumer gets one extra call with 0 bytes and
    // `last` set. parseEntry needs that call to tell expat that the document is complete.
    const bool last = count == 0;
    if (!consume(chunk, static_cast<std::size_t>(count), last)) {
      status = EntryStatus::stopped;
      break;
    }
    if (last) break;
  }
  // The check of the entry's CRC comes with its closing.
  if (unzCloseCurrentFile(archive.zip) != UNZ_OK && status == EntryStatus::ok) status = EntryStatus::damaged;
  return status;
}

// ---- XML, through expat ----

// An element's or attribute's name without its prefix, so that "x:row" and
// "row" look alike. Namespaces are not resolved: the names of a sheet's
// parts are never ambiguous, and resolving them costs a third of the
// parse.
std::string_view localName(const XML_Char* name) {
  const XML_Char* local = name;
  const XML_Char* end = name;
  for (; *end != '\0'; ++end) {
    if (*end == ':') local = end + 1;
  }
  return std::string_view(local, static_cast<std::size_t>(end - local));
}

// Expat passes names and values alternately, ended by a null pointer, hence the step of 2. The
// first match wins, case counts, and nullptr means absent. The returned value belongs to expat, so
// a handler that needs it later has to copy it.
const XML_Char* attribute(const XML_Char** attributes, std::string_view wanted) {
  for (int index = 0; attributes[index] != nullptr; index += 2) {
    if (localName(attributes[index]) == wanted) return attributes[index + 1];
  }
  return nullptr;
}

// What a part's handlers see, and how the parse ended.
struct XmlPart {
  std::function<void(std::string_view element, const XML_Char** attributes)> start;
  std::function<void(std::string_view element)> end;
  std::function<void(const XML_Char* text, int length)> text;
  std::string refusal;  // set by a handler (or a DTD) to stop
  XML_Parser parser = nullptr;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* part = static_cast<XmlPart*>(data);
  if (part->start) part->start(localName(name), attributes);
}
void XMLCALL onEnd(void* data, const XML_Char* name) {
  auto* part = static_cast<XmlPart*>(data);
  if (part->end) part->end(localName(name));
}
// Expat may deliver one run of text in several calls, and the text has no terminating zero.
// Handlers therefore append by length instead of assigning.
void XMLCALL onText(void* data, const XML_Char* text, int length) {
  auto* part = static_cast<XmlPart*>(data);
  if (part->text) part->text(text, length);
}
// A workbook never needs a document type; refusing it keeps out every
// entity it could declare, external or not.
void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* part = static_cast<XmlPart*>(data);
  // Only a marker, as the names of the entry and the workbook are not known here; partRefusal
  // turns it into the full sentence.
  part->refusal = "dtd";
  XML_StopParser(part->parser, XML_FALSE);
}

// Turns the outcome of a read into the message for the user, or "" when all went well. For a
// stopped read a handler's own refusal goes before expat's error, because XML_StopParser makes
// expat report an error as well.
std::string partRefusal(EntryStatus status, const XmlPart& part, const std::string& entry, const std::string& name,
                        const std::string& xmlError) {
  switch (status) {
    case EntryStatus::ok:
      return "";
    case EntryStatus::missing:
      return "Error: " + name + " holds no " + entry + "; it is not a complete workbook.\n";
    case EntryStatus::damaged:
      return "Error: " + name + " is damaged: its part " + entry + " cannot be unpacked.\n";
    case EntryStatus::tooLarge:
      return "Error: the part " + entry + " of " + name + " unpacks to more than " +
             std::to_string(largestWorkbookPart >> 20) + " MiB, far more than a stats workbook holds.\n";
    case EntryStatus::stopped:
      break;
  }
  if (part.refusal == "dtd") {
    return "Error: the part " + entry + " of " + name +
           " declares a document type (DTD), which no workbook needs; it is not read.\n";
  }
  if (!part.refusal.empty()) return part.refusal;
  return "Error: the part " + entry + " of " + name + " is not well-formed XML: " + xmlError + ".\n";
}

// Parses the entry through the part's handlers. Returns "" or the refusal.
std::string parseEntry(Archive& archive, const std::string& entry, const std::string& name, XmlPart& part) {
  const XML_Parser parser = XML_ParserCreate(nullptr);
  part.parser = parser;
  // The callbacks get `&part` as their `data`; each casts it back to XmlPart.
  XML_SetUserData(parser, &part);
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onText);
  XML_SetStartDoctypeDeclHandler(parser, onDoctype);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  std::string xmlError;
  const EntryStatus status = readEntry(archive, entry, [&](const char* bytes, std::size_t count, bool last) {
    // Returning false makes readEntry stop. This happens for malformed XML as well as after a
    // handler called XML_StopParser, and `refusal` tells the two apart.
    if (XML_Parse(parser, bytes, static_cast<int>(count), last ? XML_TRUE : XML_FALSE) != XML_STATUS_ERROR) return true;
    if (part.refusal.empty()) {
      // The message and line number are taken here because the parser is freed before partRefusal
      // composes the text.
      xmlError = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(parser));
    }
    return false;
  });
  XML_ParserFree(parser);
  part.parser = nullptr;
  return partRefusal(status, part, entry, name, xmlError);
}

// ---- The parts of a workbook ----

// A relationship's target, relative to the folder of the part that names
// it (xl/), or absolute from the archive's root.
std::string resolveTarget(const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string path = "xl/" + target;
  // "xl/../x" is "x".
  for (std::size_t up = path.find("/../"); up != std::string::npos; up = path.find("/../")) {
    // Removes the folder before "/../" together with it. In "xl/worksheets/../a.xml" the match is
    // at 13 and the parent slash at 2, so 14 characters go from index 3, leaving "xl/a.xml".
    // Without a parent slash, as in "xl/../x", the removal starts at 0.
    const std::size_t parent = path.rfind('/', up == 0 ? 0 : up - 1);
    path.erase(parent == std::string::npos ? 0 : parent + 1, up + 4 - (parent == std::string::npos ? 0 : parent + 1));
  }
  return path;
}

struct WorkbookParts {
  std::string firstSheet;     // the entry of the first worksheet
  std::string sharedStrings;  // empty when there are none
};

// Works in two steps: the workbook part gives the relationship id of the first sheet, and the
// relationships part translates that id into an entry name. Lacking shared strings is no error, as
// a sheet can do without them; lacking a sheet is.
std::string findParts(Archive& archive, const std::string& name, WorkbookParts& parts) {
  std::string firstSheetId;
  XmlPart workbook;
  workbook.start = [&](std::string_view element, const XML_Char** attributes) {
    // The first sheet element that carries an id wins, in document order; its name and other
    // attributes play no part. The local name "id" matches "r:id" but not "sheetId".
    if (element != "sheet" || !firstSheetId.empty()) return;
    const XML_Char* id = attribute(attributes, "id");
    // Copied into a string because the attribute's memory is gone after the callback.
    if (id != nullptr) firstSheetId = id;
  };
  if (std::string refusal = parseEntry(archive, "xl/workbook.xml", name, workbook); !refusal.empty()) return refusal;
  if (firstSheetId.empty()) return "Error: " + name + " holds no worksheet.\n";

  XmlPart relationships;
  relationships.start = [&](std::string_view element, const XML_Char** attributes) {
    if (element != "Relationship") return;
    const XML_Char* id = attribute(attributes, "Id");
    const XML_Char* type = attribute(attributes, "Type");
    const XML_Char* target = attribute(attributes, "Target");
    if (target == nullptr) return;
    if (id != nullptr && firstSheetId == id) parts.firstSheet = resolveTarget(target);
    const std::string_view kind = type == nullptr ? "" : type;
    // Only the last 14 characters of the type, the length of "/sharedStrings", are compared, so
    // the namespace before them may differ between dialects of the format.
    if (kind.size() >= 14 && kind.substr(kind.size() - 14) == "/sharedStrings") parts.sharedStrings = resolveTarget(target);
  };
  if (std::string refusal = parseEntry(archive, "xl/_rels/workbook.xml.rels", name, relationships); !refusal.empty()) {
    return refusal;
  }
  // The relationship may name an entry the archive lacks, so the entry itself is looked up too.
  if (parts.firstSheet.empty() || !hasEntry(archive, parts.firstSheet)) return "Error: " + name + " holds no worksheet.\n";
  return "";
}

// The workbook's own escape of characters XML cannot hold: _x000D_ is a
// carriage return, _x005F_ an underscore (so _x005F_x0041_ is the text
// _x0041_).
bool isHex(char32_t character) {
  return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'F') ||
         (character >= 'a' && character <= 'f');
}

// Replaces each complete escape by its character in a single pass from left to right; anything
// less than an underscore, x, four hex digits and an underscore is copied as it stands. The result
// is not scanned again, so an underscore that came from an escape cannot start another one.
std::u32string decodeEscapes(const std::u32string& text) {
  if (text.find(U"_x") == std::u32string::npos) return text;
  std::u32string result;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] == '_' && index + 6 < text.size() && text[index + 1] == 'x' && isHex(text[index + 2]) &&
        isHex(text[index + 3]) && isHex(text[index + 4]) && isHex(text[index + 5]) && text[index + 6] == '_') {
      char32_t code = 0;
      for (std::size_t digit = index + 2; digit < index + 6; ++digit) {
        const char32_t character = text[digit];
        // The digits are known to be hexadecimal, so whatever lies above '9' is a letter, and |
        // 0x20 makes it lower case: 'D' becomes 'd' and counts 13. "_x000D_" thus gives code 13.
        code = code * 16 + (character <= '9' ? character - '0' : (character | 0x20) - 'a' + 10);
      }
      result += code;
      // Skips six of the seven characters; the loop's own step skips the last.
      index += 6;
    } else {
      result += text[index];
    }
  }
  return result;
}

// One decoder runs through all the bytes, as a character can span several of them; a negative
// result adds nothing to the text.
std::u32string fromUtf8(const std::string& text) {
  std::u32string result;
  Utf8Decoder decoder;
  for (const char byte : text) {
    const int character = feedUtf8(decoder, static_cast<unsigned char>(byte));
    if (character >= 0) result += static_cast<char32_t>(character);
  }
  return result;
}

// The strings a sheet's cells refer to by number. Runs of rich text are
// joined; phonetic runs (rPh) are not part of the text.
std::string readSharedStrings(Archive& archive, const std::string& entry, const std::string& name,
                              std::vector<std::string>& strings) {
  bool inText = false;
  int phonetic = 0;
  XmlPart part;
  part.start = [&](std::string_view element, const XML_Char**) {
    if (element == "si") strings.emplace_back();
    if (element == "rPh") ++phonetic;
    // Text counts only inside a t element, which keeps out the white space between elements. A t
    // within a phonetic run is ignored, and so is one before the first si, where there is no
    // string to append to.
    if (element == "t") inText = phonetic == 0 && !strings.empty();
  };
  part.end = [&](std::string_view element) {
    if (element == "rPh") --phonetic;
    if (element == "t") inText = false;
  };
  part.text = [&](const XML_Char* text, int length) {
    if (inText) strings.back().append(text, static_cast<std::size_t>(length));
  };
  return parseEntry(archive, entry, name, part);
}

// The 0-based column of a reference such as "AB12"; -1 if it has none.
int columnOf(const XML_Char* reference) {
  if (reference == nullptr) return -1;
  int column = 0;
  int letters = 0;
  for (; reference[letters] >= 'A' && reference[letters] <= 'Z' && letters < 4; ++letters) {
    column = column * 26 + (reference[letters] - 'A' + 1);
  }
  return letters == 0 ? -1 : column - 1;
}

// The number starting at the first digit, so "AB12" and "12" both give 12. The result is 1-based
// as in the sheet, and -1 if there is no reference or no digit in it.
long rowOf(const XML_Char* reference) {
  if (reference == nullptr) return -1;
  const std::string_view text(reference);
  const std::size_t digits = text.find_first_of("0123456789");
  if (digits == std::string_view::npos) return -1;
  return std::strtol(text.data() + digits, nullptr, 10);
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

// The largest column a sheet may use, as spreadsheets allow (XFD).
constexpr int columnLimit = 16384;

}  // namespace

// A quick test on the first bytes alone. Fewer than eight bytes do no harm, as substr shortens
// itself and the comparison fails; identifyFile does the full examination.
bool startsLikeSpreadsheet(std::string_view firstBytes) {
  return firstBytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
         firstBytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

// Decides from the content, not from the file's name. The cheap signature tests come first, and
// the archive is opened only when the bytes begin like a zip.
FileKind identifyFile(std::string_view bytes) {
  if (bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
    // A workbook protected with a password is such a file too, holding
    // its encrypted package behind the stream "EncryptionInfo".
    const std::string_view encryptionInfo("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28);
    return bytes.find(encryptionInfo) != std::string_view::npos ? FileKind::encrypted : FileKind::xls;
  }
  if (bytes.substr(0, 4) != std::string_view("PK\x03\x04", 4)) return FileKind::other;
  Archive archive(bytes);
  // A zip keeps its directory at its end, so a file that begins like a zip but was cut short
  // cannot be opened.
  if (archive.zip == nullptr) return FileKind::cutZip;
  if (hasEntry(archive, "xl/workbook.xml")) return FileKind::xlsx;
  std::string mimetype;
  readEntry(archive, "mimetype", [&](const char* chunk, std::size_t count, bool) {
    mimetype.append(chunk, count);
    // The type stands at the beginning, so reading ends once 256 bytes have been collected. The
    // status is of no interest: if the entry is missing, `mimetype` stays empty and content.xml
    // decides.
    return mimetype.size() < 256;
  });
  if (mimetype.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0 || hasEntry(archive, "content.xml")) {
    return FileKind::ods;
  }
  return FileKind::otherZip;
}

// The message for a kind that cannot be read, or "" for FileKind::xlsx. readWorkbook uses it only
// after ruling out xlsx.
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

// Builds the archive in memory, deflating the entries in the given order.
std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
  MemoryFile output;
  output.writable = true;
  zlib_filefunc64_def functions = memoryFunctions(output);
  const zipFile zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
  for (const auto& [name, contents] : entries) {
    zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                          0);
    zipWriteInFileInZip(zip, contents.data(), static_cast<unsigned>(contents.size()));
    zipCloseFileInZip(zip);
  }
  // Closing writes the archive's directory, so `output.writing` is complete only after this call.
  zipClose(zip, nullptr);
  return output.writing;
}

// Wraps a sheet's XML in the parts that findParts follows: "rId1" leads from the workbook to the
// relationship, and its target resolves to xl/worksheets/sheet1.xml. There is no shared strings
// part, so a cell of type "s" in `sheetXml` would be refused by readWorkbook.
std::string workbookOfSheet(const std::string& sheetXml) {
  return zipArchive(
      {{"xl/workbook.xml",
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
        "name=\"Stats\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
       {"xl/worksheets/sheet1.xml", sheetXml}});
}

// The reverse of columnOf for a column from 0 up; a negative column gives "". The letters come out
// last first: column 27 starts with rest 28, gives 'B', leaves rest 1, gives 'A', and so "AB".
std::string columnLetters(int column) {
  std::string letters;
  for (int rest = column + 1; rest > 0; rest = (rest - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (rest - 1) % 26));
  }
  return letters;
}

// Rows go to `handler` while the sheet is still being parsed, so it may have received many of them
// before a later error makes the whole call fail. Whoever stores rows has to be ready to discard
// them.
Status readWorkbook(std::string_view bytes, const std::string& name, const RowHandler& handler) {
  const FileKind kind = identifyFile(bytes);
  if (kind != FileKind::xlsx) return Status::failure(refusalOf(kind, name));
  Archive archive(bytes);
  WorkbookParts parts;
  if (std::string refusal = findParts(archive, name, parts); !refusal.empty()) return Status::failure(refusal);
  std::vector<std::u32string> shared;
  if (!parts.sharedStrings.empty() && hasEntry(archive, parts.sharedStrings)) {
    std::vector<std::string> sharedUtf8;
    if (std::string refusal = readSharedStrings(archive, parts.sharedStrings, name, sharedUtf8); !refusal.empty()) {
      return Status::failure(refusal);
    }
    // Decoded once: cells refer to the same strings again and again.
    shared.reserve(sharedUtf8.size());
    for (const std::string& text : sharedUtf8) shared.push_back(decodeEscapes(fromUtf8(text)));
  }

  // The sheet, a row at a time.
  std::vector<SheetCell> cells;
  long row = 0;
  int column = -1;
  CellType type = CellType::number;
  std::string value;  // its <v>
  bool hasValue = false;
  bool hasFormula = false;
  std::string inlineText;
  int phonetic = 0;
  // Which buffer character data goes to. Text outside v and t, such as a formula's own text, is
  // dropped.
  enum class Collect { nothing, cellValue, cellText } collect = Collect::nothing;
  Status handlerStatus;

  XmlPart sheet;
  sheet.start = [&](std::string_view element, const XML_Char** attributes) {
    if (element == "row") {
      const long number = rowOf(attribute(attributes, "r"));
      // A row without a usable number follows the one before it: after row 5 it is row 6. Cells
      // without a reference are treated alike further down.
      row = number > 0 ? number : row + 1;
      cells.clear();
      column = -1;
    } else if (element == "c") {
      // Both attributes in one pass over them, the first of each name.
      const XML_Char* reference = nullptr;
      const XML_Char* typeName = nullptr;
      for (int index = 0; attributes[index] != nullptr; index += 2) {
        const std::string_view attributeName = localName(attributes[index]);
        if (attributeName == "r" && reference == nullptr) reference = attributes[index + 1];
        if (attributeName == "t" && typeName == nullptr) typeName = attributes[index + 1];
      }
      const int at = columnOf(reference);
      column = at >= 0 ? at : column + 1;
      type = typeName == nullptr ? CellType::number : cellTypeOf(typeName);
      value.clear();
      inlineText.clear();
      hasValue = hasFormula = false;
    } else if (element == "v") {
      collect = Collect::cellValue;
      // Set by the element itself, so an empty v still counts as a value.
      hasValue = true;
    } else if (element == "f") {
      hasFormula = true;
    } else if (element == "rPh") {
      ++phonetic;
    } else if (element == "t" && phonetic == 0) {
      collect = Collect::cellText;
    }
  };
  sheet.end = [&](std::string_view element) {
    if (element == "v" || element == "t") {
      collect = Collect::nothing;
    } else if (element == "rPh") {
      --phonetic;
    } else if (element == "c") {
      // Checked before the cell is stored, because the row's vector is resized to the column;
      // without it a far-off reference would make every such row huge.
      if (column < 0 || column >= columnLimit) {
        sheet.refusal = "Error: the worksheet of " + name + " has a cell beyond the last column a sheet can have.\n";
        XML_StopParser(sheet.parser, XML_FALSE);
        return;
      }
      SheetCell done;
      // Tested first, because an inline string keeps its text in t elements and has no v; the
      // later tests would take it for empty.
      if (type == CellType::inlineText) {
        done.kind = SheetCell::Kind::text;
        done.text = decodeEscapes(fromUtf8(inlineText));
      } else if (hasFormula && !hasValue) {
        done.kind = SheetCell::Kind::formulaWithoutValue;
      } else if (!hasValue) {
        done.kind = SheetCell::Kind::empty;
      } else if (type == CellType::shared) {
        char* end = nullptr;
        const unsigned long index = std::strtoul(value.c_str(), &end, 10);
        // Refuses a value that does not start with a number as well as a number beyond the table.
        // A minus sign wraps to a huge unsigned number and so fails the second test.
        if (end == value.c_str() || index >= shared.size()) {
          sheet.refusal = "Error: the worksheet of " + name + " refers to a shared text that is not there (cell " +
                          columnLetters(column) + std::to_string(row) + ").\n";
          XML_StopParser(sheet.parser, XML_FALSE);
          return;
        }
        done.kind = SheetCell::Kind::text;
        done.text = shared[index];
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
        // Moving is fine because the next cell clears `value` before use.
        done.value = std::move(value);
      }
      if (done.kind == SheetCell::Kind::empty) return;
      // The vector is indexed by column, so skipped columns become default cells: a row whose
      // first cell is C5 gets a vector of 3. It only ever grows within a row, so cells may come
      // out of order, and a repeated reference replaces the earlier cell.
      if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column) + 1);
      cells[static_cast<std::size_t>(column)] = std::move(done);
    } else if (element == "row") {
      // Empty cells at the end of a row are no cells.
      while (!cells.empty() && cells.back().kind == SheetCell::Kind::empty) cells.pop_back();
      // Called for each row element, even one left without cells; rows the sheet omits are not
      // reported, so the numbers passed can jump.
      handlerStatus = handler(row, cells);
      if (!handlerStatus.ok()) XML_StopParser(sheet.parser, XML_FALSE);
    }
  };
  sheet.text = [&](const XML_Char* text, int length) {
    if (collect == Collect::cellValue) value.append(text, static_cast<std::size_t>(length));
    if (collect == Collect::cellText) inlineText.append(text, static_cast<std::size_t>(length));
  };
  const std::string refusal = parseEntry(archive, parts.firstSheet, name, sheet);
  // Must come before the refusal: stopping the parser for the handler leaves `sheet.refusal`
  // empty, and parseEntry then reports the stop as malformed XML, which would hide the real
  // reason.
  if (!handlerStatus.ok()) return handlerStatus;
  if (!refusal.empty()) return Status::failure(refusal);
  return Status();
}

// ---- Writing, through libxlsxwriter ----

// The library's functions this module calls. Where the library is linked
// in (Windows) they are its own; on Linux it is loaded only when a workbook
// is written, so that every other run starts without it and the large
// libraries it needs.
#define ARMSMITH_XLSXWRITER_FUNCTIONS(X) \
  X(workbook_new_opt) \
  X(workbook_add_worksheet) \
  X(workbook_add_format) \
  X(format_set_bold) \
  X(format_set_pattern) \
  X(format_set_bg_color) \
  X(format_set_font_color) \
  X(worksheet_set_column) \
  X(worksheet_write_string) \
  X(worksheet_write_number) \
  X(worksheet_data_validation_range) \
  X(worksheet_freeze_panes) \
  X(worksheet_autofilter) \
  X(workbook_close) \
  X(lxw_workbook_free)

struct XlsxWriter {
// decltype takes each pointer's type from the library's header, so calls through the table are
// checked like direct ones. The members bear the functions' own names.
#define ARMSMITH_POINTER(name) decltype(&::name) name = nullptr;
  ARMSMITH_XLSXWRITER_FUNCTIONS(ARMSMITH_POINTER)
#undef ARMSMITH_POINTER
};

namespace {

// nullptr if the library cannot be loaded.
const XlsxWriter* xlsxWriter() {
  // Loaded on the first call and kept for the life of the process. A failure is kept too: later
  // calls return nullptr without trying again.
  static const XlsxWriter* const loaded = []() -> const XlsxWriter* {
    static XlsxWriter functions;
#if defined(ARMSMITH_XLSXWRITER_SONAME)
    void* library = dlopen(ARMSMITH_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    bool complete = true;
// The address is copied byte by byte because C++ does not guarantee a cast from void* to a
// function pointer. One absent function makes the whole library unusable, so no caller has to test
// single pointers.
#define ARMSMITH_LOOK_UP(name)                                                 \
  if (void* symbol = dlsym(library, #name); symbol != nullptr) {              \
    std::memcpy(&functions.name, &symbol, sizeof functions.name);              \
  } else {                                                                     \
    complete = false;                                                          \
  }
    ARMSMITH_XLSXWRITER_FUNCTIONS(ARMSMITH_LOOK_UP)
#undef ARMSMITH_LOOK_UP
    if (!complete) return nullptr;
#else
#define ARMSMITH_LINKED(name) functions.name = &::name;
    ARMSMITH_XLSXWRITER_FUNCTIONS(ARMSMITH_LINKED)
#undef ARMSMITH_LINKED
#endif
    return &functions;
  }();
  return loaded;
}

}  // namespace

// The sheet and both formats belong to `workbook` and go with it. `failed` is set by any cell or
// rule that could not be written and is never reset, so callers need to look only at the result of
// finishWorkbook.
struct WorkbookWriter {
  const XlsxWriter* library = nullptr;
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  lxw_format* heading = nullptr;
  lxw_format* shaded = nullptr;
  bool failed = false;
};

namespace {

// The deleter of the pointer startWorkbook returns. A null `workbook` means that it was never
// opened or has already been finished, and then only the writer itself is deleted.
void endWorkbook(WorkbookWriter* writer) {
  // A workbook abandoned before its end is freed without being written.
  if (writer->workbook != nullptr) writer->library->lxw_workbook_free(writer->workbook);
  delete writer;
}

// libxlsxwriter writes control characters in the _xHHHH_ form but leaves
// a text that already looks like it alone, which would read back as the
// character: its underscore is escaped first.
std::string escapeLiteralEscapes(const std::string& text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string result;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const bool looksEscaped = text[index] == '_' && index + 6 < text.size() && text[index + 1] == 'x' &&
                              isHex(static_cast<unsigned char>(text[index + 2])) &&
                              isHex(static_cast<unsigned char>(text[index + 3])) &&
                              isHex(static_cast<unsigned char>(text[index + 4])) &&
                              isHex(static_cast<unsigned char>(text[index + 5])) && text[index + 6] == '_';
    if (looksEscaped) {
      result += "_x005F_";
    } else {
      result += text[index];
    }
  }
  return result;
}

}  // namespace

namespace {

// The path as libxlsxwriter opens it: with fopen, which on Windows takes
// the ANSI code page. A path that page cannot spell is tried by its short
// (8.3) form; empty if neither serves.
std::string libraryPath(const Path& file) {
#if defined(_WIN32)
  const auto narrow = [](const std::wstring& wide) {
    BOOL lossy = FALSE;
    // Called first without a buffer to learn the length, which includes the terminating zero
    // because the input length is -1. WC_NO_BEST_FIT_CHARS stops Windows from substituting similar
    // letters, which would name a different file; `lossy` reports what cannot be spelled.
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy) return std::string();
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, result.data(), length, nullptr, &lossy);
    // Drops the terminating zero, which std::string keeps by itself.
    result.resize(static_cast<std::size_t>(length - 1));
    return lossy ? std::string() : result;
  };
  std::string path = narrow(file.wstring());
  if (!path.empty()) return path;
  std::wstring shortPath(MAX_PATH, L'\0');
  const DWORD length = GetShortPathNameW(file.c_str(), shortPath.data(), MAX_PATH);
  // 0 is a failure; a result of MAX_PATH or more is the size that would have been needed, and the
  // buffer then holds no usable path.
  if (length == 0 || length >= MAX_PATH) return "";
  shortPath.resize(length);
  return narrow(shortPath);
#else
  return file.string();
#endif
}

}  // namespace

// Returns an empty pointer if the library, the path, the workbook or the sheet cannot be had. On
// those early returns `writer` goes out of scope, and endWorkbook releases whatever had been
// opened.
std::unique_ptr<WorkbookWriter, void (*)(WorkbookWriter*)> startWorkbook(const Path& file, const char* sheetName) {
  std::unique_ptr<WorkbookWriter, void (*)(WorkbookWriter*)> writer(new WorkbookWriter, endWorkbook);
  lxw_workbook_options options{};
  // Cells are kept in memory and the texts shared: the constant-memory mode
  // writes every text inline, a larger sheet that takes longer to deflate.
  options.constant_memory = LXW_FALSE;
  writer->library = xlsxWriter();
  const std::string path = libraryPath(file);
  if (writer->library == nullptr || path.empty()) return {nullptr, endWorkbook};
  writer->workbook = writer->library->workbook_new_opt(path.c_str(), &options);
  if (writer->workbook == nullptr) return {nullptr, endWorkbook};
  writer->sheet = writer->library->workbook_add_worksheet(writer->workbook, sheetName);
  writer->heading = writer->library->workbook_add_format(writer->workbook);
  writer->library->format_set_bold(writer->heading);
  writer->shaded = writer->library->workbook_add_format(writer->workbook);
  writer->library->format_set_pattern(writer->shaded, LXW_PATTERN_SOLID);
  writer->library->format_set_bg_color(writer->shaded, 0xE0E0E0);
  writer->library->format_set_font_color(writer->shaded, 0x808080);
  if (writer->sheet == nullptr) return {nullptr, endWorkbook};
  return writer;
}

// `column` counts from 0, as in the other functions here. The library takes a range of columns, so
// the same one is given as first and last.
void setColumnWidth(WorkbookWriter& writer, int column, double width) {
  const auto at = static_cast<lxw_col_t>(column);
  writer.library->worksheet_set_column(writer.sheet, at, at, width, nullptr);
}

// A style other than heading or shaded gets no format. An error, such as a text longer than a cell
// can hold, is only noted in `failed`, and the calls after it go on as usual.
void writeText(WorkbookWriter& writer, int row, int column, const std::string& text, CellStyle style) {
  lxw_format* format = style == CellStyle::heading ? writer.heading : style == CellStyle::shaded ? writer.shaded : nullptr;
  const std::string escaped = escapeLiteralEscapes(text);
  const lxw_error error = writer.library->worksheet_write_string(writer.sheet, static_cast<lxw_row_t>(row),
                                                                 static_cast<lxw_col_t>(column), escaped.c_str(), format);
  if (error != LXW_NO_ERROR) writer.failed = true;
}

void writeNumber(WorkbookWriter& writer, int row, int column, double value) {
  const lxw_error error = writer.library->worksheet_write_number(writer.sheet, static_cast<lxw_row_t>(row),
                                                                 static_cast<lxw_col_t>(column), value, nullptr);
  if (error != LXW_NO_ERROR) writer.failed = true;
}

// Accepts whole numbers from `lowest` to `highest`, both included, in one column from `firstRow`
// to `lastRow`. The rule starts zeroed, so options not set here keep the library's defaults.
void addWholeNumberRule(WorkbookWriter& writer, int firstRow, int lastRow, int column, double lowest, double highest) {
  lxw_data_validation rule{};
  rule.validate = LXW_VALIDATION_TYPE_INTEGER;
  rule.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
  rule.minimum_number = lowest;
  rule.maximum_number = highest;
  // With the warning type the spreadsheet questions a value out of range but lets the user keep
  // it.
  rule.error_type = LXW_VALIDATION_ERROR_TYPE_WARNING;
  const auto at = static_cast<lxw_col_t>(column);
  const lxw_error error = writer.library->worksheet_data_validation_range(
      writer.sheet, static_cast<lxw_row_t>(firstRow), at, static_cast<lxw_row_t>(lastRow), at, &rule);
  if (error != LXW_NO_ERROR) writer.failed = true;
}

// Rows above `row` and columns left of `column` stay in view while scrolling. The filter does not
// depend on them: it is set on row 0, from column 0 to `lastColumn`.
void freezeAndFilter(WorkbookWriter& writer, int row, int column, int lastColumn) {
  writer.library->worksheet_freeze_panes(writer.sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column));
  writer.library->worksheet_autofilter(writer.sheet, 0, 0, 0, static_cast<lxw_col_t>(lastColumn));
}

// Takes the writer over by value, so it is gone when the call returns and cannot be written to
// again. The file is written here, by workbook_close; cells set before that exist only in memory.
bool finishWorkbook(std::unique_ptr<WorkbookWriter, void (*)(WorkbookWriter*)> writer) {
  const bool written = !writer->failed && writer->library->workbook_close(writer->workbook) == LXW_NO_ERROR;
  writer->workbook = nullptr;  // workbook_close frees it, written or not
  return written;
}

}  // namespace platform
