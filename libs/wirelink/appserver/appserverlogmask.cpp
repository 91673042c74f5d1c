#include "wirelink/appserver/appserverlogmask.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view s_name = "password";
constexpr std::string_view s_mask = "**********";

bool SameName(std::string_view text, size_t at)
{
    return text.size() - at >= s_name.size()
        && std::equal(s_name.begin(), s_name.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
            [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Whether the name that starts at `at` ends right after "password".
bool NameEndsThere(std::string_view text, size_t at)
{
    size_t const end = at + s_name.size();
    return end < text.size()
        && (text[end] == '>' || text[end] == '/' || std::isspace(static_cast<unsigned char>(text[end])));
}

// Where the closing tag of the element opened at `from` begins, or npos.
size_t ClosingTag(std::string_view text, size_t from)
{
    for (size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2))
        if (SameName(text, at + 2))
            return at;
    return std::string_view::npos;
}

} // namespace

std::string MaskPasswordElements(std::string_view text)
{
    std::string out;
    size_t copied = 0;
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (!SameName(text, at + 1) || !NameEndsThere(text, at + 1))
            continue;
        size_t const tagEnd = text.find('>', at);
        if (tagEnd == std::string_view::npos)
            break;
        if (text[tagEnd - 1] == '/')
            continue; // empty element
        size_t const close = ClosingTag(text, tagEnd + 1);
        size_t const contentEnd = close == std::string_view::npos ? text.size() : close;
        out.append(text.substr(copied, tagEnd + 1 - copied));
        out.append(s_mask);
        copied = contentEnd;
        if (close == std::string_view::npos)
            break;
        at = close;
    }
    out.append(text.substr(copied));
    return out;
}
