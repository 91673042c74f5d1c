/*
 * Holds a player's protection settings together: it looks up types and limits by id, judges change
 * requests against the matching limit, and moves the whole set or single items to and from a KCBL
 * document. The lists go through their own classes, while flags, session limit and reality check
 * are single items handled here. When reading, types and flags come first, because the session
 * limit flag decides whether a session limit item is expected at all. The change request items
 * have their own static writers and readers, which touch no stored settings.
 */
#include "groundwork/protection/ppsettings.h"

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

namespace {

ox::log::Log const log("groundwork.playerprotection");

// Finds a single item of the settings by name as the document's restart
// mode says; the mode is the caller's and stays as it is.
bool FindSingle(CKCBL& kcbl, char const* name) { return kcbl.FindItem(name) != 0; }

// GetBool delivers an int, so the flag takes a detour through one. Only 1 counts as true, and
// `value` keeps its old content on failure.
bool ReadBool(CKCBL& kcbl, int32_t n, bool& value)
{
    int flag = 0;
    if (!kcbl.GetBool(n, &flag))
        return false;
    value = flag == 1;
    return true;
}

} // namespace

PPLimitType const* PPSettings::GetLimitType(uint32_t id) const
{
    for (auto const& type : m_limitTypes)
        if (type.GetId() == id)
            return &type;
    return nullptr;
}

PPPeriodType const* PPSettings::GetPeriodType(uint32_t id) const
{
    for (auto const& type : m_periodTypes)
        if (type.GetId() == id)
            return &type;
    return nullptr;
}

// A limit is named by both ids together: the same limit type can appear once per period, so
// matching on one id alone could pick the wrong entry.
PPLimitSettings const* PPSettings::GetLimitSettings(uint32_t limitTypeId, uint32_t periodTypeId) const
{
    for (auto const& limit : m_limits)
        if (limit.GetLimitTypeId() == limitTypeId && limit.GetPeriodTypeId() == periodTypeId)
            return &limit;
    return nullptr;
}

bool PPSettings::IsLimitValueValid(PPNewLimit const& request) const
{
    PPLimitSettings const* limit = GetLimitSettings(request.GetLimitTypeId(), request.GetPeriodTypeId());
    // An unknown id pair gives false, so the caller cannot tell it from an amount that was
    // refused.
    return limit && limit->IsLimitValueValid(request.GetNewLimit());
}

bool PPSettings::IsLimitValueSame(PPNewLimit const& request) const
{
    PPLimitSettings const* limit = GetLimitSettings(request.GetLimitTypeId(), request.GetPeriodTypeId());
    // False here means either a different amount or no such limit.
    return limit && limit->IsLimitValueSame(request.GetNewLimit());
}

// Stops at the first part that fails. What was written before it stays in the document, so the
// caller has to drop the document on false.
bool PPSettings::WriteToKcbl(CKCBL& kcbl) const
{
    if (!PPLimitType::WriteToKcbl(m_limitTypes, kcbl))
        return log.Error("PPSettings::WriteToKcbl failed to write limit types");
    if (!PPPeriodType::WriteToKcbl(m_periodTypes, kcbl))
        return log.Error("PPSettings::WriteToKcbl failed to write period types");
    if (!WriteFlagsToKcbl(
            m_selfExclusionEnabled, m_useIndirectSelfExclusion, m_sessionLimitEnabled, m_realityCheckEnabled, kcbl))
        return log.Error("PPSettings::WriteToKcbl failed to write flags");
    if (!PPLimitSettings::WriteToKcbl(m_limits, kcbl))
        return log.Error("PPSettings::WriteToKcbl failed to write limits settings");
    // The reader skips "SessLim" under the same flag, so both sides agree on when the item is
    // there.
    if (m_sessionLimitEnabled
        && !WriteSessionLimitToKcbl(
            m_sessionLimitMinutes, m_pendingSessionLimitMinutes, m_pendingSessionLimitEffectiveFrom, kcbl))
        return log.Error("PPSettings::WriteToKcbl failed to session limit settings");
    // Unlike the session limit, this item is written even when the reality check flag is off, and
    // the reader asks for it without looking at the flag.
    if (!WriteRealityCheckToKcbl(m_userHasRealityCheck, m_realityCheckMinutes, kcbl))
        return log.Error("PPSettings::WriteToKcbl failed to session limit settings");
    return true;
}

