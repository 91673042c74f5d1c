/*
 * Converts the text of a value to double, xmoney or int32_t, parsing into a local first so that a
 * failure leaves the caller's value alone.
 */
#include "xml/binding/xmltypeparser.h"

#include <cmath>

namespace ox::xml {

template<>
bool XmlTagStaticAsciiParser<double, 60, 1>::ToValue(double& value, char const* text)
{
    if (!text)
        return false;
    // from_chars takes no leading plus, so one is stepped over: "+5" gives 5, while "+-5" is
    // refused here instead of becoming -5.
    if (*text == '+' && *++text == '-')
        return false;
    char const* end = text + std::strlen(text);
    double parsed = 0;
    auto const result = std::from_chars(text, end, parsed);
    if (result.ec != std::errc() || result.ptr != end || result.ptr == text)
        return false;
    value = parsed;
    return true;
}

template<>
bool XmlTagStaticAsciiParser<xmoney, 30, 1>::ToValue(xmoney& value, char const* text)
{
    if (!text)
        return false;
    xmoney const parsed(text);
    if (!parsed.IsValid())
        return false;
    value = parsed;
    return true;
}

template<>
bool XmlTagStaticAsciiParser<int32_t, 30, 1>::ToValue(int32_t& value, char const* text)
{
    if (!text)
        return false;
    if (*text == '+' && *++text == '-')
        return false;
    char const* end = text + std::strlen(text);
    int32_t parsed = 0;
    auto const result = std::from_chars(text, end, parsed);
    // "2147483648" fails by range, "12x" because ptr stops at the x.
    if (result.ec != std::errc() || result.ptr != end || result.ptr == text)
        return false;
    value = parsed;
    return true;
}

} // namespace ox::xml
