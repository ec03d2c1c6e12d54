// The workbook's own escape of characters XML cannot hold, _xHHHH_:
// _x000D_ is a carriage return, _x005F_ an underscore (so _x005F_x0041_ is
// the text _x0041_). The reader decodes it; the writer protects texts that
// already look like it. Internal to the workbook module.
#pragma once

#include <cstddef>
#include <type_traits>

namespace workbook {

inline bool isHexDigit(char32_t character) {
  return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'F') ||
         (character >= 'a' && character <= 'f');
}

// Whether `text` holds an escape at `index`: "_x", four hex digits, "_".
template <typename Text>
bool escapeAt(const Text& text, std::size_t index) {
  if (text[index] != '_' || index + 6 >= text.size() || text[index + 1] != 'x' || text[index + 6] != '_') return false;
  for (std::size_t digit = index + 2; digit < index + 6; ++digit) {
    if (!isHexDigit(static_cast<char32_t>(static_cast<std::make_unsigned_t<typename Text::value_type>>(text[digit])))) {
      return false;
    }
  }
  return true;
}

}  // namespace workbook
