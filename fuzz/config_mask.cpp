// Masks passwords in arbitrary received payload texts, as the node log does.
#include "config/logconfig/passwordmask.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    (void)ox2::config::MaskPasswordInLogLine(std::string(reinterpret_cast<char const*>(data), size));
    return 0;
}
