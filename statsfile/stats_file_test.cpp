#include "statsfile/stats_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/test_folder.h"

namespace statsfile {
namespace {

class StatsFileOnDisk : public platform::WorkingFolderTest {};

TEST_F(StatsFileOnDisk, AFileThatCannotBeOpenedSaysWhyBesideItsMessage) {
  for (const char* name : {"missing.txt", "missing.xlsx"}) {
    SCOPED_TRACE(name);
    StatsInput input;
    const platform::Status status = openStatsFile(name, input);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), std::string("Unable to read ") + name + "!\n");
    EXPECT_EQ(status.reason(), std::strerror(ENOENT));
  }
}

}  // namespace
}  // namespace statsfile
