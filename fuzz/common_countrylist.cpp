// "countries.lst" comes from the server; parsing must stay inside the data
// and cut every field to its size.
#include "common/clientupdate/countrylist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    CCountryList::LoadFromBuffer(data, size);
    for (CNode const* node = CCountryList::GetCountryList().GetHeadNode(); node; node = node->next) {
        auto const* country = static_cast<SCountry const*>(node->item);
        if (std::strlen(country->name) > 50 || std::strlen(country->iso) > 2 || country->flag > 1)
            std::abort();
        char name[51];
        char iso[3];
        CCountryList::GetCountryName(country->iso, name);
        CCountryList::GetISOCode(country->name, iso);
    }
    CCountryList::DumpList();
    return 0;
}
