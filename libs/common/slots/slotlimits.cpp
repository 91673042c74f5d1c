/*
 * Holds the coin values and jackpot indexes of a slot game and moves them between a resource file,
 * memory and a table message. Read opens the file and ends in ReadValues by way of ReadLimits;
 * Recieve reaches the same ReadValues for a packet, and a flag selects the few differences. The
 * getters check their index against the stored counts, so counts and arrays must change together.
 * The credit calculation is static and uses none of this state.
 */
#include "common/slots/slotlimits.h"

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

#include <algorithm>
#include <new>

static ox::log::Log const log("game.general.slotlimits");

CSlotLimits::CSlotLimits(char const* resourceFile)
    : m_resourceFile(resourceFile)
{
}

CSlotLimits::~CSlotLimits() = default;

CSlotLimits::CSlotLimits(CSlotLimits const& other)
    : m_resourceFile(other.m_resourceFile)
{
    // The counts are still 0 and the arrays null here, so CopyFrom starts from an empty object.
    CopyFrom(other);
}

CSlotLimits& CSlotLimits::operator=(CSlotLimits const& other)
{
    // CopyFrom frees the target's arrays before it reads the source's, so assigning an object to
    // itself would copy from freed memory without this test.
    if (this != &other) {
        m_resourceFile = other.m_resourceFile;
        CopyFrom(other);
    }
    return *this;
}

void CSlotLimits::CopyFrom(CSlotLimits const& other)
{
    // A count of 0 gives a null array, and the copy below then runs over an empty range and
    // touches nothing.
    m_coinValues.reset(other.m_numCoinValues ? new xmoney[other.m_numCoinValues] : nullptr);
    std::copy(other.m_coinValues.get(), other.m_coinValues.get() + other.m_numCoinValues, m_coinValues.get());
    m_jackpotIndexes.reset(other.m_numJackpotIndexes ? new int32_t[other.m_numJackpotIndexes] : nullptr);
    std::copy(other.m_jackpotIndexes.get(), other.m_jackpotIndexes.get() + other.m_numJackpotIndexes,
        m_jackpotIndexes.get());
    m_numCoinValues = other.m_numCoinValues;
    m_numJackpotIndexes = other.m_numJackpotIndexes;
    m_defaultCoinValueIndex = other.m_defaultCoinValueIndex;
}

int CSlotLimits::Read()
{
    CResData resources;
    // The tests run left to right: a null name never reaches Load, and the chunk is entered only
    // in a file that loaded.
    if (!m_resourceFile || !resources.Load(m_resourceFile) || !resources.EnterChunk("Data", false))
        return log.Error("Unable to read limits file %s", m_resourceFile ? m_resourceFile : "(none)");
    int32_t const result = ReadLimits(&resources);
    // The chunk is left whether or not the limits could be read, which is why the result is kept
    // until afterwards.
    resources.ExitChunk();
    return result ? 1 : 0;
}

int32_t CSlotLimits::Send(CKCBL* kcbl)
{
    if (!kcbl)
        return 0;
    int32_t const n = static_cast<int32_t>(m_numCoinValues);
    int32_t const m = static_cast<int32_t>(m_numJackpotIndexes);
    // The first item that fails ends the method, and the items added before it stay in the
    // message.
    if (!kcbl->NewItem("NUM_COIN_VALUES", KULONG, m_numCoinValues, KEND))
        return 0;
    if (!kcbl->NewItem("COIN_VALUES", KMONEYARRAY, n, m_coinValues.get(), KEND))
        return 0;
    if (!kcbl->NewItem("COIN_VALUE_INDEX", KULONG, m_defaultCoinValueIndex, KEND))
        return 0;
    if (!kcbl->NewItem("NUM_JACKPOT_INDEXES", KULONG, m_numJackpotIndexes, KEND))
        return 0;
    if (!kcbl->NewItem("JACKPOT_INDEXES", KLONGARRAY, m, m_jackpotIndexes.get(), KEND))
        return 0;
    return 1;
}

int32_t CSlotLimits::Recieve(CKCBL* kcbl) { return ReadValues(kcbl, true, "Recieve"); }

int32_t CSlotLimits::ReadLimits(CKCBL* kcbl) { return ReadValues(kcbl, false, "ReadLimits"); }

