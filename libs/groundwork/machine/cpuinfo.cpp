/*
 * Fills the MMX and SSE flags during static initialisation by testing bits 23 and 25 of the
 * feature word.
 */
#include "groundwork/machine/cpuinfo.h"

#include "platform/machine/cpu.h"

#include <cstdint>

namespace {

int FeatureBit(int bit)
{
    uint32_t edx = 0;
    return platform::CpuFeatureFlags(edx) && (edx >> bit & 1u) ? 1 : 0;
}

} // namespace

int CCPUInfo::ms_bHaveMMX = FeatureBit(23);
int CCPUInfo::ms_bHaveSSE = FeatureBit(25);

int CCPUInfo::HasCPUID() { return platform::HasCpuId() ? 1 : 0; }
