#pragma once

#include "db/file/lockedimage.h"
#include "db/record/c2dbuser.h"
#include "db/record/userrecord.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace db {

// "c2user.db" for one operation: the file read under the lock, in whatever
// layout it has, and written back whole in the current one. Records are
// decoded only when an operation asks for one; look-ups by id and name read
// the stored fields directly.
class UserFile {
public:
    // False when the file cannot be opened or read.
    [[nodiscard]] bool Open();

    // The records a walk sees: those before the first one with id 0, or
    // before a record cut short.
    [[nodiscard]] size_t WalkEnd() const { return m_walkEnd; }
    [[nodiscard]] uint32_t Id(size_t index) const;
    enum class Field { UserName, NickName, Password };
    [[nodiscard]] bool FieldIs(size_t index, Field field, char const* text) const;
    // The index of the walked user with `id`, or with `field` equal to
    // `text`; WalkEnd() when there is none.
    [[nodiscard]] size_t FindId(uint32_t id) const;
    [[nodiscard]] size_t Find(Field field, char const* text) const;

    // The record, decoded (and converted) at its first use; changes to it
    // are written by Save.
    [[nodiscard]] c2dbUser& Record(size_t index);
    // Puts a new user where the walk ends: over the record that ends the
    // sequence, or at the end of the file.
    void Add(c2dbUser const& user);

    // True when the file holds whole records (a cut-short tail makes it
    // unsafe to rewrite).
    [[nodiscard]] bool IsWhole() const { return m_whole; }
    // Writes every record back in the current layout, atomically.
    [[nodiscard]] bool Save();

private:
    [[nodiscard]] uint8_t const* Stored(size_t index) const;

    LockedImage m_image;
    UserLayout m_layout { UserLayout::Current };
    size_t m_count { 0 };
    size_t m_walkEnd { 0 };
    bool m_whole { true };
    std::vector<std::unique_ptr<c2dbUser>> m_decoded; // per record; null until used
};

} // namespace db
