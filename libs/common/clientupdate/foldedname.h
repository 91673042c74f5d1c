#pragma once

#include <string>
#include <string_view>

// The key under which the module list indexes a name: ASCII letters lower-cased,
// every other byte kept, so that look-ups match as xStricmp compares.
[[nodiscard]] inline std::string FoldName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}
