#pragma once

#include "groundwork/money/xmoney.h"

#include <cstdint>
#include <memory>

class CKCBL;

// The coin values a slot machine offers, the jackpot index of each and the
// default coin value: read by the server from a resource file and sent to
// the client inside a table message. Copies own their own arrays. Lines go
// to "game.general.slotlimits".
class CSlotLimits {
public:
    // Counts read from a file or a packet above this are refused.
    static constexpr uint32_t kMaxValues = 1024;

    // `resourceFile` is not copied and must outlive the object.
    explicit CSlotLimits(char const* resourceFile);
    CSlotLimits(CSlotLimits const& other);
    CSlotLimits& operator=(CSlotLimits const& other);

    // ---- virtual operations, in slot order ----

    virtual ~CSlotLimits();
    // Appends "NUM_COIN_VALUES", "COIN_VALUES", "COIN_VALUE_INDEX",
    // "NUM_JACKPOT_INDEXES" and "JACKPOT_INDEXES"; 1 when all five went in.
    virtual int32_t Send(CKCBL* kcbl);
    // The client's reader of what Send wrote, from the current chunk.
    virtual int32_t Recieve(CKCBL* kcbl);

    // Loads the resource file and reads the limits from its "Data" chunk.
    int Read();

    [[nodiscard]] uint32_t GetNumCoinValues() const { return m_numCoinValues; }
    [[nodiscard]] uint32_t GetNumJackpotIndexes() const { return m_numJackpotIndexes; }
    // "0.0" outside 0 to n - 1.
    [[nodiscard]] xmoney GetCoinValue(int32_t index) const;
    // 0 outside 0 to m - 1.
    [[nodiscard]] int32_t GetJackpotIndex(int32_t index) const;
    [[nodiscard]] uint32_t GetDefaultCoinValueIndex() const { return m_defaultCoinValueIndex; }
    // An index at or beyond n becomes n - 1.
    void SetDefaultCoinValueIndex(uint32_t index);
    // The whole credits `amount` buys at `coinValue`; 0 for a coin value of
    // 0 or less.
    static uint32_t GetCalculateCredits(xmoney const& amount, xmoney const& coinValue);

protected:
    virtual int32_t ReadLimits(CKCBL* kcbl);

private:
    int32_t ReadValues(CKCBL* kcbl, bool fromPacket, char const* method);
    void CopyFrom(CSlotLimits const& other);

    char const* m_resourceFile;
    uint32_t m_numCoinValues { 0 };
    std::unique_ptr<xmoney[]> m_coinValues;
    uint32_t m_numJackpotIndexes { 0 };
    std::unique_ptr<int32_t[]> m_jackpotIndexes;
    uint32_t m_defaultCoinValueIndex { 0 };
};
