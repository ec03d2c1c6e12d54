#include "catalogue/fields.h"

namespace catalogue {

bool inRange(int version, int category, int item) {
  const CategoryLayout& layout = categoryLayout(version, category);
  return layout.first <= item && item <= layout.last;
}

std::uint32_t fieldAddress(int version, int category, const StatField& field, int item) {
  const CategoryLayout& layout = categoryLayout(version, category);
  return static_cast<std::uint32_t>(layout.base + (item - layout.first) * layout.stride + field.offset);
}

bool canCarryAttachments(int version, int item) {
  return item <= categoryLayout(version, weaponsCategory).last;
}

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
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
    case FieldType::none:
      break;
  }
  return 0;
}

void writeField(std::vector<std::uint8_t>& image, std::uint32_t offset, FieldType type, std::int32_t value) {
  std::uint8_t* bytes = image.data() + offset;
  const auto bits = static_cast<std::uint32_t>(value);
  switch (type) {
    case FieldType::u8:
    case FieldType::s8:
      bytes[0] = static_cast<std::uint8_t>(bits);
      break;
    case FieldType::u16:
    case FieldType::s16:
      bytes[0] = static_cast<std::uint8_t>(bits);
      bytes[1] = static_cast<std::uint8_t>(bits >> 8);
      break;
    case FieldType::none:
      break;
  }
}

}  // namespace catalogue
