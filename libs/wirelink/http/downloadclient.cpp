/*
 * Chooses a client by protocol, splits a URL into the host and port that the derived Connect
 * takes, and passes formatted text to the HTTP log. HTTP is the one protocol that yields a client.
 */
#include "wirelink/http/downloadclient.h"

#include "wirelink/http/httpclient.h"
#include "wirelink/http/httperrorresolver.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace {

bool StartsWithNoCase(std::string const& text, std::string const& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::unique_ptr<CDownloadClient> CDownloadClient::New(EConnectionType type)
{
    if (type != HTTP) {
        LogString("Unknown protocol encountered");
        return nullptr;
    }
    LogString("Creating new CHTTPClient");
    return std::make_unique<CHTTPClient>();
}

std::unique_ptr<CDownloadClient> CDownloadClient::New(std::string const& url)
{
    if (!StartsWithNoCase(url, "http://")) {
        LogString("Unknown protocol encountered");
        return nullptr;
    }
    return New(HTTP);
}

int32_t CDownloadClient::Connect(std::string const& url)
{
    std::string rest = url;
    if (size_t const separator = url.find("://"); separator != std::string::npos)
        rest = url.substr(separator + 3);
    uint16_t port = DefaultPort();
    if (size_t const colon = rest.find(':'); colon != std::string::npos) {
        char const* const first = rest.data() + colon + 1;
        char const* const last = rest.data() + rest.size();
        auto const result = std::from_chars(first, last, port);
        // The whole rest must be a number that fits 16 bits: "80/x" stops before the end, "70000"
        // is out of range and an empty port has no digits, so all three are refused.
        if (result.ec != std::errc() || result.ptr != last)
            return HTTP_ERROR(HTTP_ERROR_BAD_PARAMETERS, "Bad port", "CDownloadClient::Connect");
        rest.resize(colon);
    }
    return Connect(rest.c_str(), port);
}

void CDownloadClient::LogDelete() { HTTPErrorResolver::LogDelete(); }

void CDownloadClient::LogEnable() { HTTPErrorResolver::LogEnable(); }

void CDownloadClient::LogDisable() { HTTPErrorResolver::LogDisable(); }

void CDownloadClient::SetTimeouts(int32_t connectTimeout, int32_t dataTimeout)
{
    m_connectTimeout = connectTimeout;
    m_dataTimeout = dataTimeout;
    LogString("Setting Timeouts: connect=%d, data=%d", static_cast<int>(connectTimeout), static_cast<int>(dataTimeout));
}

void CDownloadClient::LogString(char const* format, ...)
{
    // Longer messages are cut to 1023 characters and the terminator.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    HTTPErrorResolver::LogStringDo(text);
}
