#pragma once

#include <string>
#include <string_view>

namespace platform {

// The system's data files were written on a case-blind file system with '\'
// separators and name each other in mixed case. These two functions turn such
// a name into one this file system finds.

// '\' becomes '/'; a leading drive letter ("C:") is dropped, so "C:\a" is "/a"
// and "C:a" is "a". Nothing else changes.
[[nodiscard]] std::string NormalisePath(std::string_view path);

// NormalisePath, then, when that path does not exist, each component is looked
// up without regard to ASCII case, from the first on. Components from the
// first one that matches nothing are kept as given, so the result also names
// files and folders still to be created inside existing mixed-case folders.
[[nodiscard]] std::string ResolvePath(std::string_view path);

// True for "/..." and for a name with a drive letter followed by a separator.
[[nodiscard]] bool IsAbsolutePath(std::string_view path);

// True when `path` starts with a drive letter and a colon ("C:...").
[[nodiscard]] bool HasDriveLetter(std::string_view path);

} // namespace platform
