#pragma once

#include "db/file/lockedimage.h"
#include "db/record/c2dbuser.h"
#include "db/record/userrecord.h"

#include <cstddef>
#include <vector>

namespace db {

// "c2user.db" for one operation: every record read under the lock, in
// whatever layout the file has, and written back whole in the current one.
class UserFile {
public:
    // False when the file cannot be opened or read.
    [[nodiscard]] bool Open();

    [[nodiscard]] std::vector<c2dbUser>& Records() { return m_records; }
    // The records a walk sees: those before the first one with id 0, or
    // before a record cut short.
    [[nodiscard]] size_t WalkEnd() const { return m_walkEnd; }
    // The index of the walked user with `id`; WalkEnd() when there is none.
    [[nodiscard]] size_t FindId(uint32_t id) const;
    // True when the file holds whole records (a cut-short tail makes it
    // unsafe to rewrite).
    [[nodiscard]] bool IsWhole() const { return m_whole; }
    [[nodiscard]] UserLayout Layout() const { return m_layout; }

    // Writes every record back in the current layout, atomically.
    [[nodiscard]] bool Save();

private:
    LockedImage m_image;
    std::vector<c2dbUser> m_records;
    size_t m_walkEnd { 0 };
    bool m_whole { true };
    UserLayout m_layout { UserLayout::Current };
};

} // namespace db
