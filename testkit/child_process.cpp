/*
 * Starts a child program, waits for it and turns its end into a ChildResult. On Windows the
 * arguments are joined into one quoted command line for CreateProcessW, and the child's variables
 * are set in this process for the length of the call; elsewhere a shell command is composed and
 * given to std::system. Because the Windows way changes the environment of the whole process,
 * calls must not overlap with other threads that read or set variables.
 */
#include "testkit/child_process.h"

#include <cstdlib>
#include <fstream>
#include <optional>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testkit {

#if defined(_WIN32)
// The first call only measures. A length of -1 makes the count include the closing null, which the
// resize drops again: a text of one "é" measures 2 and ends as 1 unit.
std::wstring wideOf(const std::string& text) {
  std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  wide.resize(wide.size() - 1);
  return wide;
}
#endif

namespace {

#if defined(_WIN32)
// One argument as the C runtime splits a command line: backslashes double
// only before a quote.
std::wstring quotedArgument(const std::wstring& argument) {
  // The quotes are put on even when nothing needs them, so an empty argument still arrives as one.
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t character : argument) {
    if (character == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Before a quote they
    // double and one more escapes the quote: one backslash and a quote become three backslashes
    // and a quote. Before another character they stay as they were.
    result.append(character == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    result += character;
  }
  // Backslashes at the end stand before the closing quote, which would be taken as escaped if they
  // were not doubled.
  result.append(2 * backslashes, L'\\');
  return result + L"\"";
}

// A variable of the process's environment, or none.
std::optional<std::wstring> variable(const std::wstring& name) {
  // The measuring call counts the closing null and the reading call does not, so a variable that
  // is set but empty measures 1 and becomes an empty text, distinct from none.
  const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
  return value;
}

// The child inherits the environment as it is when it starts: the
// variables are set for the start and put back as they were afterwards.
struct EnvironmentForChild {
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;

  explicit EnvironmentForChild(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& [name, value] : variables) {
      const std::wstring wideName = wideOf(name);
      // The old value has to be read before the new one is set over it.
      saved.emplace_back(wideName, variable(wideName));
      SetEnvironmentVariableW(wideName.c_str(), wideOf(value).c_str());
    }
  }
  ~EnvironmentForChild() {
    // Goes backwards so that a name given twice ends right: with X at a, then set to b and to c,
    // the saved values are a and b, and a must be put back last.
    for (auto entry = saved.rbegin(); entry != saved.rend(); ++entry) {
      // A null value removes a variable that did not exist before.
      SetEnvironmentVariableW(entry->first.c_str(), entry->second ? entry->second->c_str() : nullptr);
    }
  }
  // A copy would restore the variables a second time, when it is destroyed.
  EnvironmentForChild(const EnvironmentForChild&) = delete;
  EnvironmentForChild& operator=(const EnvironmentForChild&) = delete;
};
#endif

}  // namespace

#if !defined(_WIN32)
// Within single quotes a shell expands nothing, but a single quote cannot stand there. It is
// written by closing the quotes, adding an escaped quote and opening them again: it's becomes
// 'it'\''s'.
std::string quotedForShell(const std::string& text) {
  std::string result = "'";
  for (const char character : text) {
    if (character == '\'') {
      result += "'\\''";
    } else {
      result += character;
    }
  }
  return result + "'";
}
#endif

std::filesystem::path thisProgram() {
#if defined(_WIN32)
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    // A path that does not fit is cut and the returned length equals the buffer's size, so only a
    // smaller length proves it whole; otherwise the buffer doubles, from 260 to 520 and on.
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length < program.size()) {
      program.resize(length);
      return program;
    }
    program.resize(program.size() * 2);
  }
#else
  return std::filesystem::read_symlink("/proc/self/exe");
#endif
}

ChildResult runChild(const ChildRun& run) {
  ChildResult result;
#if defined(_WIN32)
  // CreateProcessW gets no separate program name below and takes it from the first word here, so a
  // path with spaces needs the quotes.
  std::wstring commandLine = quotedArgument(run.program.wstring());
  for (const std::string& argument : run.arguments) commandLine += L" " + quotedArgument(wideOf(argument));
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Must outlive all the attempts; the old values come back when the function returns.
  const EnvironmentForChild environment(run.environment);
  for (int attempt = 1; attempt <= 5; ++attempt) {
    HANDLE output = CreateFileW(run.output.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE input = CreateFileW(run.input.empty() ? L"NUL" : run.input.wstring().c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line it is given, so each attempt gets a fresh
    // copy.
    std::wstring mutableLine = commandLine;
    const bool started = output != INVALID_HANDLE_VALUE && input != INVALID_HANDLE_VALUE &&
                         CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        run.folder.wstring().c_str(), &startup, &process);
    // Read before the handles are closed, as a later call may overwrite the last error.
    const DWORD startError = started ? 0 : GetLastError();
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (started) {
      // Waits without a limit: a child that never ends holds its test up.
      WaitForSingleObject(process.hProcess, INFINITE);
      DWORD exitCode = 0;
      GetExitCodeProcess(process.hProcess, &exitCode);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
      result.status = static_cast<int>(exitCode);
      // An earlier attempt may have left its reason here, and `failure` must be empty once the
      // program has started.
      result.failure.clear();
      return result;
    }
    result.failure = "the program did not start: error " + std::to_string(startError);
    Sleep(100 * static_cast<DWORD>(attempt));
  }
  return result;
#else
  std::string command = "cd " + quotedForShell(run.folder.u8string()) + " && ";
  // An assignment before a command holds for that command alone. The name goes in unquoted, so it
  // must be a plain shell variable name.
  for (const auto& [name, value] : run.environment) command += name + "=" + quotedForShell(value) + " ";
  if (run.withoutPrivileges && geteuid() == 0) {
    command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    // The output file must be writable for the user the run drops to.
    { std::ofstream created(run.output, std::ios::binary | std::ios::trunc); }
    std::filesystem::permissions(run.output, std::filesystem::perms::all);
  }
  command += quotedForShell(run.program.u8string());
  for (const std::string& argument : run.arguments) command += " " + quotedForShell(argument);
  // The shell opens these files after the cd, so a relative path would count from `run.folder`
  // here but from the parent's folder on Windows; callers should give absolute ones.
  command += " >" + quotedForShell(run.output.u8string()) + " 2>&1 <" +
             (run.input.empty() ? std::string("/dev/null") : quotedForShell(run.input.u8string()));
  const int waitStatus = std::system(command.c_str());
  if (waitStatus == -1) {
    result.failure = "the shell did not start";
    return result;
  }
  // A program the shell cannot find still counts as an exit, with the shell's status 127 and an
  // empty `failure`.
  result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  return result;
#endif
}

}  // namespace testkit
