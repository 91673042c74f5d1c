/*
 * Keeps the settings of a server group and turns its host and proxy texts into one current host
 * and one current proxy. A text is split at colons, ranges are expanded into single addresses, and
 * one entry of the result is drawn at random. The text and the drawn entry are stored separately,
 * so the CreateNew methods can draw again from the same text before each attempt. A host or proxy
 * text is stored only after a draw from it has succeeded, so a stored text has at least one entry.
 */
#include "wirelink/appserver/appserverconnectinfo.h"

#include "groundwork/log/log.h"
#include "groundwork/random/random.h"

#include <cctype>
#include <cstdint>

namespace {

ox::log::Log const log("com.appservercomconnectinfo");

// Range numbers are read like the C library's atol (blanks, a sign, leading
// digits, 0 without any) but saturate instead of overflowing, so that an
// absurd number is seen as out of range rather than wrapped into it.
int64_t ReadNumber(std::string const& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    // One sign at most is consumed; a second one ends the number, which is then 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (value < 1000000)
            value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

void ExpandEntry(std::string const& entry, std::list<std::string>& list)
{
    size_t const dots = entry.find("..");
    // Without ".." the entry is taken as it stands, so host names pass as well as addresses.
    if (dots == std::string::npos) {
        list.push_back(entry);
        return;
    }
    std::string const front = entry.substr(0, dots);
    size_t const lastDot = front.rfind('.');
    std::string const prefix = lastDot == std::string::npos ? std::string() : front.substr(0, lastDot + 1);
    int64_t const first = ReadNumber(lastDot == std::string::npos ? front : front.substr(lastDot + 1));
    int64_t const last = ReadNumber(entry.substr(dots + 2));
    // Checked before the loop, which limits one range to 256 entries. Only this entry is dropped;
    // the others of the text are still expanded.
    if (first < 0 || first > 255 || last < 0 || last > 255) {
        log.Error("MakeIpList: Address range out of bounds (%s).", entry.c_str());
        return;
    }
    for (int64_t number = first; number <= last; ++number)
        list.push_back(prefix + std::to_string(number));
}

// Blanks and tabs alone do not count as content, so such a text is refused as a host and means "no
// proxy" as a proxy.
bool HasContent(char const* text)
{
    if (!text)
        return false;
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t')
            return true;
    return false;
}

} // namespace

// Appends without clearing the list, and a null text leaves it as it was. As the colon separates
// entries, a port cannot be part of the text: "host:8080" would give two entries, which is why
// ports are set on their own.
void MakeIpList(char const* text, std::list<std::string>& list)
{
    if (!text)
        return;
    std::string const all(text);
    size_t start = 0;
    for (;;) {
        size_t const colon = all.find(':', start);
        // The last entry has no colon behind it and takes the rest of the text. "a:b" gives "a"
        // from 0 to 1, then "b" from 2 to the end.
        ExpandEntry(all.substr(start, colon == std::string::npos ? std::string::npos : colon - start), list);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
}

// The members have their default values by the time the assignment runs, so it works on a complete
// object.
AppServerConnectInfo::AppServerConnectInfo(AppServerConnectInfo const& other) { *this = other; }

AppServerConnectInfo::~AppServerConnectInfo()
{
    if (!Exit())
        log.Error("AppServerConnectInfo::~AppServerConnectInfo: Exit call failed.");
}

AppServerConnectInfo& AppServerConnectInfo::operator=(AppServerConnectInfo const& other)
{
    if (this == &other)
        return *this;
    // Copy the source's texts first: the setters below free ours.
    std::string const host = other.m_host;
    std::string const proxy = other.m_proxyHost;
    std::string const chunk = other.m_dbChunkName;
    if (!SetHost(host.c_str())) {
        log.Error("operator=: Failed to set host.");
        return *this;
    }
    m_port = other.m_port;
    // A source without a proxy makes this return false, which is an ordinary case here, so the
    // result is not checked.
    SetProxyHost(proxy.c_str(), other.m_compressProxy);
    m_proxyPort = other.m_proxyPort;
    SetDBChunkName(chunk.c_str());
    m_connectTimeout = other.m_connectTimeout;
    m_sendTimeout = other.m_sendTimeout;
    m_receiveTimeout = other.m_receiveTimeout;
    m_receiveQueueMaxAge = other.m_receiveQueueMaxAge;
    m_retries = other.m_retries;
    m_sendHTTP = other.m_sendHTTP;
    m_httpKeepAlive = other.m_httpKeepAlive;
    m_ssl = other.m_ssl;
    m_permConn = other.m_permConn;
    m_compress = other.m_compress;
    m_runtimeInfo = other.m_runtimeInfo;
    return *this;
}

// Ports, time-outs and switches keep their values, so an Init after it changes only the texts and
// the port.
bool AppServerConnectInfo::Exit()
{
    m_host.clear();
    m_currentHost.clear();
    m_proxyHost.clear();
    m_currentProxyHost.clear();
    m_dbChunkName.clear();
    return true;
}

bool AppServerConnectInfo::Init(char const* host, uint32_t port)
{
    if (!Exit())
        return log.Error("AppServerConnectInfo::Init: Exit call failed.");
    if (!SetHost(host))
        return log.Error("AppServerConnectInfo::Init: Error assigning host.");
    // The port is taken only once the host is accepted; after a failed Init the old port is still
    // there, but the host is gone.
    m_port = port;
    return true;
}

bool AppServerConnectInfo::PickEntry(std::string const& text, std::string& picked)
{
    std::list<std::string> entries;
    MakeIpList(text.c_str(), entries);
    // Must precede the modulo below, which would otherwise divide by zero. On failure the picked
    // text is left untouched.
    if (entries.empty())
        return false;
    auto entry = entries.begin();
    // The modulo keeps the index within the list. Every address of a range weighs as much as a
    // separate entry: "10.1.2.5..7:backup" has four entries, so the index runs from 0 to 3 and the
    // range is drawn about three times as often.
    std::advance(entry, xRandForFun() % entries.size());
    picked = *entry;
    return true;
}

// The argument must not point into this object's own texts, for instance from GetHost, because
// they are cleared before it is read.
bool AppServerConnectInfo::SetHost(char const* host)
{
    m_host.clear();
    m_currentHost.clear();
    if (!HasContent(host))
        return log.Error("AppServerConnectInfo::SetHost: No content.");
    std::string const text(host);
    std::string picked;
    // A text whose expansion has no entry leaves nothing to pick from: the
    // object stays without a host rather than holding one it cannot use.
    if (!PickEntry(text, picked))
        return log.Error("AppServerConnectInfo::SetHost: No content.");
    m_host = text;
    m_currentHost = std::move(picked);
    return true;
}

// The draw is independent of the last one, so the same host can come up again. Without a host text
// the current host stays empty and its getter gives null.
void AppServerConnectInfo::CreateNewHost()
{
    m_currentHost.clear();
    if (!m_host.empty())
        PickEntry(m_host, m_currentHost);
}

// Nothing is logged on failure, since running without a proxy is a valid setting. As in SetHost,
// the argument must not come from this object's own proxy texts.
bool AppServerConnectInfo::SetProxyHost(char const* host, bool compress)
{
    m_proxyHost.clear();
    m_currentProxyHost.clear();
    if (!HasContent(host))
        return false;
    std::string const text(host);
    std::string picked;
    if (!PickEntry(text, picked))
        return false;
    m_proxyHost = text;
    m_currentProxyHost = std::move(picked);
    m_compressProxy = compress;
    return true;
}

// With no proxy text the current proxy ends up empty.
void AppServerConnectInfo::CreateNewProxyHost()
{
    m_currentProxyHost.clear();
    if (!m_proxyHost.empty())
        PickEntry(m_proxyHost, m_currentProxyHost);
}

// Only null and the empty text count as unset here; a name of blanks is kept, unlike a host.
bool AppServerConnectInfo::SetDBChunkName(char const* name)
{
    m_dbChunkName.clear();
    if (!name || !*name)
        return false;
    m_dbChunkName = name;
    return true;
}

void AppServerConnectInfo::StateDump() const
{
    // Gives a pointer into the member itself, which stays valid for the log call, and so avoids a
    // copy.
    auto text = [](std::string const& value) { return value.empty() ? "N/A" : value.c_str(); };
    log.Info("AppServerConnectInfo::m_pszHost: %s", text(m_host));
    log.Info("AppServerConnectInfo::m_ulPort: %u", m_port);
    log.Info("AppServerConnectInfo::m_pszProxyHost: %s", text(m_proxyHost));
    log.Info("AppServerConnectInfo::m_bCompressProxy: %u", unsigned(m_compressProxy));
    log.Info("AppServerConnectInfo::m_ulProxyPort: %u", m_proxyPort);
    log.Info("AppServerConnectInfo::m_pszDBChunkName: %s", text(m_dbChunkName));
    log.Info("AppServerConnectInfo::m_ulConnectTimeout: %u", m_connectTimeout);
    log.Info("AppServerConnectInfo::m_ulSendTimeout: %u", m_sendTimeout);
    log.Info("AppServerConnectInfo::m_ulReceiveTimeout: %u", m_receiveTimeout);
    log.Info("AppServerConnectInfo::m_ulReceiveQueueMaxAge: %u", m_receiveQueueMaxAge);
    log.Info("AppServerConnectInfo::m_ulRetries: %u", m_retries);
    log.Info("AppServerConnectInfo::m_bSendHTTP: %u", unsigned(m_sendHTTP));
    log.Info("AppServerConnectInfo::m_bHTTPKeepAlive: %u", unsigned(m_httpKeepAlive));
    log.Info("AppServerConnectInfo::m_bSSL: %u", unsigned(m_ssl));
    log.Info("AppServerConnectInfo::m_bPermConn: %u", unsigned(m_permConn));
    log.Info("AppServerConnectInfo::m_bCompress: %u", unsigned(m_compress));
    log.Info("AppServerConnectInfo::m_bRuntimeInfo: %u", unsigned(m_runtimeInfo));
}
