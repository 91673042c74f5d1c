#pragma once

#include <gloox/jid.h>

#include <string>

namespace common {

// An XMPP address that also carries what the token login needs: the
// installation's game-client UID (the system id), the back-office token and a
// domain text. The three take no part in the address texts, in comparisons or
// in escaping; TokenClient copies them when it is built.
class TokenJid : public gloox::JID {
public:
    using gloox::JID::JID;

    void setSystedID(std::string const& systemId) { m_systemId = systemId; }
    void setToken(std::string const& token) { m_token = token; }
    void setDomain(std::string const& domain) { m_domain = domain; }
    [[nodiscard]] std::string systemID() const { return m_systemId; }
    [[nodiscard]] std::string token() const { return m_token; }
    [[nodiscard]] std::string domain() const { return m_domain; }

private:
    std::string m_systemId;
    std::string m_token;
    std::string m_domain;
};

} // namespace common
