// Campaign codes are typed by players: every text must be handled cleanly.
#include "common/clientupdate/campaigncode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const code(reinterpret_cast<char const*>(data), size);
    // Starting at 1, not null, shows up a path of ValidCampaignCode2 that leaves a pointer unset:
    // the unique_ptrs below would delete[] that address.
    char* field2 = reinterpret_cast<char*>(1);
    char* field3 = reinterpret_cast<char*>(1);
    ValidCampaignCode2(code.c_str(), "DIDIRU", field2, field3);
    std::unique_ptr<char[]> owned2(field2);
    std::unique_ptr<char[]> owned3(field3);
    char name[22];
    char text[32];
    char id[12];
    // The last byte of each buffer is a guard. DecodeCampaign must leave it alone and keep a zero
    // just before it, so name may hold 20 characters at most.
    name[21] = text[31] = id[11] = '\x7f';
    DecodeCampaign(code.c_str(), nullptr, name, text, id);
    if (name[21] != '\x7f' || text[31] != '\x7f' || id[11] != '\x7f' || name[20] || text[30] || id[10])
        std::abort();
    char* unescaped = nullptr;
    ValidCampaignCode1(code.c_str(), nullptr, unescaped);
    delete[] unescaped;
    return 0;
}
