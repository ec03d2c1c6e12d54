// A text cell's field in the game: where its characters are stored and how,
// for the cells that store a text, the checks that refuse one and the
// decision on a text given twice. A plain value; nothing here fails.
#pragma once

#include <cstdint>

#include "stores/descriptions.h"

namespace statsfile {

// A text being stored into its field, a character at a time.
struct TextField {
  enum class Kind { description, firstName, secondName, sText };
  Kind kind = Kind::sText;
  int number = 0;                 // the record's number
  const char* label = nullptr;    // a description text's heading
  std::uint8_t* first = nullptr;  // the byte of its first character
  int stride = 1;                 // 2 for texts of 16-bit units
  int limit = 0;                  // characters the field holds
  int length = 0;                 // characters stored so far
  // In a mod, the bytes the first characters overwrite, put back when the
  // cell turns out to be the empty-text mark.
  bool mod = false;
  std::uint8_t saved[16] = {};
  int index = 0;                        // among all texts, for the target's text writes
  // The field in the game, when the text is read aside: `first` is then
  // the text writes' `aside`, and `target` holds the text as the game or an
  // earlier cell left it. Null when the text is stored in place.
  std::uint8_t* target = nullptr;
};

// The character stored at `index`, as typed (a description's decoded).
inline std::uint8_t storedCharacter(const TextField& field, int index) {
  const std::uint8_t byte = field.first[index * field.stride];
  return field.kind == TextField::Kind::description ? stores::decodeDescChar(byte) : byte;
}

}  // namespace statsfile
