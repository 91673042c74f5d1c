#pragma once

#include <string>
#include <vector>

namespace platform {

// The folders that hold the system's fonts: /usr/share/fonts,
// /usr/local/share/fonts and ~/.local/share/fonts.
[[nodiscard]] std::vector<std::string> SystemFontFolders();

// The path of the first file named `fileName` (compared without regard to
// ASCII case) below the system font folders, searched recursively; empty when
// none is found. Only the last path component of `fileName` is looked for.
[[nodiscard]] std::string FindSystemFont(std::string const& fileName);

} // namespace platform
