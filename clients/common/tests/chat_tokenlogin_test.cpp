// The token login against the test prosody, whose authentication module
// checks the payloads byte for byte and, on a refusal, names the mechanism and
// the payload it got (in hex); and the payload builders and the mechanism
// choice on their own.

#include "chatfixture.h"

#include "common/chat/saslpayload.h"
#include "common/chat/tokenclient.h"

#include <gloox/tag.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::string_literals;

// Each server test logs in through TryLogin, which drives one TokenClient on the calling thread
// until it is logged in, ended or out of time, and returns a LoginOutcome. LoginWatch collects the
// client's callbacks for it. A refusal is what makes a payload visible: the server's failure text
// carries the bytes it received, and Hex renders the expected bytes the same way for comparison.
// The last two tests need no server and call the payload builders and the mechanism choice
// directly.
std::string Hex(std::string const& bytes)
{
    static char const digits[] = "0123456789abcdef";
    std::string hex;
    // The unsigned type matters: a plain char of 0x80 or more may be negative, and the shift would
    // then index before the table. 'K' is 0x4b and gives "4b".
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// `error` and `failure` are meaningful for a refused login; after a successful one `error` can
// come from TryLogin's own disconnect.
struct LoginOutcome {
    bool loggedIn { false };
    gloox::ConnectionError error { gloox::ConnNoError };
    std::string failure;
};

// Plain fields are enough because the callbacks run inside recv and disconnect, on the thread that
// also reads them.
class LoginWatch : public gloox::ConnectionListener {
public:
    void onConnect() override { loggedIn = true; }
    void onDisconnect(gloox::ConnectionError e) override
    {
        error = e;
        ended = true;
    }
    // Returning false makes gloox drop the connection, so a login succeeds only if the server's
    // certificate checks out against the authority file given to the client.
    bool onTLSConnect(gloox::CertInfo const& info) override { return info.status == gloox::CertOk; }

    bool loggedIn { false };
    bool ended { false };
    gloox::ConnectionError error { gloox::ConnNoError };
};

// One login of a TokenClient at `domain` on the test prosody.
LoginOutcome TryLogin(chattest::Prosody const& prosody, std::string const& domain, std::string const& user,
    std::string const& password, std::string const& token, std::string const& systemId)
{
    common::TokenJid jid;
    jid.setServer(domain);
    jid.setUsername(user);
    jid.setResource("Didiru");
    jid.setSystedID(systemId);
    jid.setToken(token);
    common::TokenClient client(jid, password, prosody.port);
    // The domain in the JID picks the virtual host, while the TCP connection goes to this name;
    // hosts such as token.kx.test need no DNS entry.
    client.setServer("localhost");
    client.setTls(gloox::TLSRequired);
    client.setAuthorityFile(prosody.ca);
    LoginWatch watch;
    client.registerConnectionListener(&watch);
    LoginOutcome outcome;
    if (client.connectChecked(false)) {
        auto const end = std::chrono::steady_clock::now() + chattest::kWait;
        // Four ways out: logged in, disconnected, deadline passed, or an error from recv. On a
        // timeout both flags stay false and the outcome shows no login and ConnNoError.
        while (!watch.loggedIn && !watch.ended && std::chrono::steady_clock::now() < end) {
            // The timeout is in microseconds, so a silent server still lets the loop look at the
            // deadline every 50 ms.
            if (client.recv(50000) != gloox::ConnNoError)
                break;
        }
    }
    outcome.loggedIn = watch.loggedIn;
    if (watch.loggedIn)
        client.disconnect();
    outcome.error = watch.error;
    // Has to be fetched here, while the client still exists.
    outcome.failure = client.lastAuthFailure();
    return outcome;
}

class ChatTokenLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        // A skip raised in SetUp also keeps the test body from running, so the tests can rely on a
        // filled m_prosody.
        if (!chattest::Prosody::Find(m_prosody, why))
            GTEST_SKIP() << why;
    }

    chattest::Prosody m_prosody;
};

