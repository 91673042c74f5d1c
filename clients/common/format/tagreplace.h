#pragma once

#include <cstdint>
#include <string>

class xmoney;

namespace common {

// Put values in the place of tags ("{name}") in a text, in place; each returns
// the number of replacements. A tag may be given with or without its braces.
// The search goes on behind each inserted value, so a value that holds the
// tag is not replaced again. An empty tag replaces nothing.
int ReplaceStringTag(std::string& text, std::string const& tag, std::string const& value);
int ReplaceIntegerTag(std::string& text, std::string const& tag, int value);
int ReplaceUnsginedLongTag(std::string& text, std::string const& tag, uint32_t value);
// The value in fixed notation with exactly `decimals` decimals.
int ReplaceFloatTag(std::string& text, std::string const& tag, double value, int decimals);
// The amount as CurrencyFormatXrs::FormatAmountString(amount, true, true).
int ReplaceMoneyTag(std::string& text, std::string const& tag, xmoney const& amount);

} // namespace common
