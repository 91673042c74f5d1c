// URLs handed to the one-shot POST.
#include "wirelink/http/postrequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const url(reinterpret_cast<char const*>(data), size);
    PostRequest request;
    if (!request.Request(url, "body"))
        return 0;
    // What reaches the request text never breaks a header line.
    for (std::string const* part : { &request.Host(), &request.Path() })
        if (part->find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            std::abort();
    if (request.Host().find('/') != std::string::npos || request.Host().find(':') != std::string::npos)
        std::abort();
    (void)request.Port();
    return 0;
}
