#include "catalogue/versions.h"

namespace catalogue {
namespace {

int selectedVersion = 0;

}  // namespace

int detectVersion(std::uint64_t length) {
  for (int index = 0; index < versionCount; ++index) {
    if (versionLayouts[index].fileSize == length) return index;
  }
  return noVersion;
}

void selectVersion(int index) {
  selectedVersion = index;
}

int currentVersion() {
  return selectedVersion;
}

const VersionLayout& currentLayout() {
  return versionLayouts[selectedVersion];
}

const CategoryLayout& categoryLayout(int category) {
  return categoryLayouts[selectedVersion][category];
}

}  // namespace catalogue
