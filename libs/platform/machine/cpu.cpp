/*
 * Asks the processor about itself through the x86 CPUID instruction. On other architectures the
 * two CPUID queries answer false, and the brand comes from /proc/cpuinfo, which also serves when
 * CPUID gives no name.
 */
#include "platform/machine/cpu.h"

#include <cstring>
#include <fstream>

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
    // __get_cpuid checks first that the leaf exists; on failure the caller's `edx` is left alone.
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    edx = d;
    return true;
#else
    (void)edx;
    return false;
#endif
}

std::string ProcessorBrand()
{
    std::string brand;
#if defined(__x86_64__) || defined(__i386__)
    // The name is spread over three leaves, so the highest one supported must reach the last of
    // them.
    if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) >= 0x80000004u) {
        // Three leaves of 16 bytes make 48; the extra byte keeps the text terminated.
        char text[49] = {};
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            unsigned registers[4] = {};
            __get_cpuid(0x80000002u + leaf, &registers[0], &registers[1], &registers[2], &registers[3]);
            std::memcpy(text + leaf * 16, registers, sizeof registers);
        }
        brand = text;
    }
#endif
    if (brand.empty()) {
        std::ifstream info("/proc/cpuinfo");
        std::string line;
        while (brand.empty() && std::getline(info, line)) {
            size_t const colon = line.find(':');
            if (line.rfind("model name", 0) == 0 && colon != std::string::npos)
                brand = line.substr(colon + 1);
        }
    }
    // Drops the padding before the name, such as the space after the colon. A text of spaces alone
    // becomes empty, since the search then gives npos and everything is erased.
    brand.erase(0, brand.find_first_not_of(' '));
    return brand;
}

} // namespace platform
