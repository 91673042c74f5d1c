#pragma once

#include <string_view>

// True when a file name taken from a downloaded list stays inside the
// installation folder and is plain text: not absolute (no leading '/' or
// '\'), no drive letter, no ".." component (with either separator), no
// control character. An empty name is safe: it names nothing.
[[nodiscard]] bool IsSafeListName(char const* name);
// The same for a name of known length; a NUL inside it is a control
// character.
[[nodiscard]] bool IsSafeListName(std::string_view name);
