#include "game/exe_image.h"

#include <gtest/gtest.h>

#include "catalogue/fields.h"
#include "platform/console.h"
#include "testkit/test_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class Executable : public testkit::WorkingFolderTest {
 protected:
  // A file of `size` bytes, each its offset's low byte, in the test's
  // folder.
  platform::Path writeExecutable(std::size_t size) const {
    Bytes bytes(size);
    for (std::size_t index = 0; index < size; ++index) bytes[index] = static_cast<std::uint8_t>(index);
    const platform::Path path = folder / "GAME.EXE";
    writeFile(path, bytes);
    return path;
  }
};

// The build is told by the size alone; any other size, or no file, is
// refused before anything is read.
TEST_F(Executable, OpeningTellsTheBuildByItsSize) {
  const struct {
    const char* name;
    std::uint64_t size;
    int version;
    std::string message;
  } cases[] = {
      {"V1.12.11 QZ", 2793503, 0, ""},
      {"V1.05r", 2818048, 2, ""},
      {"V1.02r", 2439168, 4, ""},
      {"one byte more than V1.02r", 2439169, 0, "Incorrect version of executable\n"},
      {"an empty file", 0, 0, "Incorrect version of executable\n"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    const std::string path = writeExecutable(entry.size).u8string();
    ExecutableFile executable;
    ExeImage image;
    const platform::Status status = openExecutable(files, path, executable, image);
    EXPECT_EQ(status.message(), entry.message);
    if (!status.ok()) continue;
    EXPECT_EQ(image.version, entry.version);
    EXPECT_EQ(image.path, path);
    EXPECT_EQ(executable.length, entry.size);
    platform::closeInput(executable.file);
  }
  ExecutableFile executable;
  ExeImage image;
  const platform::Status missing = openExecutable(files, "NONE.EXE", executable, image);
  EXPECT_EQ(missing.code(), platform::Status::Code::notOpened);
  EXPECT_EQ(missing.message(), "Can't open NONE.EXE!\n");
}

// A run that writes no executable reads its tables alone, and such an
// image is never written back: its other bytes were never read. A whole
// one is staged in two steps, its replacement created, then written.
TEST_F(Executable, AnImageOfItsTablesAloneIsNeverStaged) {
  const std::string path = writeExecutable(2439168).u8string();
  for (const ImageExtent extent : {ImageExtent::whole, ImageExtent::tables}) {
    const bool whole = extent == ImageExtent::whole;
    SCOPED_TRACE(whole ? "whole" : "tables");
    ExecutableFile executable;
    ExeImage image;
    ASSERT_TRUE(openExecutable(files, path, executable, image).ok());
    ASSERT_TRUE(allocateImage(executable, image).ok());
    ASSERT_TRUE(readImage(executable, image, extent).ok());
    EXPECT_EQ(image.whole, whole);
    const catalogue::ByteSpan span = catalogue::dataSpan(image.version);
    EXPECT_EQ(image.bytes[span.start], static_cast<std::uint8_t>(span.start));
    EXPECT_EQ(image.bytes[span.end - 1], static_cast<std::uint8_t>(span.end - 1));
    if (whole) {
      EXPECT_EQ(image.bytes[0], 0);
    }

    platform::SaveSet set(files);
    const std::string refusal = whole ? "" : "Error writing " + platform::shownPath(path) + "!\n";
    EXPECT_EQ(openStagedExecutable(image, set).message(), refusal);
    EXPECT_EQ(set.staged.size(), whole ? 1u : 0u);
    if (!whole) continue;
    EXPECT_TRUE(writeStagedExecutable(image, set).ok());
    EXPECT_EQ(set.staged.back().size, image.bytes.size());
  }
}

}  // namespace
