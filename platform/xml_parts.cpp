/*
 * Streams one entry of a zip archive through Expat and passes its elements and text to the
 * callbacks held in an XmlPart. parseEntry registers the handlers with the part as user data,
 * which is how each handler gets back to it. readEntry hands over the unpacked bytes piece by
 * piece, and a parse error ends the reading. The result is a message for the user, empty on
 * success.
 */
#include "platform/xml_parts.h"

namespace platform {
namespace {

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* part = static_cast<XmlPart*>(data);
  if (part->start) part->start(localName(name), attributes);
}
void XMLCALL onEnd(void* data, const XML_Char* name) {
  auto* part = static_cast<XmlPart*>(data);
  if (part->end) part->end(localName(name));
}
void XMLCALL onText(void* data, const XML_Char* text, int length) {
  auto* part = static_cast<XmlPart*>(data);
  // Not null-terminated, and Expat may split one run of text over several calls, so the callback
  // has to join them.
  if (part->text) part->text(text, length);
}
// A workbook never needs a document type; refusing it keeps out every
// entity it could declare, external or not.
void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* part = static_cast<XmlPart*>(data);
  // Set before the stop, so that parseEntry finds a refusal and records no XML error for the
  // aborted parse.
  part->refusal = "dtd";
  XML_StopParser(part->parser, XML_FALSE);
}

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
  // A refusal other than "dtd" is shown as it stands, so it must be a whole message.
  if (!part.refusal.empty()) return part.refusal;
  return "Error: the part " + entry + " of " + name + " is not well-formed XML: " + xmlError + ".\n";
}

}  // namespace

std::string_view localName(const XML_Char* name) {
  const XML_Char* local = name;
  const XML_Char* end = name;
  // The last colon wins: in "x:row" local ends at 2 and end at 5, giving "row". The view points
  // into name and lives no longer than it.
  for (; *end != '\0'; ++end) {
    if (*end == ':') local = end + 1;
  }
  return std::string_view(local, static_cast<std::size_t>(end - local));
}

const XML_Char* attribute(const XML_Char** attributes, std::string_view wanted) {
  // Names and values alternate up to a null name, hence the step of two.
  for (int index = 0; attributes[index] != nullptr; index += 2) {
    if (localName(attributes[index]) == wanted) return attributes[index + 1];
  }
  return nullptr;
}

std::string parseEntry(Archive& archive, const std::string& entry, const std::string& name, XmlPart& part) {
  const XML_Parser parser = XML_ParserCreate(nullptr);
  part.parser = parser;
  XML_SetUserData(parser, &part);
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onText);
  XML_SetStartDoctypeDeclHandler(parser, onDoctype);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  std::string xmlError;
  const EntryStatus status = readEntry(archive, entry, [&](const char* bytes, std::size_t count, bool last) {
    // The last piece makes Expat check that the document is complete, so an unclosed element fails
    // here.
    if (XML_Parse(parser, bytes, static_cast<int>(count), last ? XML_TRUE : XML_FALSE) != XML_STATUS_ERROR) return true;
    if (part.refusal.empty()) {
      xmlError = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(parser));
    }
    return false;
  });
  XML_ParserFree(parser);
  part.parser = nullptr;
  return partRefusal(status, part, entry, name, xmlError);
}

}  // namespace platform
