#pragma once

#include <string>
#include <string_view>

namespace patchrunner {

// `name` (a file name from an installation, which its user may choose) as it
// may reach a terminal, a log or a message box: control characters (C0, DEL,
// and C1 in UTF-8), bytes that are not UTF-8 and the backslash are written
// as "\xHH", so that a name neither moves the cursor, recolours or rewrites
// what is shown, nor starts a line of its own; everything else stays as it is.
[[nodiscard]] std::string PrintableName(std::string_view name);

} // namespace patchrunner
