// The names of the platform's file system that the tests' file systems
// (faulty_file_system.h, forgetful_disk.h) implement, in their namespace.
#pragma once

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/lock.h"

namespace testkit {

using platform::FileStep;
using platform::FileSystem;
using platform::FolderLock;
using platform::InputFile;
using platform::LockResult;
using platform::OutputFile;
using platform::Path;

}  // namespace testkit
