#pragma once

#include "common/connection/cmdlineparser.h"

#include <string>

namespace common {

// Where the player-message server is: read from the settings text under
// "NwServer" (values host, port, encrypted flag, domain) or set by the
// filemap client from its answer.
class NotewireConfig : public CmdLineParser {
public:
    NotewireConfig() = default;
    NotewireConfig(NotewireConfig const&) = default;
    NotewireConfig& operator=(NotewireConfig const&) = default;
    virtual ~NotewireConfig() = default;

    // False, changing nothing, unless all four values are there.
    bool Parse(char const* text);
    void SetSettings(std::string const& host, int port, bool encrypted, std::string const& domain);

    [[nodiscard]] std::string GetIP() const { return m_host; }
    [[nodiscard]] int GetPort() const { return m_port; }
    [[nodiscard]] bool GetCrypt() const { return m_encrypted; }
    [[nodiscard]] std::string GetDomain() const { return m_domain; }

private:
    bool m_encrypted { false };
    std::string m_host;
    std::string m_domain;
    int m_port { 0 };
};

} // namespace common
