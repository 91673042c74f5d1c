/*
 * Draws random bytes from the kernel's getrandom and builds evenly spread numbers on them by
 * throwing away the draws that would skew the remainder.
 */
#include "platform/system/securerandom.h"

#include <cerrno>

#include <sys/random.h>

namespace platform {

bool FillSecureRandom(void* buffer, size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t const got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // getrandom may deliver fewer bytes than asked, so the loop goes on with the rest.
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool SecureRandomBelow(uint32_t range, uint32_t& value)
{
    if (range == 0)
        return false;
    // Numbers below 2^32 mod range would come up once more often than the rest.
    uint32_t const threshold = (0u - range) % range;
    for (;;) {
        uint32_t raw = 0;
        if (!FillSecureRandom(&raw, sizeof(raw)))
            return false;
        // For range 10 the threshold is 6: draws 0 to 5 are repeated, and the 4294967290 other
        // values split evenly over the ten remainders.
        if (raw >= threshold) {
            value = raw % range;
            return true;
        }
    }
}

} // namespace platform
