#pragma once

#include <cstdarg>
#include <cstddef>

namespace platform {

// vsnprintf in the "C" locale whatever the process locale is, so numbers are
// always written with '.' and without grouping. Same result as vsnprintf.
int FormatInCLocale(char* buffer, size_t size, char const* format, va_list args) __attribute__((format(printf, 3, 0)));

} // namespace platform
