#pragma once

#include <string>

namespace gloox {
class Tag;
}

namespace common {

// The SASL mechanisms of the token login as bits. DIGEST-MD5 and PLAIN keep
// gloox's own values, so its allowed-mechanism mask applies to them as they
// are; KX-TOKEN takes a bit that gloox leaves unused (its SaslMechAll ends at
// 0x3FFFF and 0x4000 is its ANONYMOUS).
namespace saslmech {
inline constexpr int kDigestMd5 = 0x1000;
inline constexpr int kPlain = 0x2000;
inline constexpr int kAnonymous = 0x4000;
inline constexpr int kExternal = 0x8000;
inline constexpr int kGssapi = 0x10000;
inline constexpr int kNtlm = 0x20000;
inline constexpr int kToken = 0x40000;
} // namespace saslmech

// The OR of the bits of every "mechanism" child of a "mechanisms" element
// whose text is one we know (the comparison is exact: "kx-token" is not
// "KX-TOKEN"). Other texts, SCRAM included, are ignored.
[[nodiscard]] int OfferedMechanisms(gloox::Tag const& mechanisms);

// What the client does at the login point of the stream.
enum class LoginChoice { DigestMd5, Plain, Token, NonSasl, None };

// DIGEST-MD5, then PLAIN, then KX-TOKEN, each when offered and allowed and
// non-SASL login is not forced; then the old iq-auth login when the server
// offers it or it is forced; otherwise none. (gloox deprecates forcing
// non-SASL login, so TokenClient never forces it.)
[[nodiscard]] LoginChoice ChooseLogin(int offered, int allowed, bool forceNonSasl, bool iqAuthOffered);

// The bytes of the "KX-TOKEN" initial response: token, NUL, "player", NUL
// when there is a token; then system id, NUL when there is one. Empty with
// neither.
[[nodiscard]] std::string TokenPayload(std::string const& token, std::string const& systemId);

// The PLAIN initial response: the authorisation id (may be empty), NUL, the
// authentication id, NUL, the password; then NUL and the token when there is
// one, then NUL and the system id when there is one. With neither it is the
// ordinary three-part PLAIN.
[[nodiscard]] std::string PlainPayload(std::string const& authzid, std::string const& authcid,
    std::string const& password, std::string const& token, std::string const& systemId);

} // namespace common
