#include "statsfile/workbook/xml_parts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/console.h"

namespace workbook {
namespace {

// The parser's memory, counted against the part being parsed on this
// thread (the parser's memory functions are given no context of their
// own). Each block carries, ahead of it, its size and the count it was
// charged to, so that it is given back to that count whichever part is
// parsed when it is freed.
thread_local ParserMemory* charged = nullptr;

struct alignas(std::max_align_t) BlockHeader {
  ParserMemory* memory;  // nullptr when not counted
  std::size_t size;
};

BlockHeader* headerOf(void* block) {
  return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - sizeof(BlockHeader));
}

// Whether `memory` may take `more` bytes; notes it when not.
bool mayTake(ParserMemory* memory, std::size_t more) {
  if (memory == nullptr || memory->taken + more <= mostParserMemory) return true;
  memory->exceeded = true;
  return false;
}

void* takeMemory(std::size_t size) {
  ParserMemory* const memory = charged != nullptr && !charged->buffering ? charged : nullptr;
  if (!mayTake(memory, size)) return nullptr;
  void* const block = std::malloc(sizeof(BlockHeader) + size);
  if (block == nullptr) return nullptr;
  new (block) BlockHeader{memory, size};
  if (memory != nullptr) memory->taken += size;
  return static_cast<char*>(block) + sizeof(BlockHeader);
}

void freeMemory(void* pointer) {
  if (pointer == nullptr) return;
  BlockHeader* const header = headerOf(pointer);
  if (header->memory != nullptr) header->memory->taken -= header->size;
  std::free(header);
}

void* resizeMemory(void* pointer, std::size_t size) {
  if (pointer == nullptr) return takeMemory(size);
  BlockHeader* const header = headerOf(pointer);
  ParserMemory* const memory = header->memory;
  const std::size_t old = header->size;
  if (size > old && !mayTake(memory, size - old)) return nullptr;
  void* const block = std::realloc(header, sizeof(BlockHeader) + size);
  if (block == nullptr) return nullptr;
  auto* const moved = static_cast<BlockHeader*>(block);
  moved->size = size;
  if (memory != nullptr) memory->taken = memory->taken - old + size;
  return static_cast<char*>(block) + sizeof(BlockHeader);
}

const XML_Memory_Handling_Suite parserMemoryFunctions = {takeMemory, resizeMemory, freeMemory};

// While alive, the parser's memory is counted against `memory`.
class Charging {
 public:
  explicit Charging(ParserMemory& memory) : previous_(charged) { charged = &memory; }
  Charging(const Charging&) = delete;
  Charging& operator=(const Charging&) = delete;
  ~Charging() { charged = previous_; }

 private:
  ParserMemory* previous_;
};

// Whether the parse was stopped. The parser still reports the end of an
// empty element whose start stopped it (<c r="A-1"/>): the part's handlers
// are not given it, as they never took its start.
bool stopped(const XmlPart& part) {
  XML_ParsingStatus status;
  XML_GetParsingStatus(part.parser, &status);
  return status.parsing == XML_FINISHED;
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* part = static_cast<XmlPart*>(data);
  // The parser keeps every open element: a file of nested elements would
  // take memory without end.
  if (++part->depth > deepestXmlNesting) return stopPart(*part, "deep");
  if (part->start) part->start(localName(name), attributes);
}
void XMLCALL onEnd(void* data, const XML_Char* name) {
  auto* part = static_cast<XmlPart*>(data);
  --part->depth;
  if (part->end && !stopped(*part)) part->end(localName(name));
}
void XMLCALL onText(void* data, const XML_Char* text, int length) {
  auto* part = static_cast<XmlPart*>(data);
  if (part->text) part->text(text, length);
}
// A workbook never needs a document type; refusing it keeps out every
// entity it could declare, external or not.
void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  stopPart(*static_cast<XmlPart*>(data), "dtd");
}

std::string partRefusal(EntryStatus status, const XmlPart& part, const std::string& entryName,
                        const std::string& name, const std::string& xmlError) {
  const std::string entry = platform::shownPath(entryName);
  const std::string thePart = partError(entryName, name);
  switch (status) {
    case EntryStatus::ok:
      return "";
    case EntryStatus::missing:
      return "Error: " + name + " holds no " + entry + "; it is not a complete workbook.\n";
    case EntryStatus::damaged:
      return "Error: " + name + " is damaged: its part " + entry + " cannot be unpacked.\n";
    case EntryStatus::tooLarge:
      return thePart + " unpacks to more than " +
             std::to_string(largestWorkbookPart >> 20) + " MiB, far more than a stats workbook holds.\n";
    case EntryStatus::stopped:
      break;
  }
  if (part.refusal == "deep") {
    return thePart + " nests its elements more than " +
           std::to_string(deepestXmlNesting) + " deep, far deeper than any workbook; it is not read.\n";
  }
  if (part.refusal == "dtd") {
    return thePart + " declares a document type (DTD), which no workbook needs; it is not read.\n";
  }
  if (part.memory.exceeded) {
    return thePart + " holds an attribute or a name far longer than any workbook's, or far too many names; it is not "
                     "read.\n";
  }
  if (!part.refusal.empty()) return part.refusal;
  return thePart + " is not well-formed XML: " + xmlError + ".\n";
}

}  // namespace

