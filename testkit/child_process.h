// Test support: starts a program as a child process in a folder of its own
// and waits for it. The one launcher of the tests' children: the end-to-end
// tests run armsmith through it in a game folder, and a test runs its own
// test program again through it in its folder. Built with the tests alone.
//
// The child's standard output and standard error go into one file, its
// standard input comes from a file or from nothing (the null device), and
// its arguments reach it as given, one argument each, whatever characters
// they hold: on Windows they are quoted as the C runtime splits a command
// line, elsewhere as a POSIX shell splits one.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

struct ChildRun {
  std::filesystem::path program;
  std::vector<std::string> arguments;  // UTF-8
  std::filesystem::path folder;        // the child's working directory
  std::filesystem::path output;        // standard output and error, written anew
  std::filesystem::path input;         // standard input; the null device when empty
  // Variables set for the child alone, in the parent's environment
  // besides.
  std::vector<std::pair<std::string, std::string>> environment;
  // Run as root on Linux: the child runs as the unprivileged user nobody
  // (65534), for whom file permissions apply as they do to a player. No
  // effect on Windows, nor for an ordinary user.
  bool withoutPrivileges = false;
};

struct ChildResult {
  int status = -1;      // the child's exit status; -1 if it did not start or did not exit
  std::string failure;  // why it did not start, empty when it did
};

// Starts `run.program` and waits for it to end; returns its exit status.
// On Windows the program is started directly, not through cmd.exe. Under
// Wine, with many tests at once, a start can fail for want of resources;
// that says nothing about the program, so a failed start is tried again, up
// to five times. Elsewhere a shell starts it. On failure returns status -1
// with `failure` saying why.
ChildResult runChild(const ChildRun& run);

// The path of the program running this code.
std::filesystem::path thisProgram();

#if defined(_WIN32)
// UTF-8 as the wide characters Windows' interfaces take.
std::wstring wideOf(const std::string& text);
#else
// A word for a POSIX shell command line, quoted so that it stays one word.
std::string quotedForShell(const std::string& text);
#endif

}  // namespace testkit
