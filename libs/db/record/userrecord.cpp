/*
 * Reads user records of four layouts into one struct and writes them in the current layout only.
 * The file size selects the layout, and one table of text fields drives both directions; the
 * numbers and the cash are handled by hand because their place or form differs. An older record is
 * converted while it is decoded, so decoding and then encoding it is the whole upgrade.
 */
#include "db/record/userrecord.h"

#include "db/record/bytefield.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace db {

namespace {

    using field::GetI32;
    using field::GetText;
    using field::GetU32;
    using field::PutI32;
    using field::PutText;
    using field::PutU32;

    // The text fields in stored order, with their member, current offset and
    // width, and their offsets in the older layouts.
    struct TextSlot {
        // Place and size of the member in c2dbUser; `width` is also the stored width in the
        // current layout.
        size_t memberOffset;
        size_t width;
        size_t current;
        // An offset of 0 means that the layout has no such field; the id sits there, so no text
        // can.
        size_t v27;
        size_t v26; // also the oldest layout's offset
        // Stored width in V27. It can exceed the member's: the about text had 256 bytes and now
        // has 251, so at most 250 characters survive.
        size_t oldWidth;
        // Stored width in V26 and the oldest layout. The password had 21 bytes there, which is why
        // the later fields lie 108 bytes lower than in V27.
        size_t oldWidth26;
        // False for the region: the oldest record ends at 1856, just where V26 keeps it.
        bool inOldest;
    };

// Member offset and width follow the struct, but the stored offsets are typed in and must agree
// with the widths: the user name at 32 with 81 bytes puts the password at 113.
#define SLOT(member, current, v27, v26, oldWidth, oldWidth26, inOldest)                                                \
    TextSlot { offsetof(c2dbUser, member), sizeof(c2dbUser::member), current, v27, v26, oldWidth, oldWidth26, inOldest }

    constexpr TextSlot kTexts[] = {
        SLOT(m_userName, 32, 20, 20, 81, 81, true),
        SLOT(m_password, 113, 101, 101, 129, 21, true),
        SLOT(m_firstName, 242, 230, 122, 121, 121, true),
        SLOT(m_middleName, 363, 351, 243, 121, 121, true),
        SLOT(m_lastName, 484, 472, 364, 121, 121, true),
        SLOT(m_address1, 605, 593, 485, 121, 121, true),
        SLOT(m_address2, 726, 714, 606, 121, 121, true),
        SLOT(m_address3, 847, 835, 727, 121, 121, true),
        SLOT(m_postalCode, 968, 956, 848, 41, 41, true),
        SLOT(m_town, 1009, 997, 889, 81, 81, true),
        SLOT(m_state, 1090, 1078, 970, 3, 3, true),
        SLOT(m_country, 1093, 1081, 973, 201, 201, true),
        SLOT(m_phone, 1294, 1282, 1174, 81, 81, true),
        SLOT(m_email, 1375, 1363, 1255, 241, 241, true),
        SLOT(m_nickName, 1616, 1604, 1496, 81, 81, true),
        SLOT(m_birthDate, 1697, 1685, 1577, 9, 9, true),
        SLOT(m_about, 1720, 1708, 1600, 256, 256, true),
        SLOT(m_region, 1976, 1964, 1856, 121, 121, false),
        SLOT(m_reserved, 2097, 0, 0, 0, 0, false),
    };
#undef SLOT

    char* Member(c2dbUser& user, TextSlot const& slot) { return reinterpret_cast<char*>(&user) + slot.memberOffset; }
    char const* Member(c2dbUser const& user, TextSlot const& slot)
    {
        return reinterpret_cast<char const*>(&user) + slot.memberOffset;
    }

    // Older layouts store the cash as a double. It goes through the text the
    // standard stream makes of it (six significant digits), as the programs
    // that wrote these files did; amounts that text cannot carry (an
    // exponent from a million on) are taken from the full fixed text instead
    // of being lost.
    xmoney CashFromDouble(double cash)
    {
        // 1234.5678 becomes "1234.57". 2500000 becomes "2.5e+06", so the fixed text
        // "2500000.0000000000" is used, with as many decimals as xmoney has fraction digits.
        std::ostringstream text;
        text << cash;
        xmoney value(text.str());
        if (!value.IsValid() && text.str().find_first_of("eE") != std::string::npos) {
            std::ostringstream fixed;
            fixed << std::fixed << std::setprecision(10) << cash;
            value = xmoney(fixed.str());
        }
        return value;
    }

} // namespace

UserLayout UserLayoutForSize(uint64_t size)
{
    // The first size that divides wins, so the order matters: 16704 bytes is 8 x 2088 and also 9 x
    // 1856, and counts as V27. An empty file counts as Current.
    for (UserLayout layout : { UserLayout::Current, UserLayout::V27, UserLayout::V26 })
        if (size % UserRecordSize(layout) == 0)
            return layout;
    return UserLayout::Oldest;
}

void DecodeUser(uint8_t const* bytes, UserLayout layout, c2dbUser& user)
{
    // Fields that an older layout lacks keep these defaults: m_sendInformation stays 0, and the
    // region stays empty for the oldest.
    user = c2dbUser();
    user.m_id = GetU32(bytes);
    if (layout == UserLayout::Current) {
        user.m_cash = field::GetMoney(bytes + 4);
        user.m_tableId = GetU32(bytes + 28);
        for (TextSlot const& slot : kTexts)
            GetText(bytes + slot.current, slot.width, Member(user, slot), slot.width);
        user.m_sex = GetI32(bytes + 1708);
        user.m_age = GetI32(bytes + 1712);
        user.m_picture = GetI32(bytes + 1716);
        user.m_sendInformation = GetI32(bytes + 1972);
        return;
    }
    user.m_cash = CashFromDouble(field::GetDouble(bytes + 8));
    user.m_tableId = GetU32(bytes + 16);
    bool const v27 = layout == UserLayout::V27;
    for (TextSlot const& slot : kTexts) {
        size_t const at = v27 ? slot.v27 : slot.v26;
        if (at == 0 || (layout == UserLayout::Oldest && !slot.inOldest))
            continue;
        GetText(bytes + at, v27 ? slot.oldWidth : slot.oldWidth26, Member(user, slot), slot.width);
    }
    // Sex, age and picture follow the birth date and two bytes of padding: 1685 + 9 + 2 = 1696 in
    // V27, 1577 + 9 + 2 = 1588 before.
    size_t const numbers = v27 ? 1696 : 1588;
    user.m_sex = GetI32(bytes + numbers);
    user.m_age = GetI32(bytes + numbers + 4);
    user.m_picture = GetI32(bytes + numbers + 8);
}

void EncodeUser(c2dbUser const& user, uint8_t* bytes)
{
    // The gaps between fields, such as bytes 26 and 27 after the cash, are not written below and
    // stay zero.
    std::fill(bytes, bytes + UserRecordSize(UserLayout::Current), uint8_t { 0 });
    PutU32(bytes, user.m_id);
    field::PutMoney(bytes + 4, user.m_cash);
    PutU32(bytes + 28, user.m_tableId);
    for (TextSlot const& slot : kTexts)
        PutText(bytes + slot.current, slot.width, Member(user, slot), slot.width);
    PutI32(bytes + 1708, user.m_sex);
    PutI32(bytes + 1712, user.m_age);
    PutI32(bytes + 1716, user.m_picture);
    PutI32(bytes + 1972, user.m_sendInformation);
}

} // namespace db