void stopPart(XmlPart& part, std::string refusal) {
  part.refusal = std::move(refusal);
  XML_StopParser(part.parser, XML_FALSE);
}

std::string partError(const std::string& entry, const std::string& name) {
  // The entry's name comes from the file.
  return "Error: the part " + platform::shownPath(entry) + " of " + name;
}

std::string_view localName(const XML_Char* name) {
  const XML_Char* local = name;
  const XML_Char* end = name;
  for (; *end != '\0'; ++end) {
    if (*end == ':') local = end + 1;
  }
  return std::string_view(local, static_cast<std::size_t>(end - local));
}

const XML_Char* attribute(const XML_Char** attributes, std::string_view wanted) {
  for (int index = 0; attributes[index] != nullptr; index += 2) {
    if (localName(attributes[index]) == wanted) return attributes[index + 1];
  }
  return nullptr;
}

namespace {

void XMLCALL onDeclaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
  if (encoding != nullptr) static_cast<XmlPart*>(data)->encoding = encoding;
}

void startParser(XmlPart& part) {
  part.memory = ParserMemory{};
  const Charging charging(part.memory);
  const XML_Parser parser = XML_ParserCreate_MM(nullptr, &parserMemoryFunctions, nullptr);
  part.parser = parser;
  XML_SetUserData(parser, &part);
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onText);
  XML_SetStartDoctypeDeclHandler(parser, onDoctype);
  XML_SetXmlDeclHandler(parser, onDeclaration);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

// Parses the `size` bytes given to the parser's buffer, and frees it: the
// parse's refusal, or "".
std::string finishPart(EntryStatus status, std::size_t size, XmlPart& part, const std::string& entry,
                       const std::string& name) {
  const XML_Parser parser = part.parser;
  const Charging charging(part.memory);
  std::string xmlError;
  if (status == EntryStatus::ok && XML_ParseBuffer(parser, static_cast<int>(size), XML_TRUE) == XML_STATUS_ERROR) {
    status = EntryStatus::stopped;
    if (part.refusal.empty()) {
      xmlError = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(parser));
    }
  }
  XML_ParserFree(parser);
  part.parser = nullptr;
  return partRefusal(status, part, entry, name, xmlError);
}

// The parser's buffer for `size` bytes, or nullptr.
char* bufferOf(XmlPart& part, std::size_t size) {
  const Charging charging(part.memory);
  part.memory.buffering = true;
  char* const buffer = static_cast<char*>(XML_GetBuffer(part.parser, static_cast<int>(size)));
  part.memory.buffering = false;
  return buffer;
}

// Copies `pieces`, one after another, into the parser's buffer; `size` is
// set to their length.
EntryStatus copyToParser(XmlPart& part, std::initializer_list<std::string_view> pieces, std::size_t& size) {
  size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  if (size == 0) return EntryStatus::ok;
  char* next = bufferOf(part, size);
  if (next == nullptr) return EntryStatus::tooLarge;
  for (const std::string_view piece : pieces) next = std::copy(piece.begin(), piece.end(), next);
  return EntryStatus::ok;
}

}  // namespace

std::string parseEntry(Archive& archive, const std::string& entry, const std::string& name, XmlPart& part) {
  startParser(part);
  // The part is parsed in one piece, unpacked straight into the parser's
  // buffer: given in chunks, the parser would scan a long token again at
  // every chunk, and a part of one long attribute would take minutes.
  std::size_t size = 0;
  const EntryStatus status =
      inflateEntry(archive, entry, [&](std::size_t wanted) { return bufferOf(part, wanted); }, size);
  return finishPart(status, size, part, entry, name);
}

std::string parseXml(std::string_view xml, const std::string& entry, const std::string& name, XmlPart& part) {
  startParser(part);
  std::size_t size = 0;
  const EntryStatus status = copyToParser(part, {xml}, size);
  return finishPart(status, size, part, entry, name);
}

void parseEntryBeginning(Archive& archive, const std::string& entry, std::size_t most, XmlPart& part) {
  startParser(part);
  std::size_t given = 0;
  // Given a chunk at a time: a long token is scanned again at each chunk,
  // but there are few chunks in `most`.
  readEntry(archive, entry, [&](const char* chunk, std::size_t count, bool last) {
    const std::size_t taken = std::min(count, most - given);
    given += taken;
    const bool final = last || given == most;
    char* const buffer = taken > 0 ? bufferOf(part, taken) : nullptr;
    if (taken > 0 && buffer == nullptr) return false;
    if (taken > 0) std::memcpy(buffer, chunk, taken);
    const Charging charging(part.memory);
    if (XML_ParseBuffer(part.parser, static_cast<int>(taken), final ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
      return false;
    }
    return !final;
  });
  const Charging charging(part.memory);
  XML_ParserFree(part.parser);
  part.parser = nullptr;
}

bool parseWithin(std::string_view before, std::string_view body, std::string_view after, XmlPart& part) {
  startParser(part);
  std::size_t size = 0;
  const EntryStatus status = copyToParser(part, {before, body, after}, size);
  return finishPart(status, size, part, "", "").empty();
}

}  // namespace workbook
