#include "groundwork/process/weburl.h"

#include "groundwork/log/log.h"
#include "platform/shell.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

ox::log::Log const log("system.process");

// Far beyond any page address, well below what a command line can carry.
constexpr size_t kMaxUrlLength = 32 * 1024;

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
    for (char const c : url) {
        auto const byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    std::string_view authority = url.substr(start);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    size_t const at = authority.rfind('@');
    std::string_view const host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host.front() != ':';
}

int32_t xShowURL(std::string const& url)
{
    if (!IsWebUrl(url))
        return log.Error("xShowURL: Refused to open what is not a web address: %.200s", url.c_str());
    if (!platform::OpenUrl(url))
        return log.Error(
            "xShowURL: Unable to start the desktop's opener: %.200s: %s", url.c_str(), std::strerror(errno));
    return 1;
}
