// "INSTALL.LOG", the customer string file (plain and scrambled) and the
// console install tool's list files, as the tools read them.
#include "tools/patchrunner/textfile.h"
#include "tools/shortcuts/shortcutmaintenance.h"
#include "tools/stagehand/stagehand.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string text(reinterpret_cast<char const*>(data), size);
    for (auto const& path : shortcuts::ParseInstallLog(text))
        if (path.size() > text.size())
            std::abort();
    (void)shortcuts::FindProductFolderName(shortcuts::ParseInstallLog(text));
    if (auto const name = shortcuts::FindProductLongName(text); name && name->find('"') != std::string::npos)
        std::abort();
    (void)stagehand::ListedNames(text);
    if (patchrunner::UnscrambleText(text))
        (void)shortcuts::FindProductLongName(text);
    return 0;
}
