/*
 * Looks up and edits user records while decoding only those that are needed. Rebuild chooses the
 * layout from the file's size, and searches compare ids and texts in the stored bytes. Once Peek
 * or Record has decoded a record, lookups and Save go by that copy instead. Save writes all
 * records in the Current layout, which converts a file kept in another one.
 */
#include "db/file/userfile.h"

#include "db/record/bytefield.h"
#include "groundwork/log/log.h"

#include <cstring>

namespace db {

namespace {
    ox::log::Log const log("db.dbconnfile");

    struct Place {
        size_t offset;
        size_t limit; // characters a text of the field can hold here
    };

    // These offsets must agree with DecodeUser, or a search would answer differently before and
    // after a record is decoded.
    Place PlaceOf(UserFile::Field field, UserLayout layout)
    {
        bool const current = layout == UserLayout::Current;
        bool const v27 = layout == UserLayout::V27;
        switch (field) {
        case UserFile::Field::UserName:
            return { current ? 32u : 20u, 80 };
        case UserFile::Field::NickName:
            return { current ? 1616u : v27 ? 1604u : 1496u, 80 };
        case UserFile::Field::Password:
            break;
        }
        return { current ? 113u : 101u, current || v27 ? 128u : 21u };
    }
}

bool UserFile::Open()
{
    if (!m_image.Lock("c2user.db")) {
        m_seen = ~uint64_t { 0 };
        return false;
    }
    if (m_seen != m_image.Generation())
        Rebuild();
    if (m_walkEnd == m_count && !m_whole)
        log.Error("UsrLoadUserInfo:Unable to read from file (whole post couldn't be read (version 26 expected))");
    return true;
}

void UserFile::Close()
{
    if (m_changed) {
        m_seen = ~uint64_t { 0 };
        m_changed = false;
    }
    m_image.Unlock();
}

void UserFile::Rebuild()
{
    m_seen = m_image.Generation();
    m_changed = false;
    size_t const bytes = m_image.Bytes().size();
    m_layout = UserLayoutForSize(bytes);
    m_count = bytes / UserRecordSize(m_layout);
    m_whole = bytes % UserRecordSize(m_layout) == 0;
    // Cleared before the resize so that no old copy survives; Id, used just below, prefers a
    // decoded copy to the stored bytes.
    m_decoded.clear();
    m_decoded.resize(m_count);
    m_walkEnd = 0;
    while (m_walkEnd < m_count && Id(m_walkEnd) != 0)
        ++m_walkEnd;
}

// A record that Add put behind the last one has no bytes here, so m_decoded is tested first.
uint8_t const* UserFile::Stored(size_t index) const
{
    return m_image.Bytes().data() + index * UserRecordSize(m_layout);
}

uint32_t UserFile::Id(size_t index) const
{
    if (index < m_decoded.size() && m_decoded[index])
        return m_decoded[index]->m_id;
    return field::GetU32(Stored(index));
}

bool UserFile::FieldIs(size_t index, Field which, char const* text) const
{
    if (m_decoded[index]) {
        c2dbUser const& user = *m_decoded[index];
        char const* value = which == Field::UserName ? user.m_userName
            : which == Field::NickName               ? user.m_nickName
                                                     : user.m_password;
        return std::strcmp(value, text) == 0;
    }
    Place const place = PlaceOf(which, m_layout);
    uint8_t const* at = Stored(index) + place.offset;
    size_t length = 0;
    while (length < place.limit && at[length] != 0)
        ++length;
    // Equal lengths are required before the bytes are compared: stored "ann" does not match
    // "anna". A text that fills the field to its limit needs no closing zero.
    return std::strlen(text) == length && std::memcmp(at, text, length) == 0;
}

size_t UserFile::FindId(uint32_t id) const
{
    for (size_t i = 0; i < m_walkEnd; ++i)
        if (Id(i) == id)
            return i;
    return m_walkEnd;
}

size_t UserFile::Find(Field which, char const* text) const
{
    for (size_t i = 0; i < m_walkEnd; ++i)
        if (FieldIs(i, which, text))
            return i;
    return m_walkEnd;
}

// Counts as a change even if the caller alters nothing. The reference outlives a later Add that
// makes the vector grow, as each record has its own allocation.
c2dbUser& UserFile::Record(size_t index)
{
    m_changed = true;
    return const_cast<c2dbUser&>(Peek(index));
}

c2dbUser const& UserFile::Peek(size_t index)
{
    if (!m_decoded[index]) {
        m_decoded[index] = std::make_unique<c2dbUser>();
        DecodeUser(Stored(index), m_layout, *m_decoded[index]);
    }
    return *m_decoded[index];
}

// Takes the place of the id 0 record that ended the walk, or goes behind the last: with ids 5, 9,
// 0, 7 it fills index 2. m_walkEnd stays, so searches miss the new record until the next Open, and
// a second Add before then replaces it.
void UserFile::Add(c2dbUser const& user)
{
    m_changed = true;
    if (m_walkEnd == m_decoded.size()) {
        m_decoded.push_back(nullptr);
        ++m_count;
    }
    m_decoded[m_walkEnd] = std::make_unique<c2dbUser>(user);
}

bool UserFile::Save()
{
    size_t const size = UserRecordSize(UserLayout::Current);
    std::vector<uint8_t> bytes(m_count * size);
    for (size_t i = 0; i < m_count; ++i) {
        uint8_t* out = bytes.data() + i * size;
        // Decoded copies come first, as they may hold edits. Untouched records are copied byte for
        // byte if already in the Current layout, and otherwise decoded and encoded anew.
        if (m_decoded[i])
            EncodeUser(*m_decoded[i], out);
        else if (m_layout == UserLayout::Current)
            std::memcpy(out, Stored(i), size);
        else
            EncodeUser(Peek(i), out);
    }
    if (!m_image.Replace(bytes, size))
        return false;
    // The next operation reads the fields anew from what was written.
    m_changed = true;
    return true;
}

} // namespace db
