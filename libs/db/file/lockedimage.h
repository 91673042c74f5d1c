#pragma once

#include "platform/nativefile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace db {

// A small practice file ("c2user.db", "c2table.db") read whole under an
// exclusive lock, for one operation. Writes replace the whole file
// atomically, so a process killed at any moment leaves the old or the new
// content; the lock therefore sits on a companion file ("<name>.lock")
// that a rename never replaces. The lock is held until the object goes.
class LockedImage {
public:
    LockedImage() = default;
    LockedImage(LockedImage const&) = delete;
    LockedImage& operator=(LockedImage const&) = delete;

    // Waits for the lock, creates the file empty when it is missing (both
    // files are the owner's alone) and reads it. False when a file cannot
    // be opened or read, or is too large to be a practice file.
    [[nodiscard]] bool Open(char const* name);
    [[nodiscard]] std::vector<uint8_t> const& Bytes() const { return m_bytes; }
    // Replaces the file with `bytes`, on the disk when it returns.
    [[nodiscard]] bool Replace(std::vector<uint8_t> const& bytes);

private:
    platform::NativeFile m_lock;
    std::string m_path;
    std::vector<uint8_t> m_bytes;
};

} // namespace db
