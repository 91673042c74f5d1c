// Module lists come from servers. Whatever the reader accepts must write and
// read back to the same text.
#include "common/clientupdate/fvmodulehandler.h"
#include "groundwork/kcbl/kcbl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string WriteBack(CFVModuleHandler& list)
{
    CKCBL document;
    if (!list.WriteModuleList(document, 1))
        std::abort();
    return document.ExportString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CKCBL document;
    document.Import(reinterpret_cast<char const*>(data), static_cast<int32_t>(size));
    CFVModuleHandler list;
    // The flag comes from the first byte, which stays part of the text: "{" is 0x7b, odd, and
    // gives 0; a line feed is 0x0a and gives 1, as does empty input.
    int32_t const full = size > 0 && (data[0] & 1) ? 0 : 1;
    if (!list.ReadModuleList(document, full, 1))
        return 0;
    list.CheckConsistency();
    // The two written texts are compared with each other, not with the input, whose layout need
    // not be the one the writer produces.
    std::string const first = WriteBack(list);
    CKCBL again;
    again.Import(first.c_str(), static_cast<int32_t>(first.size()));
    CFVModuleHandler reread;
    if (!reread.ReadModuleList(again, 1, 1) || WriteBack(reread) != first)
        std::abort();
    return 0;
}
