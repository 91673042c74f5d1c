#pragma once

#include "db/file/journal.h"
#include "platform/file/nativefile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace db {

// A small practice file ("c2user.db", "c2table.db") as one connection sees
// it, read whole under an exclusive lock for each operation. The lock sits
// on the companion file ("<name>.lock"), whose journal lets a change be
// written in place with one wait for the disk, and still leaves whole
// records after a crash or a kill at any moment (see Journal).
//
// Both files stay open between operations, but the lock is taken and let go
// per operation, so practice processes still take turns. The bytes read are
// kept too, and read again only when the file has changed since: through a
// journal (its count of changes), or by another hand (fstat: a replaced or
// deleted file shows as one without links, since the one held open is the
// old one; an edit in place shows in its size or times).
class LockedImage {
public:
    LockedImage() = default;
    // Empties the journal when it can at once: a connection that ends
    // normally leaves nothing to be played after a restart.
    ~LockedImage();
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
    // Makes `bytes` the file's content, on the disk when it returns. Only
    // the records of `recordSize` bytes that differ are written.
    [[nodiscard]] bool Replace(std::vector<uint8_t> const& bytes, size_t recordSize);

private:
    bool Refresh();
    bool OpenData();
    void Forget();

    Journal m_journal;
    platform::NativeFile m_data;
    bool m_known { false }; // m_bytes hold the content m_state and m_changes describe
    platform::FileState m_state;
    uint64_t m_changes { 0 };
    std::string m_path;
    std::vector<uint8_t> m_bytes;
    uint64_t m_generation { 0 };
};

} // namespace db
