/*
 * Supplies the decisions and bytes of the login as functions without state: the server's offer
 * becomes a bit mask, the mask and the client's limits select one login method, and the payload
 * builders lay out the raw response for KX-TOKEN or PLAIN.
 */
#include "common/chat/saslpayload.h"

#include <gloox/tag.h>

#include <array>
#include <string_view>
#include <utility>

namespace common {

int OfferedMechanisms(gloox::Tag const& mechanisms)
{
    static constexpr std::array<std::pair<std::string_view, int>, 7> kNames { {
        { "DIGEST-MD5", saslmech::kDigestMd5 },
        { "PLAIN", saslmech::kPlain },
        { "ANONYMOUS", saslmech::kAnonymous },
        { "EXTERNAL", saslmech::kExternal },
        { "GSSAPI", saslmech::kGssapi },
        { "NTLM", saslmech::kNtlm },
        { "KX-TOKEN", saslmech::kToken },
    } };
    int offered = 0;
    for (gloox::Tag const* child : mechanisms.children()) {
        if (!child || child->name() != "mechanism")
            continue;
        std::string const text = child->cdata();
        for (auto const& [name, bit] : kNames) {
            // Setting a bit twice changes nothing, so duplicates do no harm. DIGEST-MD5 together
            // with KX-TOKEN gives 0x41000.
            if (text == name)
                offered |= bit;
        }
    }
    return offered;
}

LoginChoice ChooseLogin(int offered, int allowed, bool forceNonSasl, bool iqAuthOffered)
{
    // With PLAIN and KX-TOKEN offered (0x42000) but only 0x40000 allowed, 0x40000 remains and the
    // token login is chosen. Forcing clears the mask, so every SASL branch is passed over.
    int const usable = forceNonSasl ? 0 : offered & allowed;
    if (usable & saslmech::kDigestMd5)
        return LoginChoice::DigestMd5;
    if (usable & saslmech::kPlain)
        return LoginChoice::Plain;
    if (usable & saslmech::kToken)
        return LoginChoice::Token;
    // An offer of just ANONYMOUS, EXTERNAL, GSSAPI or NTLM also gets this far, as no branch above
    // selects those.
    if (iqAuthOffered || forceNonSasl)
        return LoginChoice::NonSasl;
    return LoginChoice::None;
}

std::string TokenPayload(std::string const& token, std::string const& systemId)
{
    std::string payload;
    // Nine is the six letters of "player" plus three NULs: token "abc" with id "x7" makes 14
    // bytes.
    payload.reserve(token.size() + systemId.size() + 9);
    if (!token.empty()) {
        payload += token;
        // Appended as a char, because a string literal holding just a NUL would append nothing.
        payload += '\0';
        payload += "player";
        payload += '\0';
    }
    if (!systemId.empty()) {
        payload += systemId;
        payload += '\0';
    }
    return payload;
}

std::string PlainPayload(std::string const& authzid, std::string const& authcid, std::string const& password,
    std::string const& token, std::string const& systemId)
{
    std::string payload;
    payload.reserve(authzid.size() + authcid.size() + password.size() + token.size() + systemId.size() + 4);
    payload += authzid;
    payload += '\0';
    payload += authcid;
    payload += '\0';
    payload += password;
    // Each optional part brings its own NUL in front, so the payload never ends in a separator
    // added for a missing part.
    if (!token.empty()) {
        payload += '\0';
        payload += token;
    }
    if (!systemId.empty()) {
        payload += '\0';
        payload += systemId;
    }
    return payload;
}

} // namespace common
