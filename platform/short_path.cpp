/*
 * Tries the path as given and then its short form on Windows, and accepts a conversion only if no
 * character was lost on the way.
 */
#include "platform/short_path.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform {

std::string narrowLibraryPath(const Path& file) {
#if defined(_WIN32)
  const auto narrow = [](const std::wstring& wide) {
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy) return std::string();
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, result.data(), length, nullptr, &lossy);
    // Passing -1 as the source length makes the count include the terminating null, so a path of
    // three ASCII characters gives 4 and is cut back to 3.
    result.resize(static_cast<std::size_t>(length - 1));
    return lossy ? std::string() : result;
  };
  std::string path = narrow(file.wstring());
  if (!path.empty()) return path;
  std::wstring shortPath(MAX_PATH, L'\0');
  const DWORD length = GetShortPathNameW(file.c_str(), shortPath.data(), MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "";
  shortPath.resize(length);
  return narrow(shortPath);
#else
  return file.string();
#endif
}


}  // namespace platform
