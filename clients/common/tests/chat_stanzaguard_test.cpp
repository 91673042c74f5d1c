// The stanza guard in front of gloox's parser: what it lets through of a
// server's stream and where it stops one, the same however the bytes are
// split into records.

#include "chatfixture.h"

#include "common/chat/stanzaguard.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using chattest::Times;
using common::StanzaGuard;
using Verdict = StanzaGuard::Verdict;

// These tests feed XML streams into a StanzaGuard and compare the number of bytes it admits, and
// its verdict, with a table of cases. FeedInPieces runs one stream through a fresh guard in chosen
// piece sizes and sums what passed. The first test replays every case under several splits, which
// must all give the same Outcome, so the guard has to carry its state from one Feed to the next.
// The other two tests check the count of held bytes and the return to a clean state after Reset.
std::string const kHeader = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                            "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='localhost' version='1.0'>";

// What the guard admitted of `stream` fed in pieces of the given sizes (the
// rest in one), and its verdict.
struct Outcome {
    size_t admitted { 0 };
    Verdict verdict { Verdict::Fine };
    // Both fields take part, so a guard that stops at the right byte for the wrong reason still
    // fails the comparison.
    bool operator==(Outcome const&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Outcome; without it a failed comparison would print raw bytes.
void PrintTo(Outcome const& outcome, std::ostream* out)
{
    *out << "admitted " << outcome.admitted << ", verdict " << common::VerdictText(outcome.verdict);
}

// Sizes in `pieces` are cut down to what is left of the stream, and once they run out the
// remainder goes in one Feed. A stream of 10 bytes with pieces {7} is fed as 7 and 3, with {} as
// 10.
Outcome FeedInPieces(std::string const& stream, std::vector<size_t> const& pieces)
{
    StanzaGuard guard;
    Outcome outcome;
    size_t at = 0;
    for (size_t i = 0; at < stream.size(); ++i) {
        size_t const size = i < pieces.size() ? std::min(pieces[i], stream.size() - at) : stream.size() - at;
        size_t const admitted = guard.Feed(std::string_view(stream).substr(at, size));
        outcome.admitted += admitted;
        // A short count is how Feed reports a stop. The bytes admitted from this piece are already
        // in the sum, so the total is the offset of the first refused byte in the whole stream.
        if (admitted < size) {
            // Once stopped, nothing more passes.
            EXPECT_EQ(guard.Feed("<m/>"), 0U);
            break;
        }
        at += size;
    }
    outcome.verdict = guard.GetVerdict();
    return outcome;
}

// The two strings are joined to make the stream, and the length of `admitted` is the expected
// stopping offset. The border between them is therefore part of the expectation: moving one byte
// across it changes the test.
struct Case {
    char const* what;
    // The guard stops at the first byte of `rest`; an empty `rest` passes whole.
    std::string admitted;
    std::string rest;
    Verdict verdict;
};

// Only a start tag: it opens one level, which a case has to close itself if the stanza is to end.
std::string const kStanza = "<message from='cashier@localhost/desk' to='player@localhost/Didiru' type='chat'>";

std::vector<Case> const& Cases()
{
    // Static because the caller gets a reference. The size cases count from the stanza's first
    // byte, or from the text before it: "<message><body>" is 15 bytes and the two end tags 17, so
    // 65536 - 15 - 17 filler bytes make exactly 65536. With one more, the final '>' would be byte
    // 65537 and is refused. In the depth cases the stream is level 1, so 31 open elements reach
    // 32; the next '<' still passes because it could begin an end tag, and the first byte of a
    // name is refused.
    static std::vector<Case> const cases {
        { "a server's stream: features, login, restarts, pings, chat with entities, CDATA and comments",
            kHeader
                + "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"
                  "</stream:features><proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"
                + kHeader + "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/> \n\t " + kHeader
                + "<iq type='result' id='b1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>p@localhost/Didiru"
                  "</jid></bind></iq>    "
                + kStanza + "<body>a &amp; b &lt;c&gt; it's \"so\"</body><x a=\"it's\" b='>' c = \"/>\" /></message>"
                + kStanza
                + "<body><![CDATA[<a><a>]]]]></body><!-- <a><a> --></message><!-- between --></stream:stream>",
            "", Verdict::Fine },
        { "31 levels in a stanza (32 with the stream's own)", kHeader + Times("<a>", 31) + Times("</a>", 31), "",
            Verdict::Fine },
        { "a 33rd level stops at its name", kHeader + Times("<a>", 31) + "<", "a></a>", Verdict::TooDeep },
        { "sixty thousand levels", kHeader + kStanza + Times("<a>", 30) + "<",
            "a>" + Times("<a>", 60000) + Times("</a>", 60000), Verdict::TooDeep },
        { "an empty element on the 33rd level", kHeader + Times("<a>", 31) + "<", "b/>", Verdict::TooDeep },
        { "'>' in quoted values ends no tag", kHeader + Times("<a x='>' y=\">\" z='/>'>", 31) + "<", "a>",
            Verdict::TooDeep },
        // gloox reads these as open elements; the guard counts them so.
        { "a value in apostrophes ends at a quotation mark", kHeader + Times("<a x='\"> ' />", 31) + "<", "a>",
            Verdict::TooDeep },
        { "the stream's end tag closes nothing in a stanza", kHeader + Times("<a></stream:stream>", 31) + "<", "a>",
            Verdict::TooDeep },
        { "an empty element named stream may stay open",
            kHeader + "<a>" + Times("<stream:stream/><x:stream />", 15) + "<", "b/>", Verdict::TooDeep },
        { "a stream header inside a stanza is an element",
            kHeader + "<a>" + Times("<stream:stream xmlns:stream='http://etherx.jabber.org/streams'>", 30) + "<", "b>",
            Verdict::TooDeep },
        { "a stream header without its namespace is an element", kHeader + Times("<stream:stream>", 31) + "<", "b>",
            Verdict::TooDeep },
        { "the last namespace declaration counts",
            kHeader + Times("<stream:stream xmlns:stream='http://etherx.jabber.org/streams' xmlns:stream='x'>", 31)
                + "<",
            "b>", Verdict::TooDeep },
        { "a stanza of exactly 65536 bytes",
            kHeader + "<message><body>" + std::string(65536 - 15 - 17, 'x') + "</body></message><m/>", "",
            Verdict::Fine },
        { "one byte more", kHeader + "<message><body>" + std::string(65536 - 15 - 17 + 1, 'x') + "</body></message",
            ">", Verdict::TooLarge },
        { "a body that never ends", kHeader + "<message><body>" + std::string(65536 - 15, 'x'),
            std::string(100000, 'x'), Verdict::TooLarge },
        { "a start tag that never ends", kHeader + "<message to='" + std::string(65536 - 13, 'x'),
            std::string(10000, 'x'), Verdict::TooLarge },
        { "a declaration that never ends", kHeader + "<?xml version='" + std::string(65536 - 15, 'x'), "x",
            Verdict::TooLarge },
        // gloox keeps text between stanzas with the next stanza's character data.
        { "text before a stanza counts with it", kHeader + std::string(65536 - 4, ' ') + "<m/><m/>", "",
            Verdict::Fine },
        { "one byte more of text", kHeader + "<m/>" + std::string(65536 - 3, ' ') + "<m/", ">", Verdict::TooLarge },
        { "text between stanzas that never ends", kHeader + "<m/>" + std::string(65536, 'x'), "x", Verdict::TooLarge },
        { "a comment counts with the next stanza", kHeader + "<!--" + std::string(65536 - 10, ' ') + "--><m/", ">",
            Verdict::TooLarge },
        { "'<' in a value", kHeader + "<a x='", "<'/>", Verdict::Unreadable },
        { "a quote in a name", kHeader + "<a", "'b/>", Verdict::Unreadable },
        { "a value without quotes", kHeader + "<a x=", "1/>", Verdict::Unreadable },
        { "an attribute right behind a value", kHeader + "<a x='1'", "y='2'/>", Verdict::Unreadable },
        { "a document type", kHeader + "<!", "DOCTYPE x>", Verdict::Unreadable },
        { "character data between stanzas", kHeader + "<![CDATA", "[x]]>", Verdict::Unreadable },
        { "an instruction in a stanza", kHeader + "<a><", "?xml ?></a>", Verdict::Unreadable },
        { "an instruction other than the declaration", kHeader + "<?pi ?", ">", Verdict::Unreadable },
        { "an end tag between stanzas", kHeader + "</a", ">", Verdict::Unreadable },
        { "references of every kind up to ten bytes, in text, values and between stanzas; '&' in character data "
          "and comments",
            kHeader
                + "<m a='&lt;&#x10FFFD;' b=\"&#1114109;&quot;\">&amp;&apos;&gt;&#9;&#xaF;&abcdefgh;"
                  "<![CDATA[& &; &#]]><!-- & &# --></m>\n&amp; <m/>",
            "", Verdict::Fine },
        // gloox would keep all that follows, this stanza's end and every later one, waiting for a ';'.
        { "a bare '&' in a body", kHeader + kStanza + "<body>&",
            "</body></message>" + kStanza + "<body>hi</body></message>", Verdict::Unreadable },
        { "an '&' between stanzas", kHeader + "<m/>&", " <m/>", Verdict::Unreadable },
        { "an '&' in a value", kHeader + "<a x='&", "'/>", Verdict::Unreadable },
        { "an '&' in the declaration", kHeader + "<?xml version='&", "1.0'?>", Verdict::Unreadable },
        { "a reference without a name", kHeader + "<m>&", ";</m>", Verdict::Unreadable },
        { "a reference without digits", kHeader + "<m>&#", ";</m>", Verdict::Unreadable },
        { "a hex reference without digits", kHeader + "<m>&#x", ";</m>", Verdict::Unreadable },
        { "a letter in a decimal reference", kHeader + "<m>&#1", "a;</m>", Verdict::Unreadable },
        { "a number one byte too long", kHeader + "<m>&#x0010FF", "FD;</m>", Verdict::Unreadable },
        { "a name one byte too long", kHeader + "<m>&abcdefgh", "i;</m>", Verdict::Unreadable },
    };
    // The reference cases above turn on a limit of ten bytes from '&' to ';'. "&#x10FFFD;" is
    // exactly ten and passes; in "&#x0010FFFD;" the tenth byte is an 'F' where only ';' would
    // still fit, so the stop comes there.
    return cases;
}

TEST(ChatStanzaGuard, StopsAtTheFirstByteOutOfBoundsHoweverTheStreamIsSplit)
{
    for (Case const& c : Cases()) {
        SCOPED_TRACE(c.what);
        std::string const stream = c.admitted + c.rest;
        Outcome const expected { c.admitted.size(), c.verdict };
        // No pieces means one Feed with the whole stream, the plain result that the split runs
        // must match.
        EXPECT_EQ(FeedInPieces(stream, {}), expected);
        // One byte at a time, and in records of a few sizes.
        EXPECT_EQ(FeedInPieces(stream, std::vector<size_t>(stream.size(), 1)), expected);
        // The division rounds down, so one more entry covers the tail: 10 bytes in records of 7
        // need 10 / 7 + 1 = 2 entries, the second cut to 3.
        for (size_t record : { 2, 7, 4096, 16384 })
            EXPECT_EQ(FeedInPieces(stream, std::vector<size_t>(stream.size() / record + 1, record)), expected);
        // Every cut into two, for the short ones.
        if (stream.size() < 2000) {
            // Cuts run from 1 to size - 1, so neither part is empty. The ASSERT leaves the test at
            // the first bad cut, which keeps one fault from printing a failure for each position.
            for (size_t cut = 1; cut < stream.size(); ++cut)
                ASSERT_EQ(FeedInPieces(stream, { cut }), expected) << "cut at " << cut;
        }
    }
}

TEST(ChatStanzaGuard, HoldsTheStanzaUnderWayAndTheTextBeforeIt)
{
    StanzaGuard guard;
    ASSERT_EQ(guard.Feed(kHeader), kHeader.size());
    // The header opens the stream but belongs to no stanza, so it leaves nothing held.
    EXPECT_EQ(guard.Held(), 0U);
    // The steps build on each other and their order matters. Two spaces give 2, "<m>a" adds 4 for
    // 6, and the end tag drops the count to 0. A finished comment is not released by itself: its 8
    // bytes stay, and "x<m>" brings them to 12 until that stanza ends.
    for (auto [bytes, held] : std::vector<std::pair<std::string, size_t>> {
             { "  ", 2 }, { "<m>a", 6 }, { "b</m>", 0 }, { "<!-- -->", 8 }, { "x<m>", 12 }, { "</m>", 0 } }) {
        ASSERT_EQ(guard.Feed(bytes), bytes.size());
        EXPECT_EQ(guard.Held(), held) << "after " << bytes;
    }
}

TEST(ChatStanzaGuard, ResetStartsANewConnection)
{
    StanzaGuard guard;
    // Forty levels are well past the limit: 31 of them pass, and the guard stops inside the 32nd
    // tag.
    std::string const deep = kHeader + Times("<a>", 40);
    EXPECT_LT(guard.Feed(deep), deep.size());
    EXPECT_EQ(guard.GetVerdict(), Verdict::TooDeep);
    guard.Reset();
    EXPECT_EQ(guard.GetVerdict(), Verdict::Fine);
    // The header has to be accepted as a stream's beginning again, and the 4 bytes of "<m/>" must
    // pass, which they could not if the old depth or the stop had survived.
    EXPECT_EQ(guard.Feed(kHeader + "<m/>"), kHeader.size() + 4);
    // The empty element closed itself, so what remains is the stream's own level.
    EXPECT_EQ(guard.Depth(), 1);
}

} // namespace
