#include "platform/textstream.h"

#include <cstdio>

namespace platform {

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
  for (const char byte : text) putByte(writer, byte);
}

void putNumber(TextWriter& writer, long value) {
  // Decimal digits written backwards; printf would cost more than the rest
  // of a make run together.
  char digits[24];
  char* cursor = digits + sizeof digits;
  unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--cursor = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--cursor = '-';
  writer.buffer.append(cursor, static_cast<std::size_t>(digits + sizeof digits - cursor));
}

namespace {

bool refill(TextReader& reader) {
  if (reader.atEnd) return false;
  if (reader.file == nullptr) {
    reader.atEnd = true;
    return false;
  }
  reader.available = readInput(*reader.file, reader.buffer.data(), reader.buffer.size());
  reader.data = reader.buffer.data();
  reader.position = 0;
  if (reader.available == 0) {
    reader.atEnd = true;
    return false;
  }
  return true;
}

int rawPeek(TextReader& reader) {
  if (reader.position == reader.available && !refill(reader)) return endOfInput;
  return reader.data[reader.position];
}

int rawNext(TextReader& reader) {
  const int byte = rawPeek(reader);
  if (byte != endOfInput) ++reader.position;
  return byte;
}

}  // namespace

TextReader memoryReader(std::string_view text) {
  TextReader reader;
  reader.data = reinterpret_cast<const unsigned char*>(text.data());
  reader.available = text.size();
  return reader;
}

TextReader fileReader(InputFile& file) {
  TextReader reader;
  reader.file = &file;
  reader.buffer.resize(textBufferSize);
  reader.data = reader.buffer.data();
  return reader;
}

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
      reader.heldEndMarks = run - 1;
    }
  }
  if (character == '\n') ++reader.line;
  return character;
}

void unreadChar(TextReader& reader, int character) {
  if (character == '\n') --reader.line;
  reader.pushedBack[reader.pushedCount++] = character;
}

int peekCharSlow(TextReader& reader) {
  const int character = nextCharSlow(reader);
  unreadChar(reader, character);
  return character;
}

bool readFailed(const TextReader& reader) {
  return reader.file != nullptr && inputFailed(*reader.file);
}

}  // namespace platform
