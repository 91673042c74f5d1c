#pragma once

#include "tools/patchrunner/folderhandle.h"

#include <string>
#include <string_view>

namespace patchrunner {

// Largest text file the updater reads whole.
inline constexpr size_t kMaxTextFile = 16u << 20;

// Reads the file `name` of `folder` whole into `text`. With `mayBeScrambled`, a
// file that ends in the system's scrambled-file marker is unscrambled and the
// marker dropped. Only a regular file that the name itself holds is read: a
// link there is not followed, and a FIFO fails at once instead of blocking.
// False (and an empty text) when the file cannot be read or is too large.
[[nodiscard]] bool ReadTextFile(
    FolderHandle const& folder, std::string const& name, std::string& text, bool mayBeScrambled);

// Unscrambles `text` in place when it carries the marker; true when it did.
bool UnscrambleText(std::string& text);

} // namespace patchrunner
