/*
 * Builds identifiers in three forms: three numbers, a purely random text, and a fixed-length text
 * led by the machine address and process id. Only the first uses the counter in the globals.
 */
#include "groundwork/process/uniqueid.h"

#include "groundwork/core/globals.h"
#include "groundwork/process/process.h"
#include "groundwork/process/systeminfo.h"
#include "groundwork/random/random.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kPuidSize = 128;

} // namespace

void xGetUID(uint32_t& a, uint32_t& b, uint32_t& c)
{
    if (glb) {
        // After 4294967295 the counter wraps to 0 and is stepped once more, so `a` is never 0; the
        // random branch keeps the same rule.
        if (++glb->uniqueNumberCounter == 0)
            ++glb->uniqueNumberCounter;
        a = glb->uniqueNumberCounter;
    } else {
        a = xRand(32768);
        if (a == 0)
            a = 1;
    }
    b = xGetProcessId();
    uint32_t const r1 = xRand(32768);
    uint32_t const r2 = xRand(32768);
    uint32_t const r3 = xRand(32768);
    c = (r1 + r2) * 1024 + r3;
}

int xCreateUID(std::string& uid)
{
    // Collected locally first, so `uid` changes only once all three numbers have been drawn.
    uint32_t parts[3] {};
    for (uint32_t& part : parts)
        if (!xRandRaw(part))
            return 0;
    char text[32];
    std::snprintf(text, sizeof(text), "%08x-%08x-%08x", parts[0], parts[1], parts[2]);
    uid = text;
    return 1;
}

int xCreatePUID(char* buffer)
{
    std::memset(buffer, 0, kPuidSize);
    int const prefix = std::snprintf(buffer, kPuidSize, "%s_%u_", xGetMachineIP(), xGetProcessId());
    size_t at = prefix > 0 ? static_cast<size_t>(prefix) : 0;
    uint32_t number = 0;
    bool haveDigits = false;
    // Stops after index 126, leaving the last zero of the memset as the terminator.
    while (at < kPuidSize - 1) {
        if (!haveDigits) {
            number = xRandForFun();
            haveDigits = true;
        }
        // Digits come out lowest first: 507 is written as "705", then a new number is drawn.
        buffer[at++] = static_cast<char>('0' + number % 10);
        number /= 10;
        haveDigits = number != 0;
    }
    return 1;
}
