// The text decoders that read outside input: UU, URL, UTF-8, HTML character
// references and the scrambled-file marker.
#include "groundwork/file/scramble.h"
#include "groundwork/text/stringhelpers.h"
#include "groundwork/text/unicode.h"
#include "groundwork/text/uucode.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);

    // A line of at most two characters can claim 63 bytes.
    std::vector<char> bytes((size / 2 + 1) * 63);
    UUDecode(text.data(), bytes.data(), static_cast<uint32_t>(size));

    std::string const decoded = xURLDecode(text);
    std::string copy = text + '\0';
    xURLDecode(copy.data());

    std::vector<int> characters(size + 1);
    ConvertUFT8StringToUCS4(text, characters.data(), static_cast<int>(characters.size()));
    std::string back;
    ConvertUCS2StringToUTF8(characters.data(), back);
    GetStringUTF8Length(text);
    ConvertHTMLAnsiToUTF8(text);
    xIsCrypt(data, static_cast<uint32_t>(size));
    return 0;
}
