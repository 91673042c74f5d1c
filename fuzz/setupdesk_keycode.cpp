// Key codes are typed by players: the campaign-code view lets a text reach
// the code store only when it is a code's text, and such a text can never
// change an address it is put into.
#include "installer/presentation/keycodetext.h"
#include "installer/presentation/urlvalue.h"

#include "common/clientupdate/campaigncode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    std::string url = "https://example.org/register?code={CAMPCODE}&name={CAMPAIGNNAME}";
    installer::ReplaceUrlTag(url, "CAMPCODE", text);
    installer::ReplaceUrlTag(url, "CAMPAIGNNAME", text);
    if (url.find_first_of(" {}#\"<>\\") != std::string::npos || std::count(url.begin(), url.end(), '&') != 1
        || std::count(url.begin(), url.end(), '?') != 1)
        std::abort();
    if (!installer::IsKeyCodeText(text))
        return 0;
    size_t const first = text.find_first_not_of(' ');
    size_t const last = text.find_last_not_of(' ');
    if (text.size() > 100 || first == std::string::npos
        || text.substr(first, last - first + 1).find_first_of(" &=?#%/+") != std::string::npos)
        std::abort();
    char* field2 = reinterpret_cast<char*>(1);
    char* field3 = reinterpret_cast<char*>(1);
    ValidCampaignCode2(text.c_str(), "DIDIRU", field2, field3);
    std::unique_ptr<char[]> owned2(field2);
    std::unique_ptr<char[]> owned3(field3);
    return 0;
}
