#pragma once

#include <string>
#include <string_view>

namespace patchrunner {

// Largest text file the updater reads whole.
inline constexpr size_t kMaxTextFile = 16u << 20;

// Reads the file whole into `text`. With `mayBeScrambled`, a file that ends in
// the system's scrambled-file marker is unscrambled and the marker dropped.
// False (and an empty text) when the file cannot be read or is too large.
[[nodiscard]] bool ReadTextFile(std::string const& path, std::string& text, bool mayBeScrambled);

// Unscrambles `text` in place when it carries the marker; true when it did.
bool UnscrambleText(std::string& text);

} // namespace patchrunner