// The parts are stored one after another, so a failure leaves those read before it in place. When
// neither types nor limits are asked for, the single items are searched in whatever restart mode
// the caller has set.
bool PPSettings::ReadFromKcbl(
    CKCBL& kcbl, bool readLimits, bool readSessionLimit, bool readRealityCheck, bool readTypesAndFlags)
{
    if (readTypesAndFlags) {
        // Both lists are read into locals first, so a bad period list does not leave new limit
        // types next to old period types.
        std::list<PPLimitType> limitTypes;
        std::list<PPPeriodType> periodTypes;
        if (!PPLimitType::ReadFromKcbl(kcbl, limitTypes) || !PPPeriodType::ReadFromKcbl(kcbl, periodTypes))
            return log.Error("PPSettings::ReadFromKcbl failed to read types");
        m_limitTypes = std::move(limitTypes);
        m_periodTypes = std::move(periodTypes);
        // The list readers leave the document in restart mode 1, and the search for this item runs
        // in that mode.
        if (!FindSingle(kcbl, "Flags"))
            return log.Error("PPSettings::ReadFromKcbl failed, flags item missing");
        // Collected in an array first, so an invalid fourth value leaves all four stored flags as
        // they were.
        bool flags[4] = {};
        for (int32_t n = 0; n < 4; ++n)
            if (!ReadBool(kcbl, n, flags[n]))
                return log.Error("PPSettings::ReadFromKcbl failed, invalid flags item in kcbl");
        m_selfExclusionEnabled = flags[0];
        m_useIndirectSelfExclusion = flags[1];
        m_sessionLimitEnabled = flags[2];
        m_realityCheckEnabled = flags[3];
        // Drops minutes and a pending change from an earlier read, which would otherwise outlive
        // the switch-off.
        if (!m_sessionLimitEnabled)
            ClearSessionLimit();
        // Only the user's mark goes; the stored minutes stay and GetRealityCheckMinutes still
        // returns them.
        if (!m_realityCheckEnabled)
            m_userHasRealityCheck = false;
    }
    if (readLimits) {
        std::list<PPLimitSettings> limits;
        if (!PPLimitSettings::ReadFromKcbl(kcbl, limits))
            return log.Error("PPSettings::ReadFromKcbl failed to read limits settings");
        m_limits = std::move(limits);
    }
    if (readSessionLimit) {
        // The flag is the one just read or, without readTypesAndFlags, the one from an earlier
        // read. When it is off, a missing item is no error.
        if (!m_sessionLimitEnabled)
            ClearSessionLimit();
        else if (!ReadSessionLimitFromKcbl(
                     kcbl, m_sessionLimitMinutes, m_pendingSessionLimitMinutes, m_pendingSessionLimitEffectiveFrom))
            return log.Error("PPSettings::ReadFromKcbl failed to read session limit settings");
    }
    // This can set the user's mark while the flag is off; UserHasRealityCheck then still answers
    // false, as it tests both.
    if (readRealityCheck && !ReadRealityCheckFromKcbl(kcbl, m_userHasRealityCheck, m_realityCheckMinutes))
        return log.Error("PPSettings::ReadFromKcbl failed to read reality check settings");
    return true;
}

bool PPSettings::WriteFlagsToKcbl(bool selfExclusionEnabled, bool useIndirectSelfExclusion, bool sessionLimitEnabled,
    bool realityCheckEnabled, CKCBL& kcbl)
{
    if (!kcbl.NewItem("Flags", KBOOL, selfExclusionEnabled, KBOOL, useIndirectSelfExclusion, KBOOL, sessionLimitEnabled,
            KBOOL, realityCheckEnabled, KEND))
        return log.Error("PPSettings::WriteFlagsToKcbl KCBL.NewItem failed");
    return true;
}

bool PPSettings::WriteSessionLimitToKcbl(
    uint32_t minutes, uint32_t pendingMinutes, std::string const& effectiveFrom, CKCBL& kcbl)
{
    if (!kcbl.NewItem("SessLim", KULONG, minutes, KULONG, pendingMinutes, KSTRING, effectiveFrom, KEND))
        return log.Error("PPSettings::WriteSessionLimitToKcbl KCBL.NewItem(SessLim) failed");
    return true;
}

