/*
 * Finds a build by scanning the layout rows for an exact file size.
 */
#include "catalogue/versions.h"

namespace catalogue {
int detectVersion(std::uint64_t length) {
  for (int index = 0; index < versionCount; ++index) {
    if (versionLayouts[index].fileSize == length) return index;
  }
  return noVersion;
}

}  // namespace catalogue
