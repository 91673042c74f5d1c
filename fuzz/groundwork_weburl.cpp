// The check that decides which targets reach the desktop's opener.
#include "groundwork/process/weburl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const url(reinterpret_cast<char const*>(data), size);
    if (!IsWebUrl(url))
        return 0;
    // Whatever passes is an http(s) URL without blanks or control characters.
    bool const http = url.size() > 7 && (url[4] == ':' || url[5] == ':');
    for (char const c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            std::abort();
    if (!http)
        std::abort();
    return 0;
}
