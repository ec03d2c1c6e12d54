// The outcome of one step: ok, or a failure carrying its message in the
// tool's words, ready to print. Every step below the modes returns one and
// prints nothing; the mode prints the message once and ends the run with
// status 1.
//
// A failure may also carry the system's reason: its error (errno's or
// GetLastError's value and text) and what it means for a player, the
// cause, with the file it concerns. The tool's messages keep their own
// wording; the one printer adds a line saying the cause and what to do.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

namespace platform {

#if defined(__GNUC__)
#define ARMSMITH_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define ARMSMITH_PRINTF_FORMAT(f, a)
#endif

// What stood in the way of changing a file, as far as the system told.
enum class Cause {
  none,          // no cause a player can act on (a missing folder, a folder where the file should be)
  heldOpen,      // another program holds the file open (a sharing violation, ETXTBSY, EBUSY)
  noPermission,  // the user may not change the file or its folder
  readOnlyFile,  // the file is marked read-only (Windows)
  readOnlyDisk,  // the file lies on a medium that cannot be written
  diskFull,      // the disk (or the user's quota) is full
};

class Status {
 public:
  // What went wrong, beyond the message: a caller that must act on it (the
  // driver shows the usage for an executable it could not open).
  enum class Code { ok, failed, notOpened };

  Status() = default;
  static Status failure(std::string message, std::string reason = {}) {
    return Status(Code::failed, std::move(message), std::move(reason));
  }
  static Status notOpened(std::string message) { return Status(Code::notOpened, std::move(message), {}); }
  // A failure the system explained: `error` is errno (or, on Windows, the
  // error GetLastError gave), `cause` what it means for `file`.
  static Status systemFailure(std::string message, std::string reason, int error, Cause cause, std::string file) {
    Status status(Code::failed, std::move(message), std::move(reason));
    status.error_ = error;
    status.cause_ = cause;
    status.causeFile_ = std::move(file);
    return status;
  }

  bool ok() const { return code_ == Code::ok; }
  Code code() const { return code_; }
  // The message, with its own line breaks; empty when ok.
  const std::string& message() const { return message_; }
  // The system's reason for the failure, where there was one.
  const std::string& reason() const { return reason_; }
  // The system's error, 0 when it gave none.
  int systemError() const { return error_; }
  Cause cause() const { return cause_; }
  // The path of the file the cause concerns (UTF-8, links followed), where
  // there is a cause.
  const std::string& causeFile() const { return causeFile_; }

 private:
  Status(Code code, std::string message, std::string reason)
      : code_(code), message_(std::move(message)), reason_(std::move(reason)) {}

  Code code_ = Code::ok;
  std::string message_;
  std::string reason_;
  int error_ = 0;
  Cause cause_ = Cause::none;
  std::string causeFile_;
};

// printf into a string, for composing messages.
std::string formattedList(const char* format, va_list arguments) ARMSMITH_PRINTF_FORMAT(1, 0);

inline std::string formattedList(const char* format, va_list arguments) {
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

std::string formatted(const char* format, ...) ARMSMITH_PRINTF_FORMAT(1, 2);

inline std::string formatted(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = formattedList(format, arguments);
  va_end(arguments);
  return text;
}

// A failure whose message is composed printf-style.
Status failure(const char* format, ...) ARMSMITH_PRINTF_FORMAT(1, 2);

inline Status failure(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string message = formattedList(format, arguments);
  va_end(arguments);
  return Status::failure(std::move(message));
}

}  // namespace platform
