/*
 * Checks how systemFailure turns the error left by a failed system call into a Status with a
 * message, cause, error number, reason and file. The first test plants each error by hand and
 * calls it directly; the second makes one step of replaceFile fail through a wrapped file system.
 * The last, for Windows, uses real files that are held open or marked read-only. Errors travel in
 * errno and, on Windows, GetLastError, which later calls may overwrite, so the order of the lines
 * matters.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/durable_replace.h"
#include "testkit/faulty_file_system.h"
#include "testkit/test_folder.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform {
namespace {

class SystemFailure : public testkit::WorkingFolderTest {};

// The system's error, as the failing call left it, becomes the status's
// error and cause.
TEST_F(SystemFailure, TheSystemsErrorBecomesTheCause) {
  const struct {
    const char* name;
    int error;
    // Just one of the two errors is nonzero in each row, which the systemError check below uses to
    // pick the expected number.
    unsigned long windowsError;
    Cause cause;
  } cases[] = {
#if defined(_WIN32)
      {"sharing violation", 0, ERROR_SHARING_VIOLATION, Cause::heldOpen},
      {"lock violation", 0, ERROR_LOCK_VIOLATION, Cause::heldOpen},
      {"full disk", 0, ERROR_DISK_FULL, Cause::diskFull},
      {"full disk, told by the C runtime", ENOSPC, 0, Cause::diskFull},
      {"write-protected medium", 0, ERROR_WRITE_PROTECT, Cause::readOnlyDisk},
      {"missing folder", 0, ERROR_PATH_NOT_FOUND, Cause::none},
#else
      {"executable running", ETXTBSY, 0, Cause::heldOpen},
      {"busy", EBUSY, 0, Cause::heldOpen},
      {"no permission", EACCES, 0, Cause::noPermission},
      {"not permitted", EPERM, 0, Cause::noPermission},
      {"read-only file system", EROFS, 0, Cause::readOnlyDisk},
      {"full disk", ENOSPC, 0, Cause::diskFull},
      {"quota", EDQUOT, 0, Cause::diskFull},
      {"missing folder", ENOENT, 0, Cause::none},
      {"a folder where the file should be", EISDIR, 0, Cause::none},
#endif
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
#if defined(_WIN32)
    SetLastError(static_cast<DWORD>(entry.windowsError));
#endif
    errno = entry.error;
    const Status status = systemFailure("Error writing stats.txt!\n", "stats.txt");
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "Error writing stats.txt!\n");
    EXPECT_EQ(status.cause(), entry.cause);
    EXPECT_EQ(status.systemError(), entry.error != 0 ? entry.error : static_cast<int>(entry.windowsError));
    // Expected for Cause::none as well, so a missing folder still gets a reason.
    EXPECT_FALSE(status.reason().empty());
    EXPECT_EQ(status.causeFile(), "stats.txt");
  }
}

// A step a test makes fail has no system error, whatever came before.
TEST_F(SystemFailure, AnInjectedFaultHasNoCause) {
  // A leftover that the POSIX rows above map to noPermission; it must not show up in the status.
  errno = EACCES;
  testkit::FaultyFileSystem faulty(files, [](FileStep step, const Path&) { return step == FileStep::createTemporary; });
  const Status status =
      replaceFile(faulty, folder / "stats.txt", "x", 1, [](WriteStage, std::size_t) { return "Unable!\n"; });
  EXPECT_EQ(status.message(), "Unable!\n");
  EXPECT_EQ(status.cause(), Cause::none);
  EXPECT_EQ(status.systemError(), 0);
}

#if defined(_WIN32)
// Windows refuses access to a file another program holds as it does to a
// read-only file: opening the file tells them apart.
TEST_F(SystemFailure, ADeniedAccessIsToldByOpeningTheFile) {
  const std::wstring held = (folder / "held.txt").wstring();
  const std::wstring marked = (folder / "marked.txt").wstring();
  // Each stream is a temporary that closes at the end of its statement, so the test itself holds
  // neither file when it opens handles below.
  std::ofstream(folder / "held.txt") << "x";
  std::ofstream(folder / "marked.txt") << "x";
  std::filesystem::create_directory(folder / "folder.txt");
  SetFileAttributesW(marked.c_str(), FILE_ATTRIBUTE_READONLY);
  // Sharing only reads makes other opens of held.txt for writing or deleting fail with a sharing
  // violation until this handle is closed after the loop.
  const HANDLE holder =
      CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const struct {
    const char* file;
    Cause cause;
  } cases[] = {
      {"held.txt", Cause::heldOpen},
      {"marked.txt", Cause::readOnlyFile},
      {"folder.txt", Cause::none},
  };
  // With rights that ignore the read-only mark (root under Wine), the file
  // is not read-only to this user.
  const HANDLE writer = CreateFileW(marked.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool markHolds = writer == INVALID_HANDLE_VALUE;
  if (!markHolds) CloseHandle(writer);
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.file);
    if (entry.cause == Cause::readOnlyFile && !markHolds) continue;
    // Cleared so that the access denied planted next is the only error on hand.
    errno = 0;
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(systemFailure("Error!\n", folder / entry.file).cause(), entry.cause);
  }
  CloseHandle(holder);
  // Windows does not delete a file that carries the read-only mark.
  SetFileAttributesW(marked.c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

}  // namespace
}  // namespace platform
