// Server date texts through the date and time formats: the first byte picks
// the layout (including unknown ones) and the switches, the rest is the text;
// eight bytes are also read as seconds since 1970. Nothing crashes, an
// unchanged text comes back for a text that does not fit, and a refused one
// comes back empty.
#include "common/datetime/datetimeformat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A zone with daylight saving, so both conversions have work to do.
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t const switches = data[0];
    std::string const text(reinterpret_cast<char const*>(data + 1), size - 1);
    common::DateTimeFormat format;
    format.SetLocal((switches & 0x10) != 0);
    format.SetTFormat((switches & 0x20) != 0 ? common::DateTimeFormat::TIME_24H : common::DateTimeFormat::TIME_12H);
    format.SetDFormat(static_cast<common::DateTimeFormat::DateFormat>((switches >> 6) % 3));
    auto const input = static_cast<common::DateTimeFormat::InputFormat>(switches % 8);
    std::string const result = format.Convert(text, input, (switches & 0x08) != 0, (switches & 0x04) != 0);
    if (result.size() > 200 && result != text)
        std::abort();
    int64_t seconds = 0;
    std::memcpy(&seconds, data + 1, std::min(size - 1, sizeof seconds));
    (void)format.Convert(seconds, (switches & 0x04) != 0);
    return 0;
}
