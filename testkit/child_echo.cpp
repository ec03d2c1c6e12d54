// A child for the launcher's tests: prints its working folder, the
// variable ARMSMITH_CHILD_VARIABLE, each of its arguments and what it read
// on standard input, one to a line, and exits with its count of arguments.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

#if defined(_WIN32)
std::string utf8Of(const wchar_t* text) {
  std::string bytes(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr)),
                    '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(bytes.size() - 1);
  return bytes;
}
#endif

int echo(const std::vector<std::string>& arguments, const char* variable) {
  std::string printed = "folder: " + std::filesystem::current_path().u8string() + "\n";
  printed += std::string("variable: ") + (variable != nullptr ? variable : "(none)") + "\n";
  for (const std::string& argument : arguments) printed += "argument: " + argument + "\n";
  std::string input;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) input.append(buffer, read);
  printed += "input: " + input + "\n";
  std::fwrite(printed.data(), 1, printed.size(), stdout);
  return static_cast<int>(arguments.size());
}

}  // namespace

#if defined(_WIN32)
// The wide entry point, for arguments in any characters (linked with -municode).
int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::vector<std::string> arguments;
  for (int index = 1; index < argc; ++index) arguments.push_back(utf8Of(argv[index]));
  const wchar_t* variable = _wgetenv(L"ARMSMITH_CHILD_VARIABLE");
  const std::string value = variable != nullptr ? utf8Of(variable) : std::string();
  return echo(arguments, variable != nullptr ? value.c_str() : nullptr);
}
#else
int main(int argc, char** argv) {
  return echo(std::vector<std::string>(argv + 1, argv + argc), std::getenv("ARMSMITH_CHILD_VARIABLE"));
}
#endif
