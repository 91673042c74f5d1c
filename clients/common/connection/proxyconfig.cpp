/*
 * Moves the settings of three operator proxies between keyed settings text, a flat list of text
 * arguments and plain values. Parse finds each block by its key, while WriteArguments and
 * ReadArguments go by position alone, so the two must keep the same order of blocks and fields.
 * One index runs through all three blocks as arguments are read. A compression flag that is absent
 * is taken from ConfigMainXrs.
 */
#include "common/connection/proxyconfig.h"

#include "common/config/configmainxrs.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/message.h"

#include <iterator>

static ox::log::Log const log("common.proxyconfig");

namespace common {

namespace {

    // Only these exact texts count; "true" or an empty text leaves the flag at its earlier value.
    void ReadFlag(std::string const& text, bool& flag)
    {
        if (text == "1")
            flag = true;
        else if (text == "0")
            flag = false;
    }

} // namespace

ProxyConfig::Settings::Settings(bool enabled, bool secure, std::string host, int port, bool compression)
    : enabled(enabled)
    , secure(secure)
    , host(std::move(host))
    , port(port)
    , compression(compression)
{
}

void ProxyConfig::Settings::WriteArguments(msgcoord::Message& message) const
{
    message.AddArgument(enabled ? "1" : "0");
    message.AddArgument(secure ? "1" : "0");
    message.AddArgument(host);
    message.AddArgument(std::to_string(port));
    message.AddArgument(compression ? "1" : "0");
}

void ProxyConfig::Settings::ReadArguments(std::list<std::string> const& arguments, size_t& index)
{
    // A list has no random access, so each lookup walks from the start. A position past the end
    // gives null, which the steps below treat as a missing value.
    auto const at = [&arguments](size_t position) -> std::string const* {
        return position < arguments.size() ? &*std::next(arguments.begin(), static_cast<std::ptrdiff_t>(position))
                                           : nullptr;
    };
    if (auto const* text = at(index))
        ReadFlag(*text, enabled);
    if (auto const* text = at(index + 1))
        ReadFlag(*text, secure);
    if (auto const* text = at(index + 2))
        host = *text;
    int32_t number = 0;
    if (auto const* text = at(index + 3); text && ReadDecimal32(*text, number))
        port = number;
    // A full block at index 0 uses positions 0 to 4 and leaves 5 for the next block. With just
    // four arguments the index stops at 4, nothing is there, and the default is used.
    index += 4;
    if (auto const* text = at(index)) {
        ReadFlag(*text, compression);
        ++index;
    } else {
        compression = ConfigMainXrs::Instance().GetDefaultProxyCompress();
    }
}

bool ProxyConfig::Parse(char const* text)
{
    if (!text)
        return false;
    GetConfig(text, "ServerProxy", m_mainServer);
    GetConfig(text, "UpProxy", m_userProcess);
    GetConfig(text, "ASProxy", m_appServer);
    return true;
}

bool ProxyConfig::GetConfig(char const* text, char const* key, Settings& block)
{
    std::string host;
    int32_t port = 0;
    // The two flags go straight into the block, so when the host is missing the new flags stand
    // beside the old host and port.
    if (!ConfigGetBool(text, key, 0, block.enabled) || !ConfigGetBool(text, key, 1, block.secure)
        || !ConfigGetString(text, key, 2, host))
        return true;
    block.host = host;
    if (!ConfigGetLong(text, key, 3, port))
        return true;
    block.port = port;
    // A missing compression flag does not end the read early: the default fills it and the block
    // is still logged.
    if (!ConfigGetBool(text, key, 4, block.compression)) {
        block.compression = ConfigMainXrs::Instance().GetDefaultProxyCompress();
        log.Warning("ProxyConfig::GetConfig: ServerProxyCompressFlag missing, using default value:%u\n",
            static_cast<unsigned>(block.compression));
    }
    // Reached only when host and port were read. The labels are the same for all three keys, so
    // the order of the entries tells the blocks apart.
    log.Info("ServerProxyFlag:%s\nServerProxyCryptFlag:%u\nServerProxy:%s:%u\nServerProxyCompressFlag:%u\n",
        block.enabled ? "true" : "false", static_cast<unsigned>(block.secure), block.host.c_str(),
        static_cast<unsigned>(block.port), static_cast<unsigned>(block.compression));
    return true;
}

void ProxyConfig::SetMainServerProxy(bool enabled, bool secure, std::string const& host, int port, bool compression)
{
    m_mainServer = Settings(enabled, secure, host, port, compression);
}

void ProxyConfig::SetUserProcessProxy(bool enabled, bool secure, std::string const& host, int port, bool compression)
{
    m_userProcess = Settings(enabled, secure, host, port, compression);
}

void ProxyConfig::SetAppServerProxy(bool enabled, bool secure, std::string const& host, int port, bool compression)
{
    m_appServer = Settings(enabled, secure, host, port, compression);
}

void ProxyConfig::ReadArguments(std::list<std::string> const& arguments, size_t& index)
{
    // Each call leaves the index where the next block starts; three full blocks from 0 end at 15.
    m_mainServer.ReadArguments(arguments, index);
    m_userProcess.ReadArguments(arguments, index);
    m_appServer.ReadArguments(arguments, index);
}

void ProxyConfig::WriteArguments(msgcoord::Message& message) const
{
    m_mainServer.WriteArguments(message);
    m_userProcess.WriteArguments(message);
    m_appServer.WriteArguments(message);
}

} // namespace common
