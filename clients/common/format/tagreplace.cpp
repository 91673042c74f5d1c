/*
 * Fills tags in a text by plain search and replace. The integer, float and money variants first
 * turn their value into text and then hand it to ReplaceStringTag, which does the work and the
 * counting for them all.
 */
#include "common/format/tagreplace.h"

#include "common/format/currencyformatxrs.h"
#include "groundwork/money/xmoney.h"

#include <iomanip>
#include <sstream>

namespace common {

int ReplaceStringTag(std::string& text, std::string const& tag, std::string const& value)
{
    if (tag.empty())
        return 0;
    // "NAME", "{NAME" and "NAME}" all become "{NAME}".
    std::string braced = tag;
    if (braced.front() != '{')
        braced = "{" + braced;
    if (braced.back() != '}' || braced.size() == 1)
        braced += '}';
    int count = 0;
    // In "Hi {NAME}" with the value "{NAME}x" the tag is found at 3 and the search resumes at 3 +
    // 7 = 10, the end of the new text, so the loop ends after one replacement.
    for (size_t at = text.find(braced); at != std::string::npos; at = text.find(braced, at + value.size())) {
        text.replace(at, braced.size(), value);
        ++count;
    }
    return count;
}

int ReplaceIntegerTag(std::string& text, std::string const& tag, int value)
{
    return ReplaceStringTag(text, tag, std::to_string(value));
}

int ReplaceUnsginedLongTag(std::string& text, std::string const& tag, uint32_t value)
{
    return ReplaceStringTag(text, tag, std::to_string(value));
}

int ReplaceFloatTag(std::string& text, std::string const& tag, double value, int decimals)
{
    std::ostringstream stream;
    stream << std::fixed << std::setprecision(decimals) << value;
    return ReplaceStringTag(text, tag, stream.str());
}

int ReplaceMoneyTag(std::string& text, std::string const& tag, xmoney const& amount)
{
    return ReplaceStringTag(text, tag, CurrencyFormatXrs::Instance().FormatAmountString(amount, true, true));
}

} // namespace common
