// Reads requests that other programs send to our windows: only exact,
// well-formed requests are taken, and what is taken writes back the same.
#include "platform/window/windowdirectory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    namespace directory = platform::windowdirectory;
    directory::Request request;
    if (!directory::ParseRequest(data, size, request))
        return 0;
    uint8_t written[directory::kRequestSize];
    directory::WriteRequest(request, written);
    if (size != sizeof(written) || std::memcmp(written, data, size) != 0)
        std::abort();
    (void)directory::AcceptsForeignMessage(request.number);
    return 0;
}
