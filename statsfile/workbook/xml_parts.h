// A workbook's XML parts, through expat: each part is parsed from its zip
// entry as a stream of element events. Internal to the workbook module.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <expat.h>

#include "statsfile/workbook/zip_archive.h"

namespace workbook {

// An element's or attribute's name without its prefix, so that "x:row" and
// "row" look alike. Namespaces are not resolved: the names of a sheet's
// parts are never ambiguous, and resolving them costs a third of the
// parse.
std::string_view localName(const XML_Char* name);

// The value of the attribute named `wanted` (without prefix); nullptr if
// there is none.
const XML_Char* attribute(const XML_Char** attributes, std::string_view wanted);

// How deep a part's elements may nest: a sheet's go six deep.
constexpr int deepestXmlNesting = 64;

// The most memory the parser may take for a part beyond the buffer that
// holds the part itself: a workbook's names and attribute values take a
// few KiB. A longer attribute, a longer name, or millions of different
// names (the parser keeps each it meets) are refused rather than held.
constexpr std::size_t mostParserMemory = 4u << 20;

// What the parser of one part has taken, beyond its buffer.
struct ParserMemory {
  std::size_t taken = 0;
  bool buffering = false;  // while it makes its buffer, which is not counted
  bool exceeded = false;
};

// What a part's handlers see, and how the parse ended.
struct XmlPart {
  std::function<void(std::string_view element, const XML_Char** attributes)> start;
  std::function<void(std::string_view element)> end;
  std::function<void(const XML_Char* text, int length)> text;
  std::string refusal;   // set by a handler (or a DTD) to stop
  std::string encoding;  // as the XML declaration names it, if it does
  XML_Parser parser = nullptr;
  int depth = 0;  // elements open
  ParserMemory memory;
};

// Stops the parse of `part` with `refusal`, from one of its handlers.
void stopPart(XmlPart& part, std::string refusal);

// The start of a message about the part `entry` of the workbook `name`:
// "Error: the part xl/styles.xml of stats.xlsx", the entry's name shown as
// any text from the file is.
std::string partError(const std::string& entry, const std::string& name);

// Parses the entry `entry` of the workbook `name` (as messages show it)
// through the part's handlers, in one piece: memory grows by the part's
// size, unpacked, and time with its size alone. Returns "" or the refusal:
// a missing, damaged or oversized part, elements nested too deep, a
// document type, XML that is not well-formed, memory beyond
// mostParserMemory, or a handler's own refusal.
std::string parseEntry(Archive& archive, const std::string& entry, const std::string& name, XmlPart& part);

// The same for a part already unpacked into `xml`, with the same refusals.
std::string parseXml(std::string_view xml, const std::string& entry, const std::string& name, XmlPart& part);

// Parses no more than the first `most` bytes of the entry `entry` through
// the part's handlers, unpacked a chunk at a time, until a handler stops
// the parse: for what the beginning of a part holds. Says nothing of why
// the parse ended; the handlers saw what was there.
void parseEntryBeginning(Archive& archive, const std::string& entry, std::size_t most, XmlPart& part);

// Parses `before`, `body` and `after` as one document through the part's
// handlers: whether it is well-formed and no handler refused it. For a
// piece of a part set in the elements around it; says nothing of why not.
bool parseWithin(std::string_view before, std::string_view body, std::string_view after, XmlPart& part);

}  // namespace workbook