// The counts come from outside: they are held to kMaxValues before anything
// is allocated, and the arrays are replaced only once everything read.
int32_t CSlotLimits::ReadValues(CKCBL* kcbl, bool fromPacket, char const* method)
{
    if (!kcbl)
        return 0;
    // In a packet each lookup starts again at the first item, so the order in which the sender
    // wrote the items does not matter.
    auto find = [&](char const* keyword) {
        if (fromPacket)
            kcbl->FirstItem();
        return kcbl->FindItem(keyword) != 0;
    };
    uint32_t n = 0;
    if (!find("NUM_COIN_VALUES") || !kcbl->GetULong(0, &n))
        return 0;
    // The jackpot count is optional and falls back to the coin count: with 5 coin values and no
    // readable "NUM_JACKPOT_INDEXES", m is 5 and "JACKPOT_INDEXES" is read for 5 entries.
    uint32_t m = n;
    if (find("NUM_JACKPOT_INDEXES") && !kcbl->GetULong(0, &m))
        m = n;
    // A count of 1024 passes and 1025 is refused. The bound also keeps the casts to int32_t
    // further down in range.
    if (n > kMaxValues || m > kMaxValues)
        return log.Error("CSlotLimits::%s: %u coin values and %u jackpot indexes, at most %u each", method, n, m,
            kMaxValues);
    // The arrays stay local until the end, so each early return frees them and leaves the object's
    // old limits in place. A count of 0 needs no array, and its lookup below is skipped.
    std::unique_ptr<xmoney[]> coinValues(n ? new (std::nothrow) xmoney[n] : nullptr);
    std::unique_ptr<int32_t[]> jackpotIndexes(m ? new (std::nothrow) int32_t[m]() : nullptr);
    if ((n && !coinValues) || (m && !jackpotIndexes))
        return log.Error("CSlotLimits::%s: Out of memory", method);
    for (uint32_t i = 0; i < n; ++i)
        coinValues[i] = xmoney(0);
    if (n && (!find("COIN_VALUES") || !kcbl->GetMoneyArray(0, coinValues.get(), static_cast<int32_t>(n))))
        return 0;
    if (m && (!find("JACKPOT_INDEXES") || !kcbl->GetLongArray(0, jackpotIndexes.get(), static_cast<int32_t>(m))))
        return 0;
    // A file read keeps the present default index; a packet must carry one, or the whole read
    // fails.
    uint32_t defaultIndex = m_defaultCoinValueIndex;
    if (fromPacket && (!find("COIN_VALUE_INDEX") || !kcbl->GetULong(0, &defaultIndex)))
        return 0;
    m_numCoinValues = n;
    m_coinValues = std::move(coinValues);
    m_numJackpotIndexes = m;
    m_jackpotIndexes = std::move(jackpotIndexes);
    m_defaultCoinValueIndex = defaultIndex;
    return 1;
}

xmoney CSlotLimits::GetCoinValue(int32_t index) const
{
    // With no values loaded the count is 0, so this test turns away every index before the null
    // array could be used.
    if (index < 0 || static_cast<uint32_t>(index) >= m_numCoinValues)
        return xmoney("0.0");
    return m_coinValues[static_cast<uint32_t>(index)];
}

int32_t CSlotLimits::GetJackpotIndex(int32_t index) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_numJackpotIndexes)
        return 0;
    return m_jackpotIndexes[static_cast<uint32_t>(index)];
}

void CSlotLimits::SetDefaultCoinValueIndex(uint32_t index)
{
    // With 5 values an index of 7 becomes 4. With none loaded the index is stored as given, since
    // 0 - 1 would wrap to the largest uint32_t.
    if (m_numCoinValues > 0 && index >= m_numCoinValues)
        index = m_numCoinValues - 1;
    m_defaultCoinValueIndex = index;
}

uint32_t CSlotLimits::GetCalculateCredits(xmoney const& amount, xmoney const& coinValue)
{
    // Each factor is the reciprocal of its coin, so the usual coins need a money multiplication
    // and no division: 3.00 at a coin of 0.25 is 3.00 * 4 = 12 credits.
    static struct {
        char const* coin;
        char const* factor;
    } const kFactors[] = { { "0.01", "100" }, { "0.02", "50" }, { "0.05", "20" }, { "0.10", "10" }, { "0.20", "5" },
        { "0.25", "4" }, { "0.50", "2" }, { "1", "1" }, { "2", "0.5" }, { "5", "0.2" }, { "10", "0.1" },
        { "100", "0.01" } };
    // This also keeps a zero divisor away from the division below.
    if (!(coinValue > 0))
        return log.Error("GetCalculateCredits: We cant calculate with a coinvalue of 0 or less");
    xmoney credits;
    bool found = false;
    for (auto const& entry : kFactors) {
        if (coinValue == xmoney(entry.coin)) {
            credits = amount * entry.factor;
            found = true;
            break;
        }
    }
    if (!found) {
        log.Error("GetCalculateCredits: We cant calculate with this coinvalue");
        // A coin outside the table is logged and still answered, by floating-point division: 1.00
        // at 0.03 gives 33.33, cut to 33.
        double const quotient = amount.ToDouble() / coinValue.ToDouble();
        // Converting a double that does not fit uint32_t is undefined in C++, so both ends are
        // clamped before the cast.
        return quotient <= 0 ? 0 : quotient >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(quotient);
    }
    // Part of a credit is dropped, not rounded: 0.07 at a coin of 0.05 is 1.4 and counts as 1.
    credits.Truncate(0, xmoney::ROUND_TRUNCATE);
    double const whole = credits.ToDouble();
    return whole <= 0 ? 0 : whole >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(whole);
}
