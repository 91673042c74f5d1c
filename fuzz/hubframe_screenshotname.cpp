// The file name of a screenshot request from the bus: whatever the name, the
// path is empty or a plain ".png" file directly inside "screenshots/".
#include "hubframe/business/screenshotname.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const name(reinterpret_cast<char const*>(data), size);
    std::string const path = hubframe::business::ScreenshotPath(name);
    if (path.empty())
        return 0;
    std::string const folder = "screenshots/";
    if (path.compare(0, folder.size(), folder) != 0)
        std::abort();
    std::string const file = path.substr(folder.size());
    // A name may hold ".." only inside it ("a..png" for "a."): the file stays
    // in the folder as long as it is one component other than "." and "..".
    if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos
        || file.find('\\') != std::string::npos || file.find('\0') != std::string::npos)
        std::abort();
    std::string tail = file.size() >= 4 ? file.substr(file.size() - 4) : std::string();
    for (char& c : tail)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (tail != ".png")
        std::abort();
    return 0;
}