TEST_F(ChatTokenLoginTest, MechanismChoiceAndPayloadsAgainstTheServer)
{
    // The hosts offer: localhost PLAIN and KX-TOKEN; digest.kx.test DIGEST-MD5
    // besides them; plain.kx.test PLAIN; token.kx.test KX-TOKEN; none.kx.test
    // only "kx-token", SCRAM-SHA-1 and an unknown name. The module accepts the
    // token "kx:<user>:<system id>" with the right system id.
    struct Case {
        char const* what;
        std::string domain;
        std::string password;
        std::string token;
        std::string systemId;
        bool loggedIn;
        std::string failure; // what the server says it got, when it refused
    };
    std::string const user = chattest::Unique("player");
    // The user name differs in each run, so the token and the expected payloads are built from it
    // here and cannot be fixed strings.
    std::string const token = "kx:" + user + ":SYS-7";
    // The `s` suffix keeps the NULs, which a plain literal would cut off at. The "player" inside
    // the KX-TOKEN payloads is a fixed word, not the user, whose name has a suffix. Cases that
    // examine a payload use a token or system id the server rejects, since an accepted login
    // reports nothing. The DIGEST-MD5 case expects the name with no hex behind it, enough to show
    // which mechanism was picked.
    std::vector<Case> const cases {
        { "KX-TOKEN with token and system id", "token.kx.test", token, token, "SYS-7", true, "" },
        { "KX-TOKEN with a wrong system id", "token.kx.test", token, token, "SYS-8", false,
            "KX-TOKEN " + Hex(token + "\0player\0SYS-8\0"s) },
        { "KX-TOKEN with only a token", "token.kx.test", token, token, "", false,
            "KX-TOKEN " + Hex(token + "\0player\0"s) },
        { "KX-TOKEN with only a system id", "token.kx.test", "pw", "", "SYS-7", false, "KX-TOKEN " + Hex("SYS-7\0"s) },
        { "KX-TOKEN with neither", "token.kx.test", "pw", "", "", false, "KX-TOKEN " },
        { "PLAIN with token and system id", "plain.kx.test", token, token, "SYS-7", true, "" },
        { "PLAIN with neither is the ordinary PLAIN", "plain.kx.test", "pw", "", "", false,
            "PLAIN " + Hex("\0"s + user + "\0pw"s) },
        { "PLAIN carries five parts", "plain.kx.test", "pw", "kx:nobody:X", "SYS-7", false,
            "PLAIN " + Hex("\0"s + user + "\0pw\0kx:nobody:X\0SYS-7"s) },
        { "PLAIN before KX-TOKEN", "localhost", "pw", "kx:nobody:X", "SYS-7", false,
            "PLAIN " + Hex("\0"s + user + "\0pw\0kx:nobody:X\0SYS-7"s) },
        { "PLAIN before KX-TOKEN, logging in", "localhost", token, token, "SYS-7", true, "" },
        { "DIGEST-MD5 before both", "digest.kx.test", token, token, "SYS-7", false, "DIGEST-MD5 " },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        LoginOutcome const outcome = TryLogin(m_prosody, c.domain, user, c.password, c.token, c.systemId);
        EXPECT_EQ(outcome.loggedIn, c.loggedIn);
        // The error and the failure text are compared only for refusals, as a successful login
        // ends with a disconnect of TryLogin's own making.
        if (!c.loggedIn) {
            EXPECT_EQ(outcome.error, gloox::ConnAuthenticationFailed);
            EXPECT_EQ(outcome.failure, c.failure);
        }
    }
}

TEST_F(ChatTokenLoginTest, NoKnownMechanismEndsTheConnection)
{
    // Only "kx-token" (not the exact name), SCRAM-SHA-1 and an unknown name.
    std::string const user = chattest::Unique("player");
    LoginOutcome const outcome = TryLogin(m_prosody, "none.kx.test", user, "pw", "kx:" + user + ":S", "S");
    EXPECT_FALSE(outcome.loggedIn);
    // This error, unlike ConnAuthenticationFailed above, says that no login was attempted, and so
    // there is no failure text from the server either.
    EXPECT_EQ(outcome.error, gloox::ConnNoSupportedAuth);
    EXPECT_EQ(outcome.failure, "");
}

