/*
 * Fills a download mirror's settings from a URL and separate arguments. ParseURL cuts the text
 * from left to right into scheme, credentials, host, port and tail, and writes to the object only
 * after the last check, so a refused URL changes nothing. The constructors run it first and then
 * put their own arguments on top.
 */
#include "wirelink/http/site.h"

#include "wirelink/http/httperrorresolver.h"

#include <charconv>

namespace DownloadManager {

// The delegated constructor has finished before this body runs, which is why the arguments win
// over credentials from the URL.
SSite::SSite(std::string const& url, std::string const& loginNameIn, std::string const& passwordIn,
    std::string const& pathIn, int32_t connectTimeoutIn, int32_t dataTimeoutIn)
    : SSite(url, pathIn, connectTimeoutIn, dataTimeoutIn)
{
    if (!loginNameIn.empty())
        loginName = loginNameIn;
    if (!passwordIn.empty())
        password = passwordIn;
}

SSite::SSite(std::string const& url, std::string const& pathIn, int32_t connectTimeoutIn, int32_t dataTimeoutIn)
{
    ParseURL(url);
    path = pathIn;
    connectTimeout = connectTimeoutIn;
    dataTimeout = dataTimeoutIn;
}

void SSite::Reset() { *this = SSite(); }

int32_t SSite::ParseURL(std::string const& url)
{
    char const* const context = "SSite::ParseURL";
    std::string scheme;
    std::string rest = url;
    if (size_t const separator = url.find("://"); separator != std::string::npos) {
        scheme = url.substr(0, separator + 3);
        rest = url.substr(separator + 3);
    }
    std::string login;
    std::string secret;
    bool credentials = false;
    if (size_t const at = rest.find('@'); at != std::string::npos) {
        // The first ":" splits the pair, so a password may hold more: "a:b:c@h" gives login "a"
        // and password "b:c".
        size_t const colon = rest.find(':');
        if (colon == std::string::npos || colon > at)
            return HTTP_ERROR(HTTP_ERROR_BAD_PARAMETERS, "Login without password in URL", context);
        login = rest.substr(0, colon);
        secret = rest.substr(colon + 1, at - colon - 1);
        rest = rest.substr(at + 1);
        credentials = true;
    }
    std::string host = rest;
    uint32_t parsedPort = 0;
    bool hasPort = false;
    std::string tail;
    if (size_t const colon = rest.find(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        char const* const first = rest.data() + colon + 1;
        char const* const last = rest.data() + rest.size();
        uint16_t number = 0;
        // `first` and `last` point into `rest`, so it must stay unchanged until `tail` is copied.
        // Reading into 16 bits refuses 65536 and above. For "host:8080/list" the read stops at
        // "/", which gives port 8080 and tail "/list"; "host:" has no digit and is refused.
        auto const result = std::from_chars(first, last, number);
        if (result.ec != std::errc() || (result.ptr != last && *result.ptr != '/'))
            return HTTP_ERROR(HTTP_ERROR_BAD_PARAMETERS, "Bad port in URL", context);
        parsedPort = number;
        hasPort = true;
        tail.assign(result.ptr, last);
    } else if (size_t const slash = rest.find('/'); slash != std::string::npos) {
        tail = rest.substr(slash);
    }
    if (host.empty())
        return HTTP_ERROR(HTTP_ERROR_BAD_PARAMETERS, "Empty host in URL", context);
    if (credentials) {
        loginName = login;
        password = secret;
    }
    if (hasPort)
        port = parsedPort;
    address = scheme + host;
    urlPath = tail;
    return HTTP_OK;
}

void SSite::Print() const
{
    HTTPErrorResolver::LogString("SSite: %s:%d [%s] [%s:%s] [%d:%d]", address.c_str(), static_cast<int>(port),
        path.c_str(), loginName.c_str(), "****", static_cast<int>(connectTimeout), static_cast<int>(dataTimeout));
}

} // namespace DownloadManager
