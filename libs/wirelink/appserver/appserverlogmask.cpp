#include "wirelink/appserver/appserverlogmask.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// Lower case; a name matches in any case.
constexpr std::array<std::string_view, 4> s_secretNames { "password", "token", "authenticationtoken", "sessionkey" };
constexpr std::string_view s_mask = "**********";

bool NameAt(std::string_view text, size_t at, std::string_view name)
{
    return text.size() - at >= name.size()
        && std::equal(name.begin(), name.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
            [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Whether a name that starts at `at` and is `length` long ends there.
bool NameEndsAfter(std::string_view text, size_t at, size_t length)
{
    size_t const end = at + length;
    return end < text.size()
        && (text[end] == '>' || text[end] == '/' || std::isspace(static_cast<unsigned char>(text[end])));
}

// The secret name whose start tag begins at `at` (just behind the '<'), or empty.
std::string_view SecretNameAt(std::string_view text, size_t at)
{
    for (std::string_view const name : s_secretNames)
        if (NameAt(text, at, name) && NameEndsAfter(text, at, name.size()))
            return name;
    return {};
}

// Where the closing tag of the element `name` opened before `from` begins, or npos.
size_t ClosingTag(std::string_view text, size_t from, std::string_view name)
{
    for (size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2))
        if (NameAt(text, at + 2, name) && NameEndsAfter(text, at + 2, name.size()))
            return at;
    return std::string_view::npos;
}

} // namespace

std::string MaskSecretElements(std::string_view text, size_t from)
{
    from = std::min(from, text.size());
    std::string out;
    size_t copied = from;
    // Copies text[copied, to) that lies at or behind `from`.
    auto const copyTo = [&](size_t to) {
        if (to > copied) {
            out.append(text.substr(copied, to - copied));
            copied = to;
        }
    };
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        std::string_view const name = SecretNameAt(text, at + 1);
        if (name.empty())
            continue;
        size_t const tagEnd = text.find('>', at);
        if (tagEnd == std::string_view::npos)
            break;
        if (text[tagEnd - 1] == '/')
            continue; // empty element
        size_t const close = ClosingTag(text, tagEnd + 1, name);
        size_t const contentEnd = close == std::string_view::npos ? text.size() : close;
        // The content shows as the mask where any of it, or the empty
        // content's place, lies in the part given back.
        if (contentEnd > from || tagEnd + 1 >= from) {
            copyTo(tagEnd + 1);
            out.append(s_mask);
            copied = std::max(copied, contentEnd);
        }
        if (close == std::string_view::npos)
            break;
        at = close;
    }
    copyTo(text.size());
    return out;
}
