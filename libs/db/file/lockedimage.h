#pragma once

#include "platform/nativefile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace db {

// A small practice file ("c2user.db", "c2table.db") as one connection sees
// it, read whole under an exclusive lock for each operation. Writes replace
// the whole file atomically, so a process killed at any moment leaves the old
// or the new content; the lock therefore sits on a companion file
// ("<name>.lock") that a rename never replaces.
//
// Both files stay open between operations, but the lock is taken and let go
// per operation, so practice processes still take turns. The bytes read are
// kept too: under the lock the file is asked what it is now (fstat), and it
// is read again only when another hand has changed it. A replaced or deleted
// file shows as one without links, since its old content is the one held
// open; an edit in place shows in its size or times.
class LockedImage {
public:
    LockedImage() = default;
    LockedImage(LockedImage const&) = delete;
    LockedImage& operator=(LockedImage const&) = delete;

    // Waits for the lock, creates the file empty when it is missing (both
    // files are the owner's alone) and brings the bytes up to date. False
    // when a file cannot be opened or read, or is too large to be a practice
    // file; Unlock is due all the same.
    [[nodiscard]] bool Lock(char const* name);
    void Unlock();

    [[nodiscard]] std::vector<uint8_t> const& Bytes() const { return m_bytes; }
    // Changes whenever Bytes() may hold other content than before.
    [[nodiscard]] uint64_t Generation() const { return m_generation; }
    // Replaces the file with `bytes`, on the disk when it returns.
    [[nodiscard]] bool Replace(std::vector<uint8_t> const& bytes);

private:
    bool Refresh();
    void Forget();

    platform::NativeFile m_lock;
    platform::NativeFile m_data;
    bool m_locked { false };
    bool m_known { false }; // m_bytes hold the content m_state describes
    platform::FileState m_state;
    std::string m_path;
    std::vector<uint8_t> m_bytes;
    uint64_t m_generation { 0 };
};

} // namespace db
