/*
 * Builds a printable form of a name from front to back, copying a whole character at a time and
 * escaping a single byte where none is accepted.
 */
#include "tools/patchrunner/printablename.h"

#include <cstdint>

namespace patchrunner {

namespace {

    // The length of the UTF-8 sequence at the start of `text` when it is well
    // formed and no control character (U+0080 to U+009F); 0 otherwise.
    size_t PrintableSequence(std::string_view text)
    {
        // The text must not be empty, which the caller's loop ensures.
        auto const byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
        uint8_t const lead = byte(0);
        size_t const length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
        if (length == 0 || text.size() < length)
            return 0;
        // The mask keeps the lead byte's share of the code: E2 82 AC has length 3 and mask 0x0F,
        // giving 0x2, then 0x82, then 0x20AC.
        uint32_t code = lead & (0x7F >> length);
        for (size_t at = 1; at < length; ++at) {
            if ((byte(at) & 0xC0) != 0x80)
                return 0;
            code = (code << 6) | (byte(at) & 0x3F);
        }
        // Turns away overlong forms, such as E0 80 AF for the slash 0x2F; two bytes need no test,
        // as leads C0 and C1 got length 0.
        bool const shortest = length == 2 || (length == 3 && code >= 0x800) || (length == 4 && code >= 0x10000);
        if (!shortest || code < 0xA0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return 0;
        return length;
    }

} // namespace

std::string PrintableName(std::string_view name)
{
    constexpr char kDigits[] = "0123456789abcdef";
    std::string printable;
    printable.reserve(name.size());
    while (!name.empty()) {
        auto const byte = static_cast<uint8_t>(name.front());
        size_t length = 0;
        if (byte >= 0x80)
            length = PrintableSequence(name);
        else if (byte >= 0x20 && byte != 0x7F && byte != '\\')
            length = 1;
        // Only one byte is passed over, so what follows is judged afresh: C3 41 becomes "\xc3A". A
        // backslash becomes "\x5c" and so cannot pass for an escape.
        if (length == 0) {
            printable += "\\x";
            printable += kDigits[byte >> 4];
            printable += kDigits[byte & 0xF];
            name.remove_prefix(1);
        } else {
            printable.append(name.substr(0, length));
            name.remove_prefix(length);
        }
    }
    return printable;
}

} // namespace patchrunner
