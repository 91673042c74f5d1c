#include "config/logconfig/passwordmask.h"

#include <algorithm>
#include <string_view>

namespace ox2::config {

namespace {

// Every item that carries a user name and then a password. "PreLogout = "
// holds "Logout = ", whose mask it then only repeats.
constexpr std::string_view s_markers[]
    = { "Login = ", "SetUserInfo = ", "Logout = ", "PreLogout = ", "NamePassChange = " };
constexpr std::string_view s_mask = " **********";
// A login by token carries the token as its first value.
constexpr std::string_view s_tokenMarker = "LoginWithToken = ";
// MayHoldPassword finds the markers by their " = ".
static_assert(s_tokenMarker.ends_with(" = ")
    && std::ranges::all_of(s_markers, [](std::string_view marker) { return marker.ends_with(" = "); }));

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Where the next line goes on with a quoted piece of the value before it:
// the position of that quote, or npos. The KCBL writer breaks a long value
// into quoted pieces on lines of their own, and a line that opens with a
// quote is never anything else.
size_t ContinuationQuote(std::string const& text, size_t lineEnd)
{
    size_t i = lineEnd;
    if (text[i] == '\r')
        ++i;
    if (i < text.size() && text[i] == '\n')
        ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return i < text.size() && text[i] == '"' ? i : std::string::npos;
}

// The end of the value that starts at `position`: the next comma outside
// quoted text, or the end of the line that no quoted piece continues.
// `quoteLeftOpen` tells whether quoted text ran to the end of the line.
size_t ValueEnd(std::string const& text, size_t position, bool& quoteLeftOpen)
{
    bool quoted = false;
    size_t i = position;
    for (; i < text.size(); ++i) {
        char const c = text[i];
        if (IsLineEnd(c)) {
            size_t const next = quoted ? std::string::npos : ContinuationQuote(text, i);
            if (next == std::string::npos)
                break;
            i = next;
            quoted = true;
            continue;
        }
        if (quoted) {
            if (c == '\\' && i + 1 < text.size() && !IsLineEnd(text[i + 1]))
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            break;
        }
    }
    quoteLeftOpen = quoted;
    return i;
}

size_t LineEnd(std::string const& text, size_t position)
{
    while (position < text.size() && !IsLineEnd(text[position]))
        ++position;
    return position;
}

} // namespace

bool MayHoldPassword(std::string_view text)
{
    // Every marker ends in " = ", and '=' is rare in log lines: one scan for
    // it, looking behind each, instead of one search per marker.
    constexpr std::string_view assign = " = ";
    for (size_t equals = text.find('='); equals != std::string_view::npos; equals = text.find('=', equals + 1)) {
        if (equals == 0 || text.substr(equals - 1, assign.size()) != assign)
            continue;
        std::string_view const head = text.substr(0, equals + 2);
        for (std::string_view const marker : s_markers)
            if (head.ends_with(marker))
                return true;
        if (head.ends_with(s_tokenMarker))
            return true;
    }
    return false;
}

std::string MaskPasswordInLogLine(std::string line)
{
    for (std::string_view const marker : s_markers) {
        size_t from = 0;
        size_t found = 0;
        while ((found = line.find(marker, from)) != std::string::npos) {
            size_t const userStart = found + marker.size();
            bool quoteLeftOpen = false;
            size_t const userEnd = ValueEnd(line, userStart, quoteLeftOpen);
            size_t passwordStart = 0;
            size_t passwordEnd = 0;
            if (quoteLeftOpen) {
                // Where the user name ends is unknown; hide all that may follow it.
                size_t const comma = line.find(',', userStart);
                size_t const lineEnd = LineEnd(line, userStart);
                if (comma == std::string::npos || comma > lineEnd) {
                    from = userStart;
                    continue;
                }
                passwordStart = comma + 1;
                passwordEnd = lineEnd;
            } else if (userEnd < line.size() && line[userEnd] == ',') {
                passwordStart = userEnd + 1;
                passwordEnd = ValueEnd(line, passwordStart, quoteLeftOpen);
            } else {
                from = userStart;
                continue;
            }
            line.replace(passwordStart, passwordEnd - passwordStart, s_mask);
            from = passwordStart + s_mask.size();
        }
    }
    size_t from = 0;
    size_t found = 0;
    while ((found = line.find(s_tokenMarker, from)) != std::string::npos) {
        size_t const tokenStart = found + s_tokenMarker.size();
        // An unclosed quote runs to the line's end, which is then hidden whole.
        bool quoteLeftOpen = false;
        size_t const end = ValueEnd(line, tokenStart, quoteLeftOpen);
        line.replace(tokenStart, end - tokenStart, s_mask.substr(1));
        from = tokenStart + s_mask.size() - 1;
    }
    return line;
}

} // namespace ox2::config
