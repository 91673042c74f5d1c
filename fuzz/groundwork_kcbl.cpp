// Reads whatever a peer or a file may hold as KCBL text, then checks that the
// writer's text reads back as the same tree (also after a failed import, which
// keeps the lines read before) and that writing it again gives the same text.
// The first byte picks the writer's line length and tab size.
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/kcbl/kcbldescription.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Configure(CKCBL& document, uint8_t choice)
{
    document.SetMaxLineLength(choice & 0x80 ? 8 + (choice & 0x3F) : 0);
    document.SetTabSize(choice & 0x03);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    uint8_t const choice = size > 0 ? data[0] : 0;
    std::string const text(reinterpret_cast<char const*>(data), size);

    CKCBL document;
    Configure(document, choice);
    document.Import(text.c_str(), static_cast<int32_t>(text.size()));
    std::string const tree = DescribeKcbl(document);
    std::string const exported = document.ExportString();

    int32_t length = 0;
    if (!document.ExportSize(&length) || length != static_cast<int32_t>(exported.size()))
        std::abort();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    if (!document.Export(buffer.data(), length + 1, &length, 0) || exported != buffer.data())
        std::abort();

    CKCBL again;
    Configure(again, choice);
    if (!again.Import(exported.c_str(), -1))
        std::abort();
    if (DescribeKcbl(again) != tree)
        std::abort();
    if (again.ExportString() != exported)
        std::abort();
    return 0;
}
