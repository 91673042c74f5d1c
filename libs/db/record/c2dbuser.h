#pragma once

#include "groundwork/money/xmoney.h"

#include <cstddef>
#include <cstdint>

// A practice user: one record of "c2user.db" and the user data that the
// practice database hands out and takes. Texts are NUL-terminated and hold
// at most their width minus one characters. The layout equals the stored
// one, but files are always read and written field by field (record/userrecord.h).
struct c2dbUser {
    c2dbUser() = default;

    uint32_t m_id { 0 }; // 0 marks the end of the records
    xmoney m_cash;
    uint8_t m_padding1[2] {};
    uint32_t m_tableId { 0 }; // carried, not maintained
    char m_userName[81] {};
    char m_password[129] {}; // plain text: the stored format other practice processes read
    char m_firstName[121] {};
    char m_middleName[121] {};
    char m_lastName[121] {};
    char m_address1[121] {};
    char m_address2[121] {};
    char m_address3[121] {};
    char m_postalCode[41] {};
    char m_town[81] {};
    char m_state[3] {};
    char m_country[201] {};
    char m_phone[81] {};
    char m_email[241] {};
    char m_nickName[81] {};
    char m_birthDate[9] {}; // "YYYYMMDD"
    uint8_t m_padding2[2] {};
    int32_t m_sex { 0 };
    int32_t m_age { 0 };
    int32_t m_picture { 0 };
    char m_about[251] {};
    uint8_t m_padding3[1] {};
    int32_t m_sendInformation { 0 }; // 0 or 1
    char m_region[121] {};
    char m_reserved[5] {}; // not set by the system
    uint8_t m_padding4[2] {};
};

static_assert(sizeof(c2dbUser) == 2104);
static_assert(offsetof(c2dbUser, m_tableId) == 28 && offsetof(c2dbUser, m_userName) == 32);
static_assert(offsetof(c2dbUser, m_nickName) == 1616 && offsetof(c2dbUser, m_sex) == 1708);
static_assert(offsetof(c2dbUser, m_sendInformation) == 1972 && offsetof(c2dbUser, m_reserved) == 2097);
