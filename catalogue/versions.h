// The supported builds of the game's executable and where each keeps its
// data. A build is recognised by its exact file size alone; its row gives the
// offsets of the attachment table, the two A name tables and the S text
// table, and the placement of the six stat categories.
//
// A build is named by its row's index (0 to versionCount - 1): the loaded
// executable carries it, and every lookup takes it.
#pragma once

#include <cstdint>

namespace catalogue {

struct VersionLayout {
  const char* label;
  std::uint32_t fileSize;
  std::uint32_t attachStart;
  std::uint32_t attachEnd;
  std::uint32_t aSecond;  // the A names printed in the third column of A lines
  std::uint32_t aFirst;   // the A names printed in the second column
  std::uint32_t sTexts;
};

inline constexpr int versionCount = 5;

inline constexpr VersionLayout versionLayouts[versionCount] = {
    {"V1.12.11 QZ", 2793503, 0x22E81C, 0x22EAF4, 0x231344, 0x2315EC, 0x259304},
    {"V1.05", 2826240, 0x236320, 0x2365F8, 0x239038, 0x2392E0, 0x261278},
    {"V1.05r", 2818048, 0x236320, 0x2365F8, 0x239038, 0x2392E0, 0x261278},
    {"V1.02 Dutch", 2703360, 0x21BD24, 0x21BFFC, 0x21E9CC, 0x21EC74, 0x247874},
    {"V1.02r", 2439168, 0x203420, 0x2036F8, 0x205DA8, 0x206050, 0x22CD90},
};

struct CategoryLayout {
  std::int32_t base;
  std::int32_t first;
  std::int32_t last;
  std::int32_t stride;
  const char* label;
};

inline constexpr int categoryCount = 6;
inline constexpr int weaponsCategory = 0;

inline constexpr CategoryLayout categoryLayouts[versionCount][categoryCount] = {
    {{0x22EE28, 0, 65, 26, "Weapons"},
     {0x22CBF8, 0, 350, 20, "All Items"},
     {0x22F544, 71, 118, 3, "Ammo Clips"},
     {0x22F5E0, 161, 198, 3, "Armour"},
     {0x22F651, 131, 160, 7, "Explosives"},
     {0x26FF20, 0, 350, 2, "Kestrel's"}},
    {{0x236938, 0, 65, 26, "Weapons"},
     {0x2346F8, 0, 350, 20, "All Items"},
     {0x237058, 71, 118, 3, "Ammo Clips"},
     {0x2370E8, 161, 198, 3, "Armour"},
     {0x237158, 131, 160, 7, "Explosives"},
     {0x277E50, 0, 350, 2, "Kestrel's"}},
    {{0x236938, 0, 65, 26, "Weapons"},
     {0x2346F8, 0, 350, 20, "All Items"},
     {0x237058, 71, 118, 3, "Ammo Clips"},
     {0x2370E8, 161, 198, 3, "Armour"},
     {0x237158, 131, 160, 7, "Explosives"},
     {0x277E50, 0, 350, 2, "Kestrel's"}},
    {{0x21C328, 0, 65, 26, "Weapons"},
     {0x21A100, 0, 350, 20, "All Items"},
     {0x21CA44, 71, 118, 3, "Ammo Clips"},
     {0x21CAD0, 161, 198, 3, "Armour"},
     {0x21CB41, 131, 160, 7, "Explosives"},
     {0x25E3B0, 0, 350, 2, "Kestrel's"}},
    {{0x203C80, 0, 65, 26, "Weapons"},
     {0x2017F8, 0, 350, 20, "All Items"},
     {0x2043A0, 71, 118, 3, "Ammo Clips"},
     {0x204430, 161, 198, 3, "Armour"},
     {0x2044A0, 131, 160, 7, "Explosives"},
     {0x2439E0, 0, 350, 2, "Kestrel's"}},
};

// Every table of the executable that the tool reads and writes.
inline constexpr int itemCount = 351;           // item numbers 0 to 350
inline constexpr int aNameCount = 17;           // A numbers 0 to 16
inline constexpr int aNameUnits = 20;           // 16-bit units per A name
inline constexpr int aNameBytes = aNameUnits * 2;
inline constexpr int sTextCount = 291;          // S numbers 0 to 290
inline constexpr int sTextBytes = 255;
inline constexpr int attachmentSlots = 182;     // entries of the attachment table

inline constexpr int noVersion = -1;

// The index of the first row whose fileSize is `length`, or noVersion.
int detectVersion(std::uint64_t length);

// Where, in build `version`'s executable, A name `number` (0 to 16) starts:
// its first name, printed in the second column of an A line, or with
// `second` its second name, printed in the third. The one place that turns
// an A record into a file offset.
constexpr std::uint32_t aNameAddress(int version, bool second, int number) {
  const VersionLayout& layout = versionLayouts[version];
  return (second ? layout.aSecond : layout.aFirst) + static_cast<std::uint32_t>(number) * aNameBytes;
}

// Where, in build `version`'s executable, S text `number` (0 to 290) starts.
constexpr std::uint32_t sTextAddress(int version, int number) {
  return versionLayouts[version].sTexts + static_cast<std::uint32_t>(number) * sTextBytes;
}

// Build `version`'s placement of category 0 to 5.
constexpr const CategoryLayout& categoryLayout(int version, int category) {
  return categoryLayouts[version][category];
}

}  // namespace catalogue
