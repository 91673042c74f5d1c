#pragma once

#include "platform/file/fileview.h"
#include "platform/file/nativefile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace db {

// `length` bytes of a file's new content, at `offset`.
struct Piece {
    uint64_t offset { 0 };
    uint32_t length { 0 };
    uint8_t const* bytes { nullptr };
};

// The companion file of a practice file ("<name>.lock"): it carries the lock
// that every operation takes, and a journal that lets a change be written in
// place, with one wait for the disk, and still never be lost or torn.
//
// A change goes into the journal first, as one entry that carries its own
// checksum, chained to the entry before, and is synced; only then is it
// written into the practice file, whose format stays as it was. The practice
// file is synced later, when the journal is emptied (every few hundred
// changes). Until then its latest changes may exist in the journal alone,
// so the journal is played into it again, in order, whenever that may be so:
// when a writer died in the middle of a change (a flag in the header says
// so), and when the machine has started again since the journal was last
// emptied (the header keeps the boot it was emptied in). An entry cut short
// by a crash fails its checksum and ends the journal; its operation never
// returned.
//
// The header's first page is mapped into every process that uses the file,
// so a count of changes can tell another connection, for nothing but a read
// of memory, whether what it read of the practice file is still current.
class Journal {
public:
    // Opens the companion file at `path`, created (with its folders) when
    // missing.
    [[nodiscard]] bool Open(std::string const& path);
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_file.IsOpen(); }

    // Waits for the lock (50 ms steps while another handle holds it).
    [[nodiscard]] bool Lock();
    void Unlock();

    // Under the lock, before `data` is read: plays the journal into `data`
    // where the journal says it may hold changes that `data` lacks; `state`
    // (data's state) is brought up to date when it did. A journal of another
    // file (the practice file was replaced or deleted) is emptied unplayed.
    [[nodiscard]] bool Prepare(platform::NativeFile& data, platform::FileState& state);
    // How many changes were made through the journal; another connection's
    // change shows as a new count.
    [[nodiscard]] uint64_t Changes() const;
    // Makes `pieces` and `size` the content of `data` (now `oldSize` long):
    // into the journal and onto the disk, then in place. True once the change
    // is on the disk; a failure to write it in place leaves it to the next
    // Prepare.
    [[nodiscard]] bool Commit(
        platform::NativeFile& data, std::vector<Piece> const& pieces, uint64_t size, uint64_t oldSize);
    // Syncs `data` and empties the journal.
    [[nodiscard]] bool Checkpoint(platform::NativeFile& data);
    // When the lock is free at once and the journal holds changes: syncs
    // `data` and empties the journal, so that what someone later puts in
    // place of the practice file never meets this journal's entries.
    bool TryCheckpoint(platform::NativeFile& data);

private:
    bool Replay(platform::NativeFile& data);
    bool Preallocate();
    bool Reset(uint64_t inode);

    platform::NativeFile m_file;
    platform::FileView m_header;
    std::string m_path;
    bool m_locked { false };
    bool m_bootSeen { false }; // the header's boot has been compared with this one
};

} // namespace db
