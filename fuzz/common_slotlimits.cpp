// Table messages as a slot server might send them, read by the client's
// slot limits; what was accepted must be whole.
#include "common/slots/slotlimits.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/testing/hostglobals.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static HostGlobals host;
    if (size > (1u << 16))
        return 0;
    CKCBL message;
    if (!message.Import(reinterpret_cast<char const*>(data), static_cast<int32_t>(size)))
        return 0;
    CSlotLimits limits(nullptr);
    if (!limits.Recieve(&message))
        return 0;
    if (limits.GetNumCoinValues() > CSlotLimits::kMaxValues || limits.GetNumJackpotIndexes() > CSlotLimits::kMaxValues)
        __builtin_trap();
    // Touch every value, and one past the end on both sides.
    for (int32_t i = -1; i <= static_cast<int32_t>(limits.GetNumCoinValues()); ++i)
        if (limits.GetCoinValue(i) < 0 && (i < 0 || i == static_cast<int32_t>(limits.GetNumCoinValues())))
            __builtin_trap();
    for (int32_t i = -1; i <= static_cast<int32_t>(limits.GetNumJackpotIndexes()); ++i)
        if (limits.GetJackpotIndex(i) != 0 && (i < 0 || i == static_cast<int32_t>(limits.GetNumJackpotIndexes())))
            __builtin_trap();
    CSlotLimits copy(limits);
    limits.SetDefaultCoinValueIndex(limits.GetDefaultCoinValueIndex());
    CKCBL echo;
    if (!copy.Send(&echo))
        __builtin_trap();
    return 0;
}
