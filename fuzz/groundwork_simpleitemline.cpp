// The resource loader reads plain item lines of its large chunks itself; each
// line it takes must give the item a KCBL document reads from the same text,
// and a line it leaves must add nothing.
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/resource/resourceitems.h"
#include "groundwork/resource/simpleitemline.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // The document's text ends at a NUL.
    std::string const text(reinterpret_cast<char const*>(data), strnlen(reinterpret_cast<char const*>(data), size));
    char const* const end = text.data() + text.size();
    ResourceItems items;
    char const* const next = ReadSimpleItemLine(text.data(), end, items);
    if (!next) {
        if (items.Size() != 0)
            std::abort();
        return 0;
    }
    if (next < text.data() || next > end || items.Size() > 1)
        std::abort();
    CKCBL document;
    (void)document.Import(text.data(), static_cast<int32_t>(text.size()));
    if (items.Size() == 0) {
        if (document.ItemExists() && !document.IsComment())
            std::abort();
        return 0;
    }
    if (!document.ItemExists())
        std::abort();
    auto const item = items[0];
    if (item.Keyword() != document.GetKeyword())
        std::abort();
    int32_t n = 0;
    for (std::string_view value; item.GetString(n, value); ++n) {
        char const* expected = document.GetString(n);
        if (!expected || value != expected)
            std::abort();
    }
    if (n != document.GetNumStrings())
        std::abort();
    return 0;
}
