#pragma once

#include <string>

namespace hubframe::business {

constexpr char const* kScreenshotFolder = "screenshots";

// The file that a screenshot request with `argument` writes, relative to the
// installation folder: "screenshots/<argument>" with ".png" added when it
// does not end so (in any case). Empty for an argument that is empty or is
// not a plain file name (a '/' or '\', "..", a control character): the
// request comes from the bus and may not name a place of its own.
[[nodiscard]] std::string ScreenshotPath(std::string const& argument);

} // namespace hubframe::business
