/*
 * Takes the player-message server's settings from text or from given values, storing them through
 * one setter.
 */
#include "common/connection/notewireconfig.h"

namespace common {

bool NotewireConfig::Parse(char const* text)
{
    // The values are read into locals first, so a missing one leaves the earlier settings whole
    // instead of half replaced.
    std::string host;
    int32_t port = 0;
    bool encrypted = false;
    std::string domain;
    if (!ConfigGetString(text, "NwServer", 0, host) || !ConfigGetLong(text, "NwServer", 1, port)
        || !ConfigGetBool(text, "NwServer", 2, encrypted) || !ConfigGetString(text, "NwServer", 3, domain))
        return false;
    SetSettings(host, port, encrypted, domain);
    return true;
}

void NotewireConfig::SetSettings(std::string const& host, int port, bool encrypted, std::string const& domain)
{
    m_host = host;
    m_port = port;
    m_encrypted = encrypted;
    m_domain = domain;
}

} // namespace common
