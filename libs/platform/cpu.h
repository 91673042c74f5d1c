#pragma once

#include <cstdint>

namespace platform {

// Whether the processor has the CPUID instruction (always on x86-64, never
// on other architectures).
[[nodiscard]] bool HasCpuId();

// EDX of CPUID function 1 (the classic feature flags: bit 23 MMX, bit 25
// SSE, bit 26 SSE2); false when there is no CPUID.
[[nodiscard]] bool CpuFeatureFlags(uint32_t& edx);

} // namespace platform
