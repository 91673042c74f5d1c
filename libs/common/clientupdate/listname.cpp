#include "common/clientupdate/listname.h"

#include <cstdint>
#include <cstring>

namespace {

// True when one of the eight bytes is below 0x20 or is 0x7F; the test stays
// inside each byte, so a byte's neighbours never change its answer.
bool HasControlByte(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    uint64_t const low = word & ~kHighBits;
    // 0x80 set in a byte whose low seven bits are 0x20 or more ...
    uint64_t const atLeastSpace = low + kOnes * (0x80 - 0x20);
    // ... and in one whose low seven bits are 0x7F.
    uint64_t const isDelete = (low + kOnes) & kHighBits;
    return ((~atLeastSpace | isDelete) & ~word & kHighBits) != 0;
}

bool IsParentComponent(std::string_view name, size_t at)
{
    bool const startsComponent = at == 0 || name[at - 1] == '/' || name[at - 1] == '\\';
    bool const endsComponent = at + 2 == name.size() || name[at + 2] == '/' || name[at + 2] == '\\';
    return startsComponent && endsComponent;
}

} // namespace

bool IsSafeListName(char const* name) { return name && IsSafeListName(std::string_view(name)); }

bool IsSafeListName(std::string_view name)
{
    if (name.empty())
        return true;
    if (name[0] == '/' || name[0] == '\\')
        return false;
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name.size() > 1
        && name[1] == ':')
        return false;
    size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, name.data() + at, sizeof word);
        if (HasControlByte(word))
            return false;
    }
    for (; at < name.size(); ++at) {
        auto const c = static_cast<unsigned char>(name[at]);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    for (size_t dots = name.find(".."); dots != std::string_view::npos; dots = name.find("..", dots + 1))
        if (IsParentComponent(name, dots))
            return false;
    return true;
}
