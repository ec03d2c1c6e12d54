/*
 * Turns characters into file bytes and back through buffers. Written text gathers in the writer's
 * buffer until flushText hands it to the file. Reading goes up through layers: refill loads a
 * block, peekByte and nextByte step through it, the decoders build characters, rawPeek and rawNext
 * map those to Windows-1252, and nextCharSlow settles line breaks, end marks and characters given
 * back. The encoding is chosen once the first bytes are in place. Changes to held characters or to
 * the encoding must be followed by refreshPlain, because the inline fast paths rely on its flag.
 */
#include "platform/textstream.h"

#include <algorithm>
#include <cstdio>

#include "platform/charset.h"
#include "platform/durable_replace.h"
#include "platform/reading.h"

namespace platform {

// The first short write is remembered for good: later text is dropped without another attempt, so
// the buffer cannot grow without limit. Without a file the buffer is itself the result and stays
// untouched.
bool flushText(TextWriter& writer) {
  if (writer.file != nullptr && !writer.buffer.empty()) {
    if (!writer.failed &&
        writeOutput(*writer.file, writer.buffer.data(), writer.buffer.size()) != writer.buffer.size()) {
      writer.failed = true;
    }
    writer.buffer.clear();
  }
  return !writer.failed;
}

void putText(TextWriter& writer, std::string_view text) {
  // Whole runs between line breaks at once: most texts are short and hold
  // none, and a make writes thousands of them.
  for (std::size_t lineBreak = text.find('\n'); lineBreak != std::string_view::npos; lineBreak = text.find('\n')) {
    writer.buffer.append(text.data(), lineBreak);
    writer.buffer.append("\r\n", 2);
    text.remove_prefix(lineBreak + 1);
  }
  writer.buffer.append(text.data(), text.size());
  if (writer.file != nullptr && writer.buffer.size() >= textBufferSize) flushText(writer);
}

void putNumber(TextWriter& writer, long value) {
  // Decimal digits written backwards; printf would cost more than the rest
  // of a make run together.
  char digits[24];
  char* cursor = digits + sizeof digits;
  // Negating as unsigned also works for the lowest long, whose positive value does not fit a long.
  // For -120 the magnitude is 120; the loop stores 0, 2 and 1 from the back, and the sign goes in
  // front.
  unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--cursor = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--cursor = '-';
  writer.buffer.append(cursor, static_cast<std::size_t>(digits + sizeof digits - cursor));
}

namespace {

// Differs from endOfInput, since the end of the input can itself be the result held in `decoded`.
constexpr int noDecoded = -2;

// Overwrites the whole buffer, so it may be called only when the current block is used up or is to
// be read again. Memory has no further block and ends here; an error met while choosing the
// encoding is reported here too, after the first block has been delivered.
bool refill(TextReader& reader) {
  if (reader.atEnd) return false;
  if (reader.file == nullptr || reader.errorAhead) {
    reader.failed = reader.errorAhead;
    reader.atEnd = true;
    return false;
  }
  reader.available = readInput(*reader.file, reader.buffer.data(), reader.buffer.size());
  reader.data = reader.buffer.data();
  reader.position = 0;
  reader.failed = inputFailed(*reader.file);
  if (reader.available == 0) {
    reader.atEnd = true;
    return false;
  }
  return true;
}

int peekByte(TextReader& reader) {
  if (reader.position == reader.available && !refill(reader)) return endOfInput;
  return reader.data[reader.position];
}

int nextByte(TextReader& reader) {
  const int byte = peekByte(reader);
  if (byte != endOfInput) ++reader.position;
  return byte;
}

int decodeUtf8(TextReader& reader) {
  Utf8Decoder decoder;
  for (;;) {
    const int byte = peekByte(reader);
    if (byte == endOfInput) return decoder.pending > 0 ? static_cast<int>(replacementCharacter) : endOfInput;
    const int result = feedUtf8(decoder, static_cast<unsigned char>(byte));
    // The byte is left unread in this case, so that it can begin the next character; after
    // utf8Invalid it has been consumed.
    if (result == utf8InvalidBefore) return static_cast<int>(replacementCharacter);
    ++reader.position;
    if (result == utf8Invalid) return static_cast<int>(replacementCharacter);
    if (result != utf8NeedsMore) return result;
  }
}

// One UTF-16 unit, or endOfInput; a lone last byte is an invalid unit.
int nextUnit(TextReader& reader) {
  if (reader.heldUnit >= 0) {
    const int unit = reader.heldUnit;
    reader.heldUnit = -1;
    return unit;
  }
  const int first = nextByte(reader);
  if (first == endOfInput) return endOfInput;
  const int second = nextByte(reader);
  if (second == endOfInput) {
    reader.oddLastByte = true;
    return endOfInput;
  }
  return reader.encoding == TextEncoding::utf16le ? first | second << 8 : first << 8 | second;
}

int decodeUtf16(TextReader& reader) {
  const int unit = nextUnit(reader);
  if (unit == endOfInput || unit < 0xD800 || unit > 0xDFFF) return unit;
  if (unit >= 0xDC00) return static_cast<int>(replacementCharacter);
  const int low = nextUnit(reader);
  // The units D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is U+1F600.
  if (low >= 0xDC00 && low <= 0xDFFF) return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  // The unit after a lone high surrogate may be a character of its own, so it is kept for the next
  // call.
  reader.heldUnit = low == endOfInput ? -1 : low;
  return static_cast<int>(replacementCharacter);
}

// The next character of the file before CR LF and end marks are looked at.
int rawPeek(TextReader& reader) {
  if (reader.encoding == TextEncoding::windows1252) return peekByte(reader);
  // Decoding consumes bytes, so the result is kept until rawNext takes it, and repeated peeks see
  // the same character.
  if (reader.decoded == noDecoded) {
    const int character = reader.encoding == TextEncoding::utf8 ? decodeUtf8(reader) : decodeUtf16(reader);
    reader.decoded = character == endOfInput ? endOfInput : windows1252Of(static_cast<char32_t>(character));
  }
  return reader.decoded;
}

int rawNext(TextReader& reader) {
  if (reader.encoding == TextEncoding::windows1252) return nextByte(reader);
  const int character = rawPeek(reader);
  if (character != endOfInput) reader.decoded = noDecoded;
  return character;
}

bool startsWith(const TextReader& reader, std::string_view mark) {
  return reader.available >= mark.size() &&
         std::equal(mark.begin(), mark.end(), reader.data, [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

// What a UTF-8 check has seen so far.
struct Utf8Scan {
  Utf8Decoder decoder;
  bool valid = true;
  bool multiByte = false;
};

void scanUtf8(Utf8Scan& scan, const unsigned char* bytes, std::size_t count) {
  for (std::size_t index = 0; index < count && scan.valid; ++index) {
    // ASCII outside a sequence skips the decoder; within one it must reach the decoder, which then
    // sees the sequence broken. The state lasts between calls, so a sequence may span two blocks.
    if (bytes[index] < 0x80 && scan.decoder.pending == 0) continue;
    const int result = feedUtf8(scan.decoder, bytes[index]);
    if (result == utf8Invalid || result == utf8InvalidBefore) scan.valid = false;
    if (result > 0x7F) scan.multiByte = true;
  }
}

// Decides the encoding from the bytes in the buffer (the first block of a
// file, or all of memory) and, for a file whose first block is valid UTF-8,
// from the rest of it.
void chooseEncoding(TextReader& reader) {
  const struct {
    std::string_view mark;
    TextEncoding encoding;
  } marks[] = {{"\xEF\xBB\xBF", TextEncoding::utf8},
               {"\xFF\xFE", TextEncoding::utf16le},
               {"\xFE\xFF", TextEncoding::utf16be}};
  for (const auto& entry : marks) {
    if (startsWith(reader, entry.mark)) {
      reader.encoding = entry.encoding;
      reader.byteOrderMark = true;
      reader.position = entry.mark.size();
      return;
    }
  }
  Utf8Scan scan;
  scanUtf8(scan, reader.data, reader.available);
  if (!scan.valid) return;
  // A block that did not fill the buffer is taken for the whole file, which needs no look ahead.
  if (reader.file != nullptr && reader.available == reader.buffer.size() && inputRewindable(*reader.file)) {
    std::vector<unsigned char> block(reader.buffer.size());
    bool readOn = false;
    for (std::size_t count; scan.valid && (count = readInput(*reader.file, block.data(), block.size())) > 0;) {
      scanUtf8(scan, block.data(), count);
      readOn = true;
    }
    if (inputFailed(*reader.file) || (readOn && !rewindInput(*reader.file))) {
      // The first block is read as it stands, and the error is met after
      // it, where it would have been without this look ahead.
      reader.errorAhead = true;
      return;
    }
    // After the rewind the first block is loaded again, which leaves the file standing at the
    // second block, where the next refill must go on.
    if (readOn) refill(reader);
    if (!scan.valid) return;
  }
  // Pure ASCII stays Windows-1252: it reads the same and keeps the fast path open. A sequence cut
  // off at the end also rules UTF-8 out.
  if (scan.valid && scan.decoder.pending == 0 && scan.multiByte) reader.encoding = TextEncoding::utf8;
}

void refreshPlain(TextReader& reader) {
  reader.plain = reader.pushedCount == 0 && reader.heldEndMarks == 0 && reader.encoding == TextEncoding::windows1252;
}

}  // namespace

void setEncoding(TextReader& reader, TextEncoding encoding) {
  reader.encoding = encoding;
  refreshPlain(reader);
}

const char* encodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::utf8:
      return "UTF-8";
    case TextEncoding::utf16le:
      return "UTF-16 LE";
    case TextEncoding::utf16be:
      return "UTF-16 BE";
    case TextEncoding::windows1252:
      break;
  }
  return "Windows-1252";
}

TextReader memoryReader(std::string_view text) {
  TextReader reader;
  reader.data = reinterpret_cast<const unsigned char*>(text.data());
  reader.available = text.size();
  chooseEncoding(reader);
  refreshPlain(reader);
  return reader;
}

// The defaults of a new reader already suit such bytes, so a byte order mark arrives as ordinary
// characters.
TextReader bytesReader(std::string_view text) {
  TextReader reader;
  reader.data = reinterpret_cast<const unsigned char*>(text.data());
  reader.available = text.size();
  return reader;
}

// The first block must be loaded before chooseEncoding can judge it. The reader keeps the file's
// address, so the file must outlive it, and `data` points into its own buffer, which a move
// preserves but a copy does not.
TextReader fileReader(InputFile& file) {
  TextReader reader;
  reader.file = &file;
  reader.buffer.resize(textBufferSize);
  reader.data = reader.buffer.data();
  refill(reader);
  chooseEncoding(reader);
  refreshPlain(reader);
  return reader;
}

// Characters given back come first, then held end marks, then new input; another order would
// deliver them out of sequence.
int nextCharSlow(TextReader& reader) {
  int character;
  if (reader.pushedCount > 0) {
    character = reader.pushedBack[--reader.pushedCount];
  } else if (reader.heldEndMarks > 0) {
    --reader.heldEndMarks;
    character = 0x1A;
  } else {
    character = rawNext(reader);
    if (character == '\r') {
      if (rawPeek(reader) == '\n') character = rawNext(reader);
    } else if (character == 0x1A) {
      // Counting the run keeps memory fixed however long it is.
      std::uint64_t run = 1;
      while (rawPeek(reader) == 0x1A) {
        rawNext(reader);
        ++run;
      }
      if (rawPeek(reader) == endOfInput) return endOfInput;
      // With three marks before an A, this call returns the first, two stay held for the next
      // calls, and the A follows. A run that meets the end is swallowed whole.
      reader.heldEndMarks = run - 1;
    }
  }
  refreshPlain(reader);
  if (character == '\n') ++reader.line;
  return character;
}

// The last character given back is the first delivered again. A line break lowers the count
// because nextCharSlow will count it once more. The end of input can be given back too, and takes
// a place like any character.
void unreadChar(TextReader& reader, int character) {
  if (character == '\n') --reader.line;
  reader.pushedBack[reader.pushedCount++] = character;
  refreshPlain(reader);
}

// The character given back clears `plain`, so the next read takes the slow path, which delivers it
// and works the flag out anew.
int peekCharSlow(TextReader& reader) {
  const int character = nextCharSlow(reader);
  unreadChar(reader, character);
  return character;
}

bool readFailed(const TextReader& reader) {
  return reader.failed;
}

}  // namespace platform
