/*
 * Decides by text alone whether something is a web or mail address, and opens web addresses with
 * the desktop's opener. xShowURL passes a text on only after IsWebUrl has accepted it;
 * IsMailAddress stands by itself for callers that build mail links.
 */
#include "groundwork/process/weburl.h"

#include "groundwork/log/log.h"
#include "platform/process/shell.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

ox::log::Log const log("system.process");

// Far beyond any page address, well below what a command line can carry.
constexpr size_t kMaxUrlLength = 32 * 1024;

// `head` must be in lower case, because only `text` is folded.
bool StartsWithNoCase(std::string_view text, std::string_view head)
{
    if (text.size() < head.size())
        return false;
    for (size_t i = 0; i < head.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != head[i])
            return false;
    return true;
}

} // namespace

bool IsWebUrl(std::string_view url)
{
    if (url.size() > kMaxUrlLength)
        return false;
    size_t start = 0;
    if (StartsWithNoCase(url, "http://"))
        start = 7;
    else if (StartsWithNoCase(url, "https://"))
        start = 8;
    else
        return false;
    // The whole URL is checked, path and query included. Bytes above 0x7F pass, so unescaped UTF-8
    // is accepted.
    for (char const c : url) {
        auto const byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    std::string_view authority = url.substr(start);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The host follows the last @ of the authority. When "user@host:80/x@y" comes after the
    // scheme, the cut at the slash leaves "user@host:80", and from that "host:80" remains; the @
    // in the path plays no part.
    size_t const at = authority.rfind('@');
    std::string_view const host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    // A leading colon means that a port was given without a host.
    return !host.empty() && host.front() != ':';
}

bool IsMailAddress(std::string_view address)
{
    if (address.size() > kMaxUrlLength)
        return false;
    std::string_view const mailbox = address.substr(0, address.find('?'));
    // Keeps its question mark, and is empty when the address has none, since the mailbox then
    // spans the whole text.
    std::string_view const query = address.substr(mailbox.size());
    size_t const at = mailbox.find('@');
    // Requires exactly one @ with at least one character before it.
    if (at == std::string_view::npos || at == 0 || mailbox.find('@', at + 1) != std::string_view::npos)
        return false;
    static constexpr std::string_view kLocal = "!#$%&'*+-/=^_`{|}~.";
    for (char const c : mailbox.substr(0, at))
        if (!std::isalnum(static_cast<unsigned char>(c)) && kLocal.find(c) == std::string_view::npos)
            return false;
    std::string_view const domain = mailbox.substr(at + 1);
    if (domain.empty() || domain.front() == '.' || domain.front() == '-' || domain.back() == '.')
        return false;
    for (char const c : domain)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    // Looser than the mailbox rules: only blanks and control characters are barred, so a further @
    // or percent escapes may stand in this part.
    for (char const c : query) {
        auto const byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

int32_t xShowURL(std::string const& url)
{
    // The log lines show at most 200 bytes of the text, because a refused one can have any length.
    if (!IsWebUrl(url))
        return log.Error("xShowURL: Refused to open what is not a web address: %.200s", url.c_str());
    if (!platform::OpenUrl(url))
        return log.Error("xShowURL: Unable to start the desktop's opener: %.200s: %s", url.c_str(),
            platform::OpenUrlFailure(errno).c_str());
    return 1;
}
