#include "platform/system/errortext.h"

#include <cerrno>
#include <cstring>

namespace platform {

int LastErrorNumber() { return errno; }

void SetLastErrorNumber(int error) { errno = error; }

std::string ErrorDescription(int error)
{
    char buffer[512] {};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    char const* text = strerror_r(error, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

} // namespace platform
