// Masks the secret elements of arbitrary received texts from an arbitrary
// receive step on, as the application-server traffic log does: text without
// a secret element's name must come back as it is.
#include "wirelink/appserver/appserverlogmask.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data + 1), size - 1);
    size_t const from = text.empty() ? 0 : data[0] % (text.size() + 1);
    std::string const masked = MaskSecretElements(text, from);
    std::string lower = text;
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    bool const named = lower.find("password") != std::string::npos || lower.find("token") != std::string::npos
        || lower.find("sessionkey") != std::string::npos;
    if (!named && masked != text.substr(from))
        __builtin_trap();
    return 0;
}
