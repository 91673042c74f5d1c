#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills `buffer` from the operating system's cryptographic generator; false
// only when the system cannot deliver (then the buffer is not to be used).
[[nodiscard]] bool FillSecureRandom(void* buffer, size_t size);

// A number from 0 to range - 1 drawn without modulo bias; false for range 0
// or when the generator fails.
[[nodiscard]] bool SecureRandomBelow(uint32_t range, uint32_t& value);

} // namespace platform
