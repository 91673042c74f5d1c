#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Whether the processor has the CPUID instruction (always on x86-64, never
// on other architectures).
[[nodiscard]] bool HasCpuId();

// EDX of CPUID function 1 (the classic feature flags: bit 23 MMX, bit 25
// SSE, bit 26 SSE2); false when there is no CPUID.
[[nodiscard]] bool CpuFeatureFlags(uint32_t& edx);

// The processor's brand text: the 48 characters of CPUID functions
// 0x80000002 to 0x80000004 (leading blanks dropped), or "model name" of
// /proc/cpuinfo where there is no CPUID; empty when neither gives one.
[[nodiscard]] std::string ProcessorBrand();

} // namespace platform
