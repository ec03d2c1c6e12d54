// The stats file's text stream, the same on every system.
//
// Writing: every 0x0A byte becomes CR LF; no other byte changes. Reading:
// CR LF arrives as one 0x0A; a lone 0x0A or CR arrives unchanged; 0x1A bytes
// that run to the very end of the file are the end mark of old editors and
// end the input, while a 0x1A anywhere else is an ordinary character.
//
// Both directions are buffered and can work on memory instead of a file, so
// the stats reader and writer can be tested and fuzzed without a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform {

struct TextWriter {
  std::string buffer;            // bytes not yet handed to the file
  OutputFile* file = nullptr;    // nullptr: everything stays in `buffer`
  bool failed = false;           // a write to the file came up short
};

constexpr std::size_t textBufferSize = 1 << 16;

// Hands the buffered bytes to the file; false once any write has failed.
bool flushText(TextWriter& writer);

inline void putByte(TextWriter& writer, char byte) {
  if (byte == '\n') writer.buffer.push_back('\r');
  writer.buffer.push_back(byte);
  if (writer.file != nullptr && writer.buffer.size() >= textBufferSize) flushText(writer);
}

void putText(TextWriter& writer, std::string_view text);
void putNumber(TextWriter& writer, long value);

constexpr int endOfInput = -1;

// How the file's characters are stored. A file starting with a byte order
// mark is UTF-8 or UTF-16 accordingly; one without is UTF-8 when all of it
// is valid UTF-8 holding at least one multi-byte sequence (so it might be
// Windows-1252 as well, for the stats reader to decide); anything else is
// Windows-1252 bytes, the game's own character set.
enum class TextEncoding { windows1252, utf8, utf16le, utf16be };

// Characters arrive as Windows-1252 bytes (0 to 255) whatever the file's
// encoding: a decoded character is mapped to its byte, and one that has
// none arrives as its Unicode code point, above 0xFF. Bytes that are not
// valid in a decoded file arrive as U+FFFD.
struct TextReader {
  InputFile* file = nullptr;         // nullptr: reads the memory `data` points at
  std::vector<unsigned char> buffer;  // holds file bytes as they are read
  const unsigned char* data = nullptr;  // the bytes being read: memory or buffer
  std::size_t position = 0;
  std::size_t available = 0;
  bool atEnd = false;                // no raw byte left
  std::uint64_t heldEndMarks = 0;    // 0x1A bytes known not to end the input
  int pushedBack[4] = {};
  int pushedCount = 0;
  long line = 1;                     // the line of the next character
  TextEncoding encoding = TextEncoding::windows1252;
  int decoded = -2;                  // a decoded character read ahead; -2 for none
  int heldUnit = -1;                 // a UTF-16 unit read ahead after a lone surrogate
  bool failed = false;               // a read error has been met
  bool errorAhead = false;           // one was met while deciding the encoding, after the first block
  bool byteOrderMark = false;        // the encoding was marked, not guessed
  bool oddLastByte = false;          // UTF-16 that ended with half a unit, which is left out
  // Nothing held and nothing to decode, as plainBuffer tells: kept by each
  // change of the held characters or the encoding, so that the readers'
  // fast paths test one flag.
  bool plain = true;
};

// The name of a decoded file's encoding for the transcript ("UTF-8", ...).
const char* encodingName(TextEncoding encoding);

// Readers of memory and of a file opened for reading; each decides the
// encoding first, reading the file through. It must be one that can be
// read again from its start: a pipe is read into memory first. A read
// error while deciding ends the input there, for readFailed to tell.
TextReader memoryReader(std::string_view text);
// A reader of memory holding Windows-1252 bytes, with no encoding to decide.
TextReader bytesReader(std::string_view text);
TextReader fileReader(InputFile& file);

// The slow paths of nextChar and peekChar: held characters, CR, 0x1A and
// refilling the buffer.
int nextCharSlow(TextReader& reader);
int peekCharSlow(TextReader& reader);

// Whether the bytes in the buffer from `position` on are the next
// characters as they stand (nothing held, nothing to decode), so that a
// reader may pass over them directly, minding CR and 0x1A itself.
inline bool plainBuffer(const TextReader& reader) {
  return reader.plain;
}

// Reads the rest of the input as `encoding`.
void setEncoding(TextReader& reader, TextEncoding encoding);

// Whether the next raw byte can be delivered as it is.
inline bool plainByteNext(const TextReader& reader) {
  if (!plainBuffer(reader) || reader.position >= reader.available) return false;
  const unsigned char byte = reader.data[reader.position];
  return byte != '\r' && byte != 0x1A;
}

// The next character or endOfInput.
inline int nextChar(TextReader& reader) {
  if (!plainByteNext(reader)) return nextCharSlow(reader);
  const unsigned char byte = reader.data[reader.position++];
  if (byte == '\n') ++reader.line;
  return byte;
}

// Returns a character to the reader; at most four may be held.
void unreadChar(TextReader& reader, int character);

inline int peekChar(TextReader& reader) {
  return plainByteNext(reader) ? reader.data[reader.position] : peekCharSlow(reader);
}
// Whether reading stopped on a read error rather than the file's end.
bool readFailed(const TextReader& reader);

}  // namespace platform
