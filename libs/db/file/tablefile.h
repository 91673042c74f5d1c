#pragma once

#include "db/file/lockedimage.h"
#include "db/record/c2dbtable.h"

#include <cstddef>
#include <vector>

namespace db {

// "c2table.db" as one connection sees it: every record read under the lock
// and written back whole. The records read are kept for the next operation
// while the file stays as it was.
class TableFile {
public:
    // Takes the file for one operation. False when it cannot be opened or
    // read; Close is due all the same.
    [[nodiscard]] bool Open();
    // Lets the file go; changes not saved are dropped.
    void Close();

    [[nodiscard]] std::vector<c2dbTable> const& Records() const { return m_records; }
    // The records to change; Save writes the changes.
    [[nodiscard]] std::vector<c2dbTable>& EditRecords()
    {
        m_changed = true;
        return m_records;
    }
    // The records a walk sees: those before the first one with table id 0
    // (erased records do not end it), or before a record cut short.
    [[nodiscard]] size_t WalkEnd() const { return m_walkEnd; }
    [[nodiscard]] size_t FindId(uint32_t tableId) const;
    [[nodiscard]] bool IsWhole() const { return m_whole; }

    [[nodiscard]] bool Save();

private:
    void Rebuild();

    LockedImage m_image;
    uint64_t m_seen { ~uint64_t { 0 } }; // the image generation the records come from
    bool m_changed { false }; // records differ from the image
    std::vector<c2dbTable> m_records;
    size_t m_walkEnd { 0 };
    bool m_whole { true };
};

} // namespace db
