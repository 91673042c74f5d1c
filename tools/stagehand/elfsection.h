#pragma once

#include <string>
#include <string_view>

namespace stagehand {

// Finds the section `name` in the image of a 64-bit ELF file (either byte
// order). Every offset and size the file gives is checked against the image
// before use. `content` views into `image`.
enum class ElfResult { Found, NotElf, Malformed, NoSection };
[[nodiscard]] ElfResult FindElfSection(std::string_view image, std::string_view name, std::string_view& content);

// Reads a whole file of at most `maxSize` bytes; false with errno set.
[[nodiscard]] bool ReadWholeFile(std::string const& path, std::string& bytes, size_t maxSize);

} // namespace stagehand
