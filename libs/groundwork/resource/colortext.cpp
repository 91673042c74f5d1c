/*
 * Turns the colour text of a resource value into a TRGBA. The first character after the leading
 * blanks and commas picks the path: a digit leads to the number reader, anything else to the table
 * of names. The output colour is assigned only once the whole text has been accepted, so a
 * caller's default survives a failure.
 */
#include "groundwork/resource/colortext.h"

#include "groundwork/log/log.h"

#include <array>
#include <cstdint>
#include <string>

static ox::log::Log const log("resource.colortext");

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Folds only `a`, so `b` must already be lower-case: "RED" matches "red", but a `b` of "Red" would
// match nothing.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i])
            return false;
    }
    return true;
}

struct NamedColour {
    std::string_view name;
    TRGBA colour;
};

constexpr std::array<NamedColour, 6> kNames { {
    { "black", { 0, 0, 0, 255 } },
    { "white", { 255, 255, 255, 255 } },
    { "blue", { 0, 0, 255, 255 } },
    { "red", { 255, 0, 0, 255 } },
    { "green", { 0, 255, 0, 255 } },
    { "yellow", { 255, 255, 0, 255 } },
} };

} // namespace

bool ParseColorText(std::string_view text, TRGBA& colour)
{
    size_t position = 0;
    while (position < text.size() && (IsBlank(text[position]) || text[position] == ','))
        ++position;
    std::string_view const rest = text.substr(position);
    if (rest.empty())
        return false;
    // The message's copy of the text is made only when one is written.
    if (!IsDigit(rest[0])) {
        for (auto const& named : kNames)
            if (EqualsNoCase(rest, named.name)) {
                colour = named.colour;
                return true;
            }
        return log.Error("Unknown color(%s).", std::string(rest).c_str());
    }
    std::array<uint8_t, 4> parts {};
    size_t at = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            // At least one blank must stand between two numbers, so "255,0,0,255" fails at its
            // first inner comma; commas are skipped only before the first value.
            size_t const gap = at;
            while (at < rest.size() && IsBlank(rest[at]))
                ++at;
            if (at == gap)
                return log.Error("Invalid color format(%s).", std::string(rest).c_str());
        }
        if (at >= rest.size() || !IsDigit(rest[at]))
            return log.Error("Invalid color format(%s).", std::string(rest).c_str());
        uint32_t number = 0;
        for (; at < rest.size() && IsDigit(rest[at]); ++at)
            number = number * 10u + static_cast<uint32_t>(rest[at] - '0'); // wraps; only the low byte counts
        // Keeps the number modulo 256: "300" is stored as 44 and "256" as 0.
        parts[i] = static_cast<uint8_t>(number);
    }
    while (at < rest.size() && IsBlank(rest[at]))
        ++at;
    // Trailing blanks are accepted, but a fifth number or a stray letter leaves `at` short of the
    // end and fails the whole text.
    if (at != rest.size())
        return log.Error("Invalid color format(%s).", std::string(rest).c_str());
    colour = TRGBA(parts[0], parts[1], parts[2], parts[3]);
    return true;
}
