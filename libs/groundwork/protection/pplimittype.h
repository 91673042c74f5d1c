#pragma once

#include <cstdint>
#include <list>
#include <string>

class CKCBL;

// A kind of limit the operator offers (deposit, loss, wager, ...).
class PPLimitType {
public:
    static uint32_t const MaxNameLength; // 32; not enforced here

    PPLimitType() = default;
    PPLimitType(uint32_t id, std::string name, bool active);

    [[nodiscard]] uint32_t GetId() const { return m_id; }
    [[nodiscard]] std::string const& GetName() const { return m_name; }
    [[nodiscard]] bool IsActive() const { return m_active; }

    // The sub-chunk "LimitTypes" with one item "LimitType" (id, name, active
    // as 1 or 0) per entry. Reading clears `types` first and refuses an empty
    // sub-chunk.
    static bool WriteToKcbl(std::list<PPLimitType> const& types, CKCBL& kcbl);
    static bool ReadFromKcbl(CKCBL& kcbl, std::list<PPLimitType>& types);

    bool operator==(PPLimitType const&) const = default;

private:
    uint32_t m_id { 0 };
    std::string m_name;
    bool m_active { false };
};
