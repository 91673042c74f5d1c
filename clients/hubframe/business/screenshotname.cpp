/*
 * Turns a screenshot request's argument into a path under the screenshot folder, or an empty
 * string when the argument is refused.
 */
#include "hubframe/business/screenshotname.h"

#include <cctype>

namespace hubframe::business {

namespace {
    bool EndsWithPng(std::string const& name)
    {
        if (name.size() < 4)
            return false;
        std::string tail = name.substr(name.size() - 4);
        // std::tolower is undefined for negative values, which a plain char may hold.
        for (char& c : tail)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return tail == ".png";
    }
} // namespace

std::string ScreenshotPath(std::string const& argument)
{
    if (argument.empty() || argument.find("..") != std::string::npos)
        return {};
    for (char const c : argument)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return {};
    std::string path = std::string(kScreenshotFolder) + "/" + argument;
    // "shot" becomes "screenshots/shot.png", while "Shot.PNG" keeps its own ending.
    if (!EndsWithPng(path))
        path += ".png";
    return path;
}

} // namespace hubframe::business
