// Stored message files: any bytes, unscrambled with the default key and read
// as a message; and scrambling any text unscrambles to the same text.
#include "common/business/notewire/notewirefile.h"
#include "groundwork/core/globals.h"
#include "groundwork/testing/hostglobals.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static HostGlobals globals;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    namespace file = common::notewirefile;
    std::vector<uint8_t> const bytes(data, data + size);
    std::string text;
    if (file::Unscramble(bytes, file::kDefaultKey, text)) {
        if (text.find('\0') != std::string::npos)
            std::abort();
        common::Notewire message;
        (void)file::ParseMessageData(text, "messages/1/", message);
    }
    std::string const plain(reinterpret_cast<char const*>(data), size);
    std::string back;
    bool const unscrambled = file::Unscramble(file::Scramble(plain, file::kDefaultKey), file::kDefaultKey, back);
    if (plain.find('\0') == std::string::npos && (!unscrambled || back != plain))
        std::abort();
    return 0;
}
