/*
 * Runs vsnprintf with the calling thread's locale switched to "C" and then restored; uselocale
 * leaves other threads alone. If that locale cannot be made, the current one applies.
 */
#include "platform/system/cformat.h"

#include <cstdio>
#include <locale.h>

namespace platform {

int FormatInCLocale(char* buffer, size_t size, char const* format, va_list args)
{
    static locale_t const cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!cLocale)
        return vsnprintf(buffer, size, format, args);
    locale_t const previous = uselocale(cLocale);
    int const result = vsnprintf(buffer, size, format, args);
    uselocale(previous);
    return result;
}

} // namespace platform
