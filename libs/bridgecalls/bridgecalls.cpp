// Stand-in for the operator's random-number library: the five plain exports
// the foundation looks up. Strong numbers come from the operating system's
// cryptographic generator; weak ones from a fast per-thread generator seeded
// from it.
#include "platform/system/securerandom.h"

#include <cstdint>

namespace {

// xoshiro256**: fast, good statistical quality, not for games or secrets.
class WeakGenerator {
public:
    WeakGenerator()
    {
        if (!platform::FillSecureRandom(m_state, sizeof(m_state))
            || (m_state[0] | m_state[1] | m_state[2] | m_state[3]) == 0) {
            // An all-zero state would stay zero; any fixed odd seed beats that.
            m_state[0] = 0x9E3779B97F4A7C15ull;
            m_state[1] = reinterpret_cast<uintptr_t>(this);
        }
    }

    uint64_t Next()
    {
        uint64_t const result = Rotate(m_state[1] * 5, 7) * 9;
        uint64_t const t = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = Rotate(m_state[3], 45);
        return result;
    }

private:
    static uint64_t Rotate(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    uint64_t m_state[4] {};
};

// Initial-exec keeps each thread's generator in the static TLS block that the loader reserves
// for libraries opened at run time, so no thread carries a dynamic TLS block of this library
// (the leak checker of the sanitizer builds misreads those at exit).
__attribute__((tls_model("initial-exec"))) thread_local WeakGenerator t_generator;

WeakGenerator& Weak()
{
    return t_generator;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) bool Random(uint32_t* out)
{
    return out && platform::FillSecureRandom(out, sizeof(*out));
}

__attribute__((visibility("default"))) bool RandomRange(uint32_t range, uint32_t* out, uint32_t* raw)
{
    if (!out || range == 0)
        return false;
    uint32_t const threshold = (0u - range) % range;
    for (;;) {
        uint32_t value = 0;
        if (!platform::FillSecureRandom(&value, sizeof(value)))
            return false;
        if (value >= threshold) {
            *out = value % range;
            if (raw)
                *raw = value;
            return true;
        }
    }
}

__attribute__((visibility("default"))) uint32_t RandomWeak() { return static_cast<uint32_t>(Weak().Next() >> 32); }

__attribute__((visibility("default"))) uint32_t RandomWeakRange(uint32_t range)
{
    if (range == 0)
        return 0;
    // Lemire's multiply-and-shift with rejection: unbiased without a division per draw.
    uint64_t product = (Weak().Next() >> 32) * range;
    auto low = static_cast<uint32_t>(product);
    if (low < range) {
        uint32_t const threshold = (0u - range) % range;
        while (low < threshold) {
            product = (Weak().Next() >> 32) * range;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<uint32_t>(product >> 32);
}

__attribute__((visibility("default"))) double RandomWeakFloat()
{
    return static_cast<double>(Weak().Next() >> 11) * 0x1.0p-53;
}

} // extern "C"
