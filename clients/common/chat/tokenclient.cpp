#include "common/chat/tokenclient.h"

#include "common/chat/chatconnection.h"
#include "common/chat/chattls.h"
#include "common/chat/saslpayload.h"
#include "groundwork/log/log.h"

#include <gloox/base64.h>
#include <gloox/tag.h>

#include <memory>

namespace common {

namespace {

ox::log::Log const log("common.tokenclient");

} // namespace

TokenClient::TokenClient(TokenJid const& jid, std::string const& password, int port)
    : gloox::Client(jid, password, port)
    , m_systemId(jid.systemID())
    , m_token(jid.token())
    , m_domain(jid.domain())
{
    // Compression would move the login point behind a step of gloox's own.
    setCompression(false);
    setSASLMechanisms(gloox::SaslMechAll | saslmech::kToken);
}

bool TokenClient::connectChecked(bool block)
{
    // gloox's own GnuTLS client ignores the CA files of setCACerts and never
    // frees its credentials; ours checks the host we connect to.
    auto tls = std::make_unique<ChatTls>(this, m_server, m_authorityFile);
    if (!tls->init())
        return false;
    setEncryptionImpl(tls.release());
    // gloox would make its own on connect, one that can die of SIGPIPE.
    if (!connectionImpl())
        setConnectionImpl(new ChatConnection(this, logInstance(), m_server, m_port));
    m_guard.Reset();
    return connect(block);
}

template<typename Forward> void TokenClient::Admit(std::string const& data, Forward forward)
{
    bool const wasFine = m_guard.GetVerdict() == StanzaGuard::Verdict::Fine;
    size_t const admitted = m_guard.Feed(data);
    if (admitted == data.size())
        forward(data);
    else if (admitted > 0)
        forward(data.substr(0, admitted));
    if (!wasFine || m_guard.GetVerdict() == StanzaGuard::Verdict::Fine)
        return;
    log.Error("TokenClient::Admit: Closed the chat connection to %s: %s", m_server.c_str(),
        VerdictText(m_guard.GetVerdict()));
    // As gloox does on a parse error; Client's own override adds nothing that
    // matters for a client that is dropped after this.
    gloox::ClientBase::disconnect(gloox::ConnParseError);
}

void TokenClient::handleReceivedData(gloox::ConnectionBase const* connection, std::string const& data)
{
    // Encrypted bytes come back decrypted through handleDecryptedData.
    if (m_encryption && m_encryptionActive) {
        gloox::Client::handleReceivedData(connection, data);
        return;
    }
    Admit(data, [&](std::string const& admitted) { gloox::Client::handleReceivedData(connection, admitted); });
}

void TokenClient::handleDecryptedData(gloox::TLSBase const* base, std::string const& data)
{
    Admit(data, [&](std::string const& admitted) { gloox::Client::handleDecryptedData(base, admitted); });
}

void TokenClient::handleTag(gloox::Tag* tag)
{
    if (tag && tag->xmlns() == gloox::XMLNS_STREAM_SASL && tag->name() == "failure") {
        gloox::Tag const* text = tag->findChild("text");
        m_lastAuthFailure = text ? text->cdata() : std::string();
    }
    if (tag && !m_authed && m_sasl && tag->name() == "features" && tag->xmlns() == gloox::XMLNS_STREAM
        && AtLoginPoint(*tag)) {
        Login(*tag);
        return;
    }
    gloox::Client::handleTag(tag);
}

bool TokenClient::AtLoginPoint(gloox::Tag const& features) const
{
    // Before encryption gloox either starts TLS or gives up; both are its own.
    if (!m_encryptionActive) {
        if (m_tls == gloox::TLSRequired)
            return false;
        if (m_tls != gloox::TLSDisabled && m_encryption && features.findChild("starttls", "xmlns", gloox::XMLNS_STREAM_TLS))
            return false;
    }
    if (m_compress && m_compression && !m_compressionActive && features.findChild("compression"))
        return false;
    return !username().empty();
}

void TokenClient::Login(gloox::Tag const& features)
{
    gloox::Tag const* mechanisms = features.findChild("mechanisms", "xmlns", gloox::XMLNS_STREAM_SASL);
    int const offered = mechanisms ? OfferedMechanisms(*mechanisms) : 0;
    bool const iqAuth = features.findChild("auth", "xmlns", gloox::XMLNS_STREAM_IQAUTH) != nullptr;
    switch (ChooseLogin(offered, m_availableSaslMechs, false, iqAuth)) {
    case LoginChoice::DigestMd5:
        notifyStreamEvent(gloox::StreamEventAuthentication);
        startSASL(gloox::SaslMechDigestMd5);
        return;
    case LoginChoice::Plain:
        notifyStreamEvent(gloox::StreamEventAuthentication);
        SendAuth("PLAIN",
            PlainPayload(m_authzid ? m_authzid.bare() : std::string(), m_authcid.empty() ? username() : m_authcid,
                password(), m_token, m_systemId));
        return;
    case LoginChoice::Token:
        notifyStreamEvent(gloox::StreamEventAuthentication);
        SendAuth("KX-TOKEN", TokenPayload(m_token, m_systemId));
        return;
    case LoginChoice::NonSasl:
        notifyStreamEvent(gloox::StreamEventAuthentication);
        nonSaslLogin();
        return;
    case LoginChoice::None:
        break;
    }
    logInstance().err(gloox::LogAreaClassClient, "The server doesn't support any auth mechanisms we know about");
    // Client's own override of this call is private; what it adds (clearing
    // its stream state) does not matter for a client that is being dropped.
    gloox::ClientBase::disconnect(gloox::ConnNoSupportedAuth);
}

void TokenClient::SendAuth(std::string const& mechanism, std::string const& payload)
{
    auto* auth = new gloox::Tag("auth", "xmlns", gloox::XMLNS_STREAM_SASL);
    auth->addAttribute("mechanism", mechanism);
    auth->setCData(gloox::Base64::encode64(payload));
    // send takes the tag and deletes it.
    send(auth);
}

} // namespace common
