#pragma once

#include "platform/file/nativefile.h"

namespace db {

// Takes a write lock over the whole of `file` for one operation, retrying
// every 50 ms for as long as another handle (of this or another process)
// holds it. The kernel drops the lock of a process that dies, so a crashed
// holder never stalls the others; closing the file releases it. False (errno
// set) on a failure other than a held lock.
[[nodiscard]] bool AcquireFileLock(platform::NativeFile& file);

} // namespace db
