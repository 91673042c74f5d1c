/*
 * Picks single values out of the settings block in a command line. ConfigGetString finds the
 * block, walks its entries to the key and counts commas to the value; the number and bool readers
 * build on it. Nothing is stored between calls, so each call scans the text again.
 */
#include "common/connection/cmdlineparser.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <string_view>

namespace common {

namespace {

    // The block's content, or false when there is none of at least two characters.
    bool FindBlock(std::string_view text, std::string_view& block)
    {
        size_t start = std::string_view::npos;
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '(' && text[i + 1] == '[') {
                // A later "([" moves the start, so the last one before "])" counts: "([a([k=1])"
                // gives "k=1".
                start = i + 2;
                ++i;
            } else if (text[i] == ']' && text[i + 1] == ')' && start != std::string_view::npos && i >= start) {
                // The first closed block decides; if it is shorter than two characters, no further
                // block is looked for.
                if (i - start < 2)
                    return false;
                block = text.substr(start, i - start);
                return true;
            }
        }
        return false;
    }

} // namespace

bool ReadDecimal32(std::string const& text, int32_t& out)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    size_t const first = i;
    // The negative limit is one larger, so -2147483648 is accepted while 2147483648 is not.
    int64_t const limit
        = negative ? -int64_t(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so `value` stays far below the 64-bit limit however long the
        // number is.
        if (value > limit)
            return false;
    }
    // No digit was read, as in "", "-" or "abc".
    if (i == first)
        return false;
    out = static_cast<int32_t>(negative ? -value : value);
    return true;
}

bool CmdLineParser::ConfigGetString(char const* text, char const* key, int index, std::string& out)
{
    if (!text || !key || !*text || index < 0)
        return false;
    std::string_view block;
    if (!FindBlock(text, block))
        return false;
    std::string_view const wanted(key);
    size_t entry = 0;
    for (;;) {
        if (entry >= block.size())
            return false;
        // The last entry has no ";", and the min turns npos into the block's end.
        size_t const end = std::min(block.find(';', entry), block.size());
        std::string_view const current = block.substr(entry, end - entry);
        size_t const equals = current.find('=');
        // The first entry with the key decides: if it has too few values, a later duplicate is not
        // tried.
        if (equals != std::string_view::npos && current.substr(0, equals) == wanted) {
            size_t value = entry + equals + 1;
            for (int skipped = 0; skipped < index; ++skipped) {
                // `current` starts at `entry`, so positions are converted between the two views
                // here and below.
                size_t const comma = current.find(',', value - entry);
                if (comma == std::string_view::npos)
                    return false;
                value = entry + comma + 1;
            }
            // An empty value at the very end of the block counts as missing: "b=" fails in
            // "a=1;b=" but gives an empty string in "b=;a=1".
            if (value >= block.size())
                return false;
            size_t const stop = std::min(block.find_first_of(",;", value), block.size());
            out.append(block.substr(value, stop - value));
            return true;
        }
        // After the last entry this lies beyond the block's end, which ends the loop at its first
        // check.
        entry = end + 1;
    }
}

bool CmdLineParser::ConfigGetLong(char const* text, char const* key, int index, int32_t& out)
{
    std::string value;
    return ConfigGetString(text, key, index, value) && ReadDecimal32(value, out);
}

// "2" and "-1" give true and "0" gives false; a word such as "true" is no number, so the call
// fails.
bool CmdLineParser::ConfigGetBool(char const* text, char const* key, int index, bool& out)
{
    int32_t number = 0;
    if (!ConfigGetLong(text, key, index, number))
        return false;
    out = number != 0;
    return true;
}

} // namespace common
