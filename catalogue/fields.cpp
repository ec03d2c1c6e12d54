/*
 * Turns the one or two bytes of a field into a number by its type; the caller must keep them
 * inside the image.
 */
#include "catalogue/fields.h"

namespace catalogue {

std::int32_t readField(const std::vector<std::uint8_t>& image, std::uint32_t offset, FieldType type) {
  const std::uint8_t* bytes = image.data() + offset;
  switch (type) {
    case FieldType::u8:
      return bytes[0];
    case FieldType::s8:
      return static_cast<std::int8_t>(bytes[0]);
    case FieldType::u16:
      return bytes[0] | bytes[1] << 8;
    case FieldType::s16:
      // Bytes FE FF join to 65534, which the signed cast turns into -2.
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
    case FieldType::none:
      break;
  }
  return 0;
}

}  // namespace catalogue
