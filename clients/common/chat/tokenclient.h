#pragma once

#include "common/chat/stanzaguard.h"
#include "common/chat/tokenjid.h"

#include <gloox/client.h>

#include <string>

namespace common {

// gloox's client with the token login. At the point of the stream where
// gloox would pick a SASL mechanism (encryption up, not yet authenticated) it
// reads the offered mechanisms itself and chooses DIGEST-MD5, then PLAIN, then
// "KX-TOKEN": DIGEST-MD5 is left to gloox, PLAIN goes out with the token and
// the system id appended, KX-TOKEN with its token payload. The server's answer
// and the rest of the stream are gloox's. The password may be empty: the
// token mechanisms do not need one.
class TokenClient : public gloox::Client {
public:
    TokenClient(TokenJid const& jid, std::string const& password, int port = -1);

    void setSystemID(std::string const& systemId) { m_systemId = systemId; }
    void setToken(std::string const& token) { m_token = token; }
    [[nodiscard]] std::string const& systemID() const { return m_systemId; }
    [[nodiscard]] std::string const& token() const { return m_token; }
    [[nodiscard]] std::string const& domain() const { return m_domain; }

    // A PEM file of authorities the server's certificate may chain to besides
    // the system's; empty for the system's alone. Applies at the next connect.
    void setAuthorityFile(std::string const& path) { m_authorityFile = path; }
    // Starts connecting (see gloox::ClientBase::connect) with our TLS
    // (ChatTls), which trusts the authority file besides the system's and
    // checks the host connected to, over a ChatConnection unless another
    // connection was set; false when that could not be set up.
    bool connectChecked(bool block);

    // The text of the server's last SASL failure, which often says why;
    // empty when there was none. Read it on the receiving thread or after
    // the connection ended.
    [[nodiscard]] std::string const& lastAuthFailure() const { return m_lastAuthFailure; }

    void handleTag(gloox::Tag* tag) override;

    // What the server sends, in the clear before TLS and decrypted after it,
    // reaches gloox's parser through a StanzaGuard: a stream that breaks its
    // bounds is cut before the offending byte and the connection ends as on
    // a parse error (gloox::ConnParseError), which the chat takes for a lost
    // connection.
    void handleReceivedData(gloox::ConnectionBase const* connection, std::string const& data) override;
    void handleDecryptedData(gloox::TLSBase const* base, std::string const& data) override;

private:
    // Hands `forward` what the guard lets through of `data`, and ends the
    // connection when the guard stopped the stream on these bytes.
    template<typename Forward> void Admit(std::string const& data, Forward forward);
    // True when gloox, given these stream features, would log in now.
    [[nodiscard]] bool AtLoginPoint(gloox::Tag const& features) const;
    void Login(gloox::Tag const& features);
    void SendAuth(std::string const& mechanism, std::string const& payload);

    std::string m_systemId;
    std::string m_token;
    // Kept for the address's sake; nothing reads it.
    std::string m_domain;
    std::string m_lastAuthFailure;
    std::string m_authorityFile;
    StanzaGuard m_guard;
};

} // namespace common
