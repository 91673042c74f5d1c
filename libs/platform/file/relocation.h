#pragma once

#include <string>

namespace platform {

// The per-user data folder into which the file layer redirects relative paths,
// so that an installation folder the user cannot write to still works:
// "${XDG_DATA_HOME:-$HOME/.local/share}/Didiru" followed by the absolute path
// of the current directory at first use, ending in '/'. Worked out once.
// Empty (relocation off) when no home folder is known.
[[nodiscard]] std::string RelocationFolder();

// The relocated form of the relative path `name` ('/' separators): the
// relocation folder followed by the name, with "." and ".." worked out. False
// when enough ".." would take it out of the data root; true with an empty
// result when there is no relocation folder.
[[nodiscard]] bool RelocatePath(std::string const& name, std::string& relocated);

// Whether relative paths are relocated at all; on by default.
[[nodiscard]] bool IsRelocationEnabled();

// Test hooks. SetRelocationRootForTesting replaces the data root (the part
// before the current directory; null restores the default) and makes the
// folder be worked out again at its next use, with the then current directory.
void SetRelocationEnabledForTesting(bool enabled);
void SetRelocationRootForTesting(char const* root);

} // namespace platform
