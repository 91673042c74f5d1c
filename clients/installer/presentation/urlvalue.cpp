/*
 * Escapes text for use in an address and puts it in place of a named tag, encoding before the
 * replacement so that the rest of the address stays unescaped.
 */
#include "installer/presentation/urlvalue.h"

#include "common/format/tagreplace.h"

namespace installer {

std::string PercentEncode(std::string const& value)
{
    static char const hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    // Unsigned keeps bytes from 0x80 up non-negative, so the shift gives an index from 0 to 15:
    // 0xE9 becomes %E9.
    for (unsigned char const c : value) {
        bool const unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

int ReplaceUrlTag(std::string& url, std::string const& tag, std::string const& value)
{
    return common::ReplaceStringTag(url, tag, PercentEncode(value));
}

} // namespace installer
