// The ELF section reader of the console install tool on arbitrary files.
#include "tools/stagehand/elfsection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const image(reinterpret_cast<char const*>(data), size);
    std::string_view content;
    if (stagehand::FindElfSection(image, ".campaign", content) == stagehand::ElfResult::Found && !content.empty()
        && (content.data() < image.data() || content.data() + content.size() > image.data() + image.size()))
        std::abort();
    return 0;
}