bool PPSettings::ReadSessionLimitFromKcbl(
    CKCBL& kcbl, uint32_t& minutes, uint32_t& pendingMinutes, std::string& effectiveFrom)
{
    if (!FindSingle(kcbl, "SessLim"))
        return log.Error("PPSettings::ReadSessionLimitFromKcbl failed, SessLim item missing");
    // Locals keep the caller's three values unchanged unless the whole item is valid.
    uint32_t readMinutes = 0;
    uint32_t readPending = 0;
    char const* text = kcbl.GetString(2);
    // In GetDataType(2) != 2 the first 2 is the position of the text and the second the type code,
    // the same one that pp_list::ReadText requires.
    if (!kcbl.GetULong(0, &readMinutes) || !kcbl.GetULong(1, &readPending) || !text || kcbl.GetDataType(2) != 2)
        return log.Error("PPSettings::ReadSessionLimitFromKcbl failed, invalid SessLim item in kcbl");
    minutes = readMinutes;
    pendingMinutes = readPending;
    effectiveFrom = text;
    return true;
}

// A request carries just the minutes; the pending amount and its effective-from text exist only in
// "SessLim".
bool PPSettings::WriteNewSessionLimitToKcbl(uint32_t minutes, CKCBL& kcbl)
{
    if (!kcbl.NewItem("NewSessLim", KULONG, minutes, KEND))
        return log.Error("PPSettings::WriteNewSessionLimitToKcbl KCBL.NewItem(NewSessLim) failed");
    return true;
}

bool PPSettings::ReadNewSessionLimitFromKcbl(CKCBL& kcbl, uint32_t& minutes)
{
    if (!FindSingle(kcbl, "NewSessLim"))
        return log.Error("PPSettings::ReadNewSessionLimitFromKcbl failed, NewSessLim item missing");
    // Reads straight into the caller's variable, without the local copy used for "SessLim".
    if (!kcbl.GetULong(0, &minutes))
        return log.Error("PPSettings::ReadNewSessionLimitFromKcbl failed, invalid NewSessLim item in kcbl");
    return true;
}

bool PPSettings::WriteRealityCheckToKcbl(bool userHasRealityCheck, uint32_t minutes, CKCBL& kcbl)
{
    if (!kcbl.NewItem("RealChk", KBOOL, userHasRealityCheck, KULONG, minutes, KEND))
        return log.Error("PPSettings::WriteRealityCheckToKcbl KCBL.NewItem(RealChk) failed");
    return true;
}

bool PPSettings::ReadRealityCheckFromKcbl(CKCBL& kcbl, bool& userHasRealityCheck, uint32_t& minutes)
{
    if (!FindSingle(kcbl, "RealChk"))
        return log.Error("PPSettings::ReadRealityCheckFromKcbl failed, RealChk item missing");
    // Mark and minutes are handed over together or not at all.
    bool has = false;
    uint32_t readMinutes = 0;
    if (!ReadBool(kcbl, 0, has) || !kcbl.GetULong(1, &readMinutes))
        return log.Error("PPSettings::ReadRealityCheckFromKcbl failed, invalid RealChk item in kcbl");
    userHasRealityCheck = has;
    minutes = readMinutes;
    return true;
}

// A request switches the check on or off and carries no minutes, unlike "RealChk".
bool PPSettings::WriteNewRealityCheckToKcbl(bool userHasRealityCheck, CKCBL& kcbl)
{
    if (!kcbl.NewItem("NewRealChk", KBOOL, userHasRealityCheck, KEND))
        return log.Error("PPSettings::WriteNewRealityCheckToKcbl KCBL.NewItem(NewRealChk) failed");
    return true;
}

bool PPSettings::ReadNewRealityCheckFromKcbl(CKCBL& kcbl, bool& userHasRealityCheck)
{
    if (!FindSingle(kcbl, "NewRealChk"))
        return log.Error("PPSettings::ReadNewRealityCheckFromKcbl failed, NewRealChk item missing");
    if (!ReadBool(kcbl, 0, userHasRealityCheck))
        return log.Error("PPSettings::ReadNewRealityCheckFromKcbl failed, invalid NewRealChk item in kcbl");
    return true;
}
