/*
 * Asks the processor through the compiler's CPUID helpers on x86 builds; elsewhere both queries
 * answer false and edx is left as it was.
 */
#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

bool HasCpuId()
{
#if defined(__x86_64__) || defined(__i386__)
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
}

bool CpuFeatureFlags(uint32_t& edx)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    edx = d;
    return true;
#else
    (void)edx;
    return false;
#endif
}

} // namespace platform
