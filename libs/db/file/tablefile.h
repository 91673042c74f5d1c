#pragma once

#include "db/file/lockedimage.h"
#include "db/record/c2dbtable.h"

#include <cstddef>
#include <vector>

namespace db {

// "c2table.db" for one operation: every record read under the lock and
// written back whole.
class TableFile {
public:
    // False when the file cannot be opened or read.
    [[nodiscard]] bool Open();

    [[nodiscard]] std::vector<c2dbTable>& Records() { return m_records; }
    // The records a walk sees: those before the first one with table id 0
    // (erased records do not end it), or before a record cut short.
    [[nodiscard]] size_t WalkEnd() const { return m_walkEnd; }
    [[nodiscard]] size_t FindId(uint32_t tableId) const;
    [[nodiscard]] bool IsWhole() const { return m_whole; }

    [[nodiscard]] bool Save();

private:
    LockedImage m_image;
    std::vector<c2dbTable> m_records;
    size_t m_walkEnd { 0 };
    bool m_whole { true };
};

} // namespace db
