#pragma once

#include <string>

namespace ox2::config {

// The configuration library reports every failure by throwing a std::string
// that names the reason (and, for syntax errors, the file and line); its
// readers catch it. Secrets never go into the text: it names keys, indexes,
// files and lines, not values.
[[noreturn]] inline void ThrowConfigError(std::string text)
{
    throw text;
}

} // namespace ox2::config
