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
  char digits[24];
  const int length = std::snprintf(digits, sizeof digits, "%ld", value);
  writer.buffer.append(digits, static_cast<std::size_t>(length));
}

namespace {

bool refill(TextReader& reader) {
  if (reader.atEnd) return false;
  if (reader.file == nullptr) {
    reader.atEnd = true;
    return false;
  }
  reader.available = readInput(*reader.file, reader.buffer.data(), reader.buffer.size());
  reader.position = 0;
  if (reader.available == 0) {
    reader.atEnd = true;
    return false;
  }
  return true;
}

const unsigned char* rawData(const TextReader& reader) {
  return reader.file == nullptr ? reinterpret_cast<const unsigned char*>(reader.memory.data())
                                : reader.buffer.data();
}

int rawPeek(TextReader& reader) {
  if (reader.position == reader.available && !refill(reader)) return endOfInput;
  return rawData(reader)[reader.position];
}

int rawNext(TextReader& reader) {
  const int byte = rawPeek(reader);
  if (byte != endOfInput) ++reader.position;
  return byte;
}

}  // namespace

TextReader memoryReader(std::string_view text) {
  TextReader reader;
  reader.memory = text;
  reader.available = text.size();
  return reader;
}

TextReader fileReader(InputFile& file) {
  TextReader reader;
  reader.file = &file;
  reader.buffer.resize(textBufferSize);
  return reader;
}

int nextChar(TextReader& reader) {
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

int peekChar(TextReader& reader) {
  const int character = nextChar(reader);
  unreadChar(reader, character);
  return character;
}

bool readFailed(const TextReader& reader) {
  return reader.file != nullptr && inputFailed(*reader.file);
}

}  // namespace platform
