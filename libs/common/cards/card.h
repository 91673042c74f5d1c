#pragma once

#include <cstdint>

// One card value of a shoe with the number of its copies still in it.
class CCard {
public:
    CCard(uint32_t value, uint32_t count)
        : m_value(value)
        , m_count(count)
    {
    }
    virtual ~CCard() = default;
    CCard(CCard const&) = default;
    CCard& operator=(CCard const&) = default;

    [[nodiscard]] uint32_t GetValue() const { return m_value; }
    [[nodiscard]] uint32_t GetCount() const { return m_count; }
    void IncCount() { ++m_count; }
    // 0 (and a line) when no copy is left to take.
    int32_t DecCount();

private:
    uint32_t m_value;
    uint32_t m_count;
};
