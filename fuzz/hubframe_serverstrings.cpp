// The application server's "ResourceStrings" answer is read into the shared
// string lists: any text must read or fail cleanly, and what was read must
// write back, read again and be looked up (with references to other keys)
// without fault.
#include "groundwork/strings/stringlistmanager.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    ResourceStrings::StringListManager strings;
    if (!strings.FromString(text))
        return 0;
    std::string const written = strings.ToString();
    ResourceStrings::StringListManager again;
    (void)again.FromString(written);
    // Keys are what the text names between brackets; a few of them suffice.
    size_t position = 0;
    for (int looked = 0; looked < 16; ++looked) {
        size_t const open = text.find('[', position);
        if (open == std::string::npos)
            break;
        size_t const close = text.find(']', open + 1);
        if (close == std::string::npos)
            break;
        std::string const key = text.substr(open + 1, close - open - 1);
        (void)strings.GetString(key, "");
        (void)strings.GetString(key, key);
        position = close + 1;
    }
    return 0;
}
