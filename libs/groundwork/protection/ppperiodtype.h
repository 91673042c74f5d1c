#pragma once

#include <cstdint>
#include <list>
#include <string>

class CKCBL;

// A period a limit runs over (a day, a week, ...).
class PPPeriodType {
public:
    static uint32_t const MaxNameLength; // 32; not enforced here

    PPPeriodType() = default;
    PPPeriodType(uint32_t id, std::string name, uint32_t noOfDays, bool active);

    [[nodiscard]] uint32_t GetId() const { return m_id; }
    [[nodiscard]] std::string const& GetName() const { return m_name; }
    [[nodiscard]] uint32_t GetNoOfDays() const { return m_noOfDays; }
    [[nodiscard]] bool IsActive() const { return m_active; }

    // The sub-chunk "PeriodTypes" with one item "PeriodType" (id, name, days,
    // active as 1 or 0) per entry; reading refuses an empty sub-chunk.
    static bool WriteToKcbl(std::list<PPPeriodType> const& types, CKCBL& kcbl);
    static bool ReadFromKcbl(CKCBL& kcbl, std::list<PPPeriodType>& types);

    bool operator==(PPPeriodType const&) const = default;

private:
    uint32_t m_id { 0 };
    std::string m_name;
    uint32_t m_noOfDays { 0 };
    bool m_active { false };
};
