#pragma once

#include <cstdint>

// The records a database with player history hands to the history server.
// The caller owns them after the call and deletes them; texts are read
// bounded by their arrays, as a database may fill one to the last byte.

// One player session of a session list. What the numbers and texts mean is
// the database's; the server sends them in a fixed order.
struct c2dbPlayerHistorySession {
    int32_t m_number1 { 0 };
    char m_text1[20] {};
    int32_t m_number2 { 0 };
    int32_t m_number3 { 0 };
    int32_t m_number4 { 0 };
    int32_t m_number5 { 0 };
    int32_t m_number6 { 0 };
    int32_t m_number7 { 0 };
    int32_t m_number8 { 0 };
    char m_text2[51] {};
    char m_text3[65] {};
    char m_text4[65] {};
    char m_text5[255] {};
    char m_text6[256] {};
};

// One event of a player session.
struct TPlayerHistoryEntry {
    TPlayerHistoryEntry() = default;
    ~TPlayerHistoryEntry() { delete[] m_detailText; }
    TPlayerHistoryEntry(TPlayerHistoryEntry const&) = delete;
    TPlayerHistoryEntry& operator=(TPlayerHistoryEntry const&) = delete;

    char m_text[20] {};
    int32_t m_numbers[9] {}; // numbers 1 to 9
    char m_headerText[52] {};
    char* m_detailText { nullptr }; // owned (new[]), NUL-terminated; may be null
};
