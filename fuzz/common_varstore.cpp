// Var-store blobs as the database hands them back after a crash, read with
// the store's typed reads in an order the input also picks.
#include "common/servertable/varstore.h"
#include "groundwork/money/xmoney.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    uint8_t const order = data[0];
    auto* blob = new uint8_t[size - 1];
    if (size > 1)
        std::memcpy(blob, data + 1, size - 1);
    VarStore store;
    store.Adopt(blob, static_cast<uint32_t>(size - 1));
    for (int step = 0; step < 4096 && store.Count() > 0; ++step) {
        uint32_t const before = store.Count();
        switch ((order >> (2 * (step % 4))) & 3) {
        case 0:
            store.GetLong();
            break;
        case 1:
            store.GetDouble();
            break;
        case 2:
            if (char const* text = store.GetString())
                (void)std::strlen(text);
            break;
        default:
            (void)store.GetMoney();
            break;
        }
        if (store.Count() > before)
            __builtin_trap();
    }
    return 0;
}
