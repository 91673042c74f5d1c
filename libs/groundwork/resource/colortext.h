#pragma once

#include "groundwork/render/trgba.h"

#include <string_view>

// Reads a colour text of a resource file: after any leading blanks and
// commas either one of the names "black", "white", "blue", "red", "green" and
// "yellow" (any case, opaque), or four decimal numbers separated by blanks
// (red, green, blue, alpha; each kept as its low byte). False, with the
// colour untouched, for an empty text (silently), an unknown name ("Unknown
// color(%s).") or any other form ("Invalid color format(%s).").
[[nodiscard]] bool ParseColorText(std::string_view text, TRGBA& colour);
