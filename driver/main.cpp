// armsmith: edit the game's item and weapon statistics through a
// tab-delimited text file.
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/file_system.h"

#if defined(_WIN32)
#include <windows.h>

// Arguments arrive as UTF-16 so that paths with any characters survive;
// the rest of the tool sees them as UTF-8.
extern "C" int wmain(int argc, wchar_t** argv);

extern "C" int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int index = 1; index < argc; ++index) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, argv[index], -1, nullptr, 0, nullptr, nullptr);
    std::string argument(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[index], -1, argument.data(), size, nullptr, nullptr);
    arguments.push_back(argument);
  }
  return finishRun(run(arguments, platform::realFileSystem()));
}
#else
int main(int argc, char** argv) {
  return finishRun(run(std::vector<std::string>(argv + 1, argv + argc), platform::realFileSystem()));
}
#endif
