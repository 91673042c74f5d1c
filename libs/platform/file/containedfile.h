#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum class ContainedWrite { Written, BadName, FolderFailed, OpenFailed, WriteFailed };

// Writes `size` bytes as a new file at `name` ('/' or '\' separators) below
// the folder `base`, for names that come from outside (archive entries):
// every folder of the name is opened in turn below `base` and made when it
// is missing, existing names are matched without regard to case, and no link
// below `base` is ever followed. Whatever file or link stands at the name is
// removed first and the file is created afresh, so neither a planted link
// nor a hard link to a file elsewhere is written through. Empty, ".." and "."
// components are a BadName; errno tells the reason of the other failures.
[[nodiscard]] ContainedWrite WriteNewFileBelow(
    std::string const& base, std::string const& name, void const* data, size_t size);

} // namespace platform
