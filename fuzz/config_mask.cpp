// Masks passwords in arbitrary received payload texts, as the node log does.
#include "config/logconfig/passwordmask.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    std::string const masked = ox2::config::MaskPasswordInLogLine(text);
    // Writers pass on unmasked what the quick check clears.
    if (masked != text && !ox2::config::MayHoldPassword(text))
        __builtin_trap();
    return 0;
}
