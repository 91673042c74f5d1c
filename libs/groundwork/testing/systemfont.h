#pragma once

#include "groundwork/fontsystem/truetypefont.h"
#include "platform/file/fonts.h"

#include <cstdint>
#include <memory>
#include <string>

// The system's TrueType font `file` ("DejaVuSans.ttf") at `size`, loaded;
// null when the system does not have it or it does not load, so that the
// test can skip.
inline std::unique_ptr<TrueTypeFont> LoadSystemFont(char const* file, int32_t size)
{
    std::string const path = platform::FindSystemFont(file);
    if (path.empty())
        return nullptr;
    auto font = std::make_unique<TrueTypeFont>(size);
    if (font->Load(path.c_str(), 0) != 1)
        return nullptr;
    return font;
}
