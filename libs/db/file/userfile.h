#pragma once

#include "db/file/lockedimage.h"
#include "db/record/c2dbuser.h"
#include "db/record/userrecord.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace db {

// "c2user.db" as one connection sees it: read under the lock, in whatever
// layout it has, and written back whole in the current one. Records are
// decoded only when an operation asks for one; look-ups by id and name read
// the stored fields directly. What was read and decoded is kept for the next
// operation while the file stays as it was.
class UserFile {
public:
    // Takes the file for one operation. False when it cannot be opened or
    // read; Close is due all the same.
    [[nodiscard]] bool Open();
    // Lets the file go; changes not saved are dropped.
    void Close();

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

    // The record, decoded (and converted) at its first use.
    [[nodiscard]] c2dbUser const& Peek(size_t index);
    // The record to change; Save writes the changes.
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
    void Rebuild();

    LockedImage m_image;
    uint64_t m_seen { ~uint64_t { 0 } }; // the image generation the fields below describe
    bool m_changed { false }; // records differ from the image
    UserLayout m_layout { UserLayout::Current };
    size_t m_count { 0 };
    size_t m_walkEnd { 0 };
    bool m_whole { true };
    std::vector<std::unique_ptr<c2dbUser>> m_decoded; // per record; null until used
};

} // namespace db
