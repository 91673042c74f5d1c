/*
 * Polls for the lock with no limit on attempts: only success or a failure other than a held lock
 * ends it.
 */
#include "db/file/filelock.h"

#include "platform/system/clock.h"

#include <cstdint>

namespace db {

bool AcquireFileLock(platform::NativeFile& file)
{
    constexpr uint64_t kWholeFile = ~uint64_t { 0 };
    for (;;) {
        bool held = false;
        if (file.Lock(0, kWholeFile, true, false, held))
            return true;
        if (!held)
            return false;
        platform::SleepMilliseconds(50);
    }
}

} // namespace db
