/*
 * Draws each number from the library client when it holds the needed function pointer, and from
 * the operating system's generator when that pointer is null. The public functions ask for the
 * client on each call instead of keeping a reference, so a reload takes effect with the next
 * request. The pointer alone decides the source: a library call that reports failure is not
 * retried with the system generator.
 */
#include "groundwork/random/random.h"

#include "groundwork/log/log.h"
#include "groundwork/random/dynamicrngclient.h"
#include "platform/system/securerandom.h"

using ox3::bridgecalls::rngclient::DynamicRNGClient;

namespace {

ox::log::Log const log("system.random");

// A failed read gives 0 without a log entry, so the caller cannot tell it from a drawn 0.
uint32_t FallbackRaw()
{
    uint32_t value = 0;
    if (!platform::FillSecureRandom(&value, sizeof(value)))
        return 0;
    return value;
}

} // namespace

uint32_t xRand(uint32_t range, int* ok, int)
{
    if (ok)
        *ok = 1;
    if (range == 0)
        return 0;
    DynamicRNGClient& client = DynamicRNGClient::Instance();
    uint32_t value = 0;
    bool good = false;
    if (client.m_randomRange) {
        good = client.m_randomRange(range, &value, nullptr);
        // For a range of 6 a library value of 6 is refused; the block below then returns 0 and
        // sets *ok to 0.
        if (good && value >= range) {
            log.Error("xRand: Library number %u outside the range: %u", value, range);
            good = false;
        } else if (!good) {
            log.Error("xRand: Library reported failure: %u", range);
        }
    } else {
        good = platform::SecureRandomBelow(range, value);
        if (!good)
            log.Error("xRand: System generator failed: %u", range);
    }
    if (!good) {
        value = 0;
        if (ok)
            *ok = 0;
    }
    return value;
}

int xRandRaw(uint32_t& out)
{
    DynamicRNGClient& client = DynamicRNGClient::Instance();
    out = 0;
    if (client.m_random) {
        if (client.m_random(&out))
            return 1;
        // The library may have written to out before it failed, and callers are promised 0.
        out = 0;
        log.Error("xRandRaw: Library reported failure: Random");
        return 0;
    }
    if (platform::FillSecureRandom(&out, sizeof(out)))
        return 1;
    out = 0;
    log.Error("xRandRaw: System generator failed: getrandom");
    return 0;
}

uint32_t xRandForFun()
{
    DynamicRNGClient& client = DynamicRNGClient::Instance();
    return client.m_randomWeak ? client.m_randomWeak() : FallbackRaw();
}

uint32_t xRandForFun(uint32_t range)
{
    if (range == 0)
        return 0;
    DynamicRNGClient& client = DynamicRNGClient::Instance();
    if (client.m_randomWeakRange)
        return client.m_randomWeakRange(range);
    uint32_t value = 0;
    return platform::SecureRandomBelow(range, value) ? value : 0;
}

double xRandForFunDouble()
{
    DynamicRNGClient& client = DynamicRNGClient::Instance();
    if (client.m_randomWeakFloat)
        return client.m_randomWeakFloat();
    // After the shift at most 2^53 - 1 is left, so the result stays below 1.
    uint64_t bits = 0;
    if (!platform::FillSecureRandom(&bits, sizeof(bits)))
        return 0.0;
    // 53 random bits fill a double's mantissa exactly.
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}
