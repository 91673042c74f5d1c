// Splits command lines from outside into argument vectors.
#include "groundwork/process/commandline.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const line(reinterpret_cast<char const*>(data), size);
    size_t total = 0;
    for (auto const& argument : SplitCommandLine(line))
        total += argument.size();
    // Splitting only drops separators, quotes and escaping backslashes.
    if (total > size)
        std::abort();
    return 0;
}
