#pragma once

#include "groundwork/protection/pplimitsettings.h"
#include "groundwork/protection/pplimittype.h"
#include "groundwork/protection/ppnewlimit.h"
#include "groundwork/protection/ppperiodtype.h"

#include <cstdint>
#include <list>
#include <string>

class CKCBL;

// The player-protection settings of one player as the server sends them:
// the limit and period kinds on offer, the player's limits, self-exclusion,
// the session limit and the reality check. Their KCBL form (item names, the
// order and types of values) is a wire format shared with the server.
// Failures are logged to "groundwork.playerprotection".
class PPSettings {
public:
    PPSettings() = default;

    void Clear() { *this = PPSettings(); }

    [[nodiscard]] std::list<PPLimitType> const& GetLimitTypes() const { return m_limitTypes; }
    [[nodiscard]] std::list<PPPeriodType> const& GetPeriodTypes() const { return m_periodTypes; }
    [[nodiscard]] std::list<PPLimitSettings> const& GetLimits() const { return m_limits; }
    [[nodiscard]] bool SelfExclusionEnabled() const { return m_selfExclusionEnabled; }
    [[nodiscard]] bool UseIndirectSelfExclusion() const { return m_useIndirectSelfExclusion; }
    [[nodiscard]] bool SessionLimitEnabled() const { return m_sessionLimitEnabled; }
    [[nodiscard]] uint32_t GetSessionLimitMinutes() const { return m_sessionLimitEnabled ? m_sessionLimitMinutes : 0; }
    [[nodiscard]] uint32_t GetPendingSessionLimitMinutes() const
    {
        return GetSessionLimitMinutes() > 0 ? m_pendingSessionLimitMinutes : 0;
    }
    [[nodiscard]] std::string GetPendingSessionLimEffectiveFrom() const
    {
        return GetSessionLimitMinutes() > 0 ? m_pendingSessionLimitEffectiveFrom : std::string();
    }
    [[nodiscard]] bool RealityCheckEnabled() const { return m_realityCheckEnabled; }
    [[nodiscard]] uint32_t GetRealityCheckMinutes() const { return m_realityCheckMinutes; }
    [[nodiscard]] bool UserHasRealityCheck() const { return m_realityCheckEnabled && m_userHasRealityCheck; }

    // The first entry with the id(s); null when there is none. Valid until
    // the settings are read or cleared.
    [[nodiscard]] PPLimitType const* GetLimitType(uint32_t id) const;
    [[nodiscard]] PPPeriodType const* GetPeriodType(uint32_t id) const;
    [[nodiscard]] PPLimitSettings const* GetLimitSettings(uint32_t limitTypeId, uint32_t periodTypeId) const;

    // The tests of PPLimitSettings on the limit the request names; false
    // when the settings hold no such limit.
    [[nodiscard]] bool IsLimitValueValid(PPNewLimit const& request) const;
    [[nodiscard]] bool IsLimitValueSame(PPNewLimit const& request) const;

    // Writes "LimitTypes", "PeriodTypes", "Flags", "Limits", "SessLim" (only
    // with the session limit enabled) and "RealChk", in this order.
    bool WriteToKcbl(CKCBL& kcbl) const;
    // Reads the parts asked for; the lists are replaced only by complete ones.
    // The flags come from the document only with readTypesAndFlags.
    bool ReadFromKcbl(
        CKCBL& kcbl, bool readLimits, bool readSessionLimit, bool readRealityCheck, bool readTypesAndFlags);

    // The single items of the settings and of change requests.
    static bool WriteFlagsToKcbl(bool selfExclusionEnabled, bool useIndirectSelfExclusion, bool sessionLimitEnabled,
        bool realityCheckEnabled, CKCBL& kcbl);
    static bool WriteSessionLimitToKcbl(
        uint32_t minutes, uint32_t pendingMinutes, std::string const& effectiveFrom, CKCBL& kcbl);
    static bool ReadSessionLimitFromKcbl(
        CKCBL& kcbl, uint32_t& minutes, uint32_t& pendingMinutes, std::string& effectiveFrom);
    static bool WriteNewSessionLimitToKcbl(uint32_t minutes, CKCBL& kcbl);
    static bool ReadNewSessionLimitFromKcbl(CKCBL& kcbl, uint32_t& minutes);
    static bool WriteRealityCheckToKcbl(bool userHasRealityCheck, uint32_t minutes, CKCBL& kcbl);
    static bool ReadRealityCheckFromKcbl(CKCBL& kcbl, bool& userHasRealityCheck, uint32_t& minutes);
    static bool WriteNewRealityCheckToKcbl(bool userHasRealityCheck, CKCBL& kcbl);
    static bool ReadNewRealityCheckFromKcbl(CKCBL& kcbl, bool& userHasRealityCheck);

private:
    void ClearSessionLimit()
    {
        m_sessionLimitMinutes = 0;
        m_pendingSessionLimitMinutes = 0;
        m_pendingSessionLimitEffectiveFrom.clear();
    }

    std::list<PPLimitType> m_limitTypes;
    std::list<PPPeriodType> m_periodTypes;
    std::list<PPLimitSettings> m_limits;
    bool m_selfExclusionEnabled { false };
    bool m_useIndirectSelfExclusion { false };
    bool m_sessionLimitEnabled { false };
    uint32_t m_sessionLimitMinutes { 0 };
    uint32_t m_pendingSessionLimitMinutes { 0 };
    std::string m_pendingSessionLimitEffectiveFrom;
    bool m_realityCheckEnabled { false };
    uint32_t m_realityCheckMinutes { 0 };
    bool m_userHasRealityCheck { false };
};
