/*
 * Checks how a stats file is opened and recognised on disk. One test asks for a text file and a
 * workbook that do not exist and compares the refusal with the system's reason for it. The other
 * writes small files into the working folder and compares the line whyNoStatsFile gives for each,
 * where an empty line stands for a file that may be read.
 */
#include "statsfile/stats_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "statsfile/columns.h"
#include "testkit/test_folder.h"

namespace statsfile {
namespace {

class StatsFileOnDisk : public testkit::WorkingFolderTest {};

TEST_F(StatsFileOnDisk, AFileThatCannotBeOpenedSaysWhyBesideItsMessage) {
  if (runInFolder()) return;
  for (const char* name : {"missing.txt", "missing.xlsx"}) {
    SCOPED_TRACE(name);
    StatsInput input;
    const platform::Status status = openStatsFile(files, name, input);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), std::string("Unable to read ") + name + "!\n");
    EXPECT_EQ(status.reason(), std::strerror(ENOENT));
  }
}

// What the menu shows for a dropped text file: the reader's own line when
// the file is no stats file, nothing when patch may read it.
TEST_F(StatsFileOnDisk, SaysWhyATextFileIsNoStatsFile) {
  if (runInFolder()) return;
  std::string headings = "Offset";
  // Starts at 1 because column 0 is the Offset already in the string; an attachment's heading ends
  // in a question mark.
  for (int column = 1; column < columnCount; ++column) {
    headings += std::string("\t") + gridColumns[static_cast<std::size_t>(column)].heading +
                (gridColumns[static_cast<std::size_t>(column)].kind == ColumnKind::attachment ? "?" : "");
  }
  std::string commas = headings;
  std::replace(commas.begin(), commas.end(), '\t', ',');
  // Tabs after the last heading, and a row with just the first two headings, both give the empty
  // line.
  const struct {
    const char* name;
    std::string bytes, line;
  } cases[] = {
      {"readme.txt", "Read me first.\r\nThen play.\r\n",
       "readme.txt is not a stats file: its first line is not the headings make writes.\n"},
      {"stats.csv", commas + "\r\nI 0,Gun\r\n",
       "stats.csv is a CSV file: its headings are separated by commas, not tabs. Save it again as Text CSV with Tab as "
       "the separator, or use stats.xlsx.\n"},
      {"stats.txt", headings + "\r\nI 0\tGun\r\n", ""},
      {"padded.txt", headings + "\t\t\r\n", ""},
      {"older.txt", "Offset\tShort Name\r\n", ""},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // Binary mode keeps the \r\n pairs as written on a platform that translates line ends.
    std::FILE* file = std::fopen(entry.name, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(entry.bytes.data(), 1, entry.bytes.size(), file);
    std::fclose(file);
    EXPECT_EQ(whyNoStatsFile(files, entry.name), entry.line);
  }
}

}  // namespace
}  // namespace statsfile