TEST(ChatSaslPayload, TokenAndPlainPayloads)
{
    // Every part is closed by a NUL, the last one too, and "player" goes with the token: without a
    // token it is left out, and a system id alone gives just "sys" and a NUL.
    EXPECT_EQ(common::TokenPayload("tok", "sys"), "tok\0player\0sys\0"s);
    EXPECT_EQ(common::TokenPayload("tok", ""), "tok\0player\0"s);
    EXPECT_EQ(common::TokenPayload("", "sys"), "sys\0"s);
    EXPECT_EQ(common::TokenPayload("", ""), "");
    // NULs inside the values are carried as they are.
    EXPECT_EQ(common::TokenPayload("a\0b"s, "c"), "a\0b\0player\0c\0"s);

    // Here NULs separate the parts and none follows the last. An empty token or system id
    // disappears together with its separator, so a system id without a token moves up into the
    // fourth place. An empty first part still keeps its NUL.
    EXPECT_EQ(common::PlainPayload("", "user", "pw", "", ""), "\0user\0pw"s);
    EXPECT_EQ(common::PlainPayload("boss@host", "user", "pw", "tok", "sys"), "boss@host\0user\0pw\0tok\0sys"s);
    EXPECT_EQ(common::PlainPayload("", "user", "pw", "tok", ""), "\0user\0pw\0tok"s);
    EXPECT_EQ(common::PlainPayload("", "user", "pw", "", "sys"), "\0user\0pw\0sys"s);
}

TEST(ChatSaslPayload, OfferedMechanismsAndTheChoice)
{
    // Builds the element a server would send and returns the bits read from it. The child tags are
    // not leaked: gloox attaches each to the parent given, and the parent deletes them when it
    // goes out of scope.
    auto offered = [](std::vector<std::string> const& names) {
        gloox::Tag mechanisms("mechanisms", "xmlns", "urn:ietf:params:xml:ns:xmpp-sasl");
        for (std::string const& name : names)
            new gloox::Tag(&mechanisms, "mechanism", name);
        return common::OfferedMechanisms(mechanisms);
    };
    using common::LoginChoice;
    namespace mech = common::saslmech;
    EXPECT_EQ(offered({ "KX-TOKEN", "PLAIN", "DIGEST-MD5" }), mech::kToken | mech::kPlain | mech::kDigestMd5);
    // Names have to match exactly, including case, and unknown or empty ones add no bit.
    EXPECT_EQ(offered({ "kx-token", "SCRAM-SHA-1", "Plain", "" }), 0);
    EXPECT_EQ(offered({ "ANONYMOUS", "EXTERNAL", "GSSAPI", "NTLM" }),
        mech::kAnonymous | mech::kExternal | mech::kGssapi | mech::kNtlm);

    // gloox's own mask lacks the KX-TOKEN bit, so it has to be added; the case with the bare
    // SaslMechAll shows that an offered token login is otherwise passed over.
    int const all = gloox::SaslMechAll | mech::kToken;
    struct Case {
        int offered;
        int allowed;
        bool forceNonSasl;
        bool iqAuth;
        LoginChoice choice;
    };
    // The order is DIGEST-MD5, PLAIN, KX-TOKEN, and a mechanism counts only if it is both offered
    // and allowed: with DIGEST-MD5 masked out, an offer of it and KX-TOKEN yields Token.
    // forceNonSasl overrides even a usable offer, while iqAuth serves when nothing is offered.
    // ANONYMOUS alone leads to None although its bit is recognised.
    std::vector<Case> const cases {
        { mech::kDigestMd5 | mech::kPlain | mech::kToken, all, false, false, LoginChoice::DigestMd5 },
        { mech::kPlain | mech::kToken, all, false, false, LoginChoice::Plain },
        { mech::kToken, all, false, false, LoginChoice::Token },
        { mech::kToken, gloox::SaslMechAll, false, false, LoginChoice::None },
        { mech::kDigestMd5 | mech::kToken, all & ~mech::kDigestMd5, false, false, LoginChoice::Token },
        { mech::kToken, all, true, false, LoginChoice::NonSasl },
        { 0, all, false, true, LoginChoice::NonSasl },
        { mech::kAnonymous, all, false, false, LoginChoice::None },
        { 0, all, false, false, LoginChoice::None },
    };
    for (Case const& c : cases)
        EXPECT_EQ(common::ChooseLogin(c.offered, c.allowed, c.forceNonSasl, c.iqAuth), c.choice)
            << c.offered << " " << c.allowed;
    // KX-TOKEN's bit is one gloox does not use.
    EXPECT_EQ(mech::kToken & gloox::SaslMechAll, 0);
}

} // namespace
