/*
 * Tests the two halves of the message framing: AppServerSendBuffer turns XML and optional raw
 * bytes into wire bytes, and AppServerReceiveBuffer finds where a message ends and hands out its
 * parts. Feed plays the transport, Take removes a finished message, and Prepare must follow before
 * the next one is read. Prepare keeps bytes that already belong to the next message. Compressed
 * frames depend on the ones before them, so sender and receiver must process them in the same
 * order, and a new connection starts from an empty state. Further cases cover header formatting,
 * the masking of secrets in log texts, and the refusal of bad input.
 */
#include "wirelink/appserver/appservercommdata.h"
#include "wirelink/appserver/appserverlogmask.h"
#include "wirelink/appserver/appserverreceivebuffer.h"
#include "wirelink/appserver/appserversendbuffer.h"

#include "groundwork/compress/lzss.h"
#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The four conversions are filled in order with character set, content length, connection mode and
// SOAP action.
char const kTemplate[] = "POST /dummy.xml HTTP/1.1\r\nContent-Type: text/xml; charset=%s\r\nContent-Length: "
                         "%lu\r\nConnection: %s\r\nSOAPAction: \"%s\"\r\nAccept: */*\r\n\r\n";

using Result = AppServerReceiveBuffer::Completeness;

// Appends bytes the way a transport does, growing the buffer when it is
// full, then runs the completeness test once.
Result Feed(AppServerReceiveBuffer& buffer, std::string const& bytes)
{
    // The completeness test runs once after all bytes are in, so input that holds two messages
    // still reports just the first.
    size_t done = 0;
    while (done < bytes.size()) {
        if (buffer.IsFull() && !buffer.Grow())
            return Result::kError;
        // Not zero here, because a full buffer was grown above; each round therefore makes
        // progress. If growing fails, the bytes appended so far stay in the buffer.
        uint32_t const room = buffer.Size() - buffer.Position();
        uint32_t const take = std::min<uint32_t>(room, static_cast<uint32_t>(bytes.size() - done));
        std::memcpy(buffer.Data() + buffer.Position(), bytes.data() + done, take);
        buffer.Position() += take;
        done += take;
    }
    return buffer.EntirePacketReceived();
}

// Owns copies of the message parts, so they can be compared after the message and the buffer have
// moved on.
struct Received {
    std::string xml;
    std::string raw;
    std::string service;
};

// Call it only after kComplete, since GetReceiveData refuses an unfinished message. The XML or the
// raw part may be absent and then stays an empty string. The service name comes from the buffer,
// not from the message.
Received Take(AppServerReceiveBuffer& buffer)
{
    AppServerCommData message;
    EXPECT_TRUE(buffer.GetReceiveData(message));
    Received out;
    if (message.GetXML())
        out.xml.assign(message.GetXML(), message.GetXMLSize());
    uint8_t const* raw = nullptr;
    uint32_t size = 0;
    message.GetRaw(raw, size);
    if (raw)
        out.raw.assign(reinterpret_cast<char const*>(raw), size);
    out.service = buffer.GetService();
    return out;
}

std::string Sent(AppServerSendBuffer& buffer)
{
    // Built with an explicit length, because raw data and compressed frames may contain zero
    // bytes.
    return std::string(reinterpret_cast<char const*>(buffer.Data()), buffer.BytesToSend());
}

class ReceiveBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first text marks the start of an HTTP header and the second its end. These are the
        // client's settings; tests that read requests use "POST" instead.
        m_buffer.SetIdentifiers("HTTP", "\r\n\r\n");
        ASSERT_TRUE(m_buffer.Prepare());
    }
    AppServerReceiveBuffer m_buffer;
};

TEST(SendBufferTest, WritesTheRequestHeaderByteForByte)
{
    AppServerSendBuffer buffer;
    buffer.SetTemplate(kTemplate);
    ASSERT_TRUE(buffer.Prepare(true));
    AppServerCommData message;
    message.SetXML("<a.B>x</a.B>", false);
    message.SetSOAPAction("a.B", false);
    // The three flags ask for an HTTP header, keep-alive and compression. The expected length of
    // 12 counts only the XML: 5 for the opening tag, 1 for the text and 6 for the closing tag.
    ASSERT_TRUE(buffer.SetSendData(message, true, true, false));
    EXPECT_EQ(Sent(buffer),
        "POST /dummy.xml HTTP/1.1\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: 12\r\nConnection: "
        "keep-alive\r\nSOAPAction: \"a.B\"\r\nAccept: */*\r\n\r\n<a.B>x</a.B>");

    // No HTTP asked for, no SOAP action and no raw bytes: the XML alone.
    AppServerCommData plain;
    plain.SetXML("<r/>", false);
    ASSERT_TRUE(buffer.Prepare(true));
    ASSERT_TRUE(buffer.SetSendData(plain, false, false, false));
    EXPECT_EQ(Sent(buffer), "<r/>");

    // Framing again without another Prepare replaces the earlier content. Without keep-alive the
    // header says "close".
    ASSERT_TRUE(buffer.SetSendData(plain, true, false, false));
    EXPECT_NE(Sent(buffer).find("Connection: close\r\n"), std::string::npos);
}

TEST(SendBufferTest, ARequestNamesItsServerRightAfterTheRequestLine)
{
    struct Case {
        char const* headerTemplate;
        char const* host;
        char const* header;
    } const cases[] = {
        { kTemplate, "games.example:8080",
            "POST /dummy.xml HTTP/1.1\r\nHost: games.example:8080\r\nContent-Type: text/xml; charset=utf-8\r\n"
            "Content-Length: 4\r\nConnection: close\r\nSOAPAction: \"\"\r\nAccept: */*\r\n\r\n" },
        { kTemplate, "", // no server known: the header as before
            "POST /dummy.xml HTTP/1.1\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: 4\r\n"
            "Connection: close\r\nSOAPAction: \"\"\r\nAccept: */*\r\n\r\n" },
        { "POST /x HTTP/1.1\r\nHOST: mine\r\nContent-Length: %lu\r\n\r\n", "games.example:8080",
            "POST /x HTTP/1.1\r\nHOST: mine\r\nContent-Length: utf-8\r\n\r\n" },
        { "HTTP/1.1 200 OK\r\nConnection: %s\r\n\r\n", "games.example:8080",
            "HTTP/1.1 200 OK\r\nConnection: utf-8\r\n\r\n" },
    };
    for (Case const& c : cases) {
        AppServerSendBuffer buffer;
        buffer.SetTemplate(c.headerTemplate);
        buffer.SetHost(c.host);
        ASSERT_TRUE(buffer.Prepare(true));
        AppServerCommData message;
        message.SetXML("<r/>", false);
        ASSERT_TRUE(buffer.SetSendData(message, true, false, false));
        EXPECT_EQ(Sent(buffer), std::string(c.header) + "<r/>") << c.headerTemplate;
    }
}

TEST(SendBufferTest, LogTextsHideTheContentOfEverySecretElement)
{
    // In the `from` cases "<Token>" starts at 3, its content at 10 and its closing tag at 16.
    // Starting at 13 lands inside the secret, so the whole mask is shown; starting at 16 is past
    // it, so nothing is masked. The mask has ten characters whatever the content's length, even
    // for empty content, so it does not reveal that length.
    struct Case {
        char const* text;
        size_t from;
        char const* shown;
    } const cases[] = {
        { "<a><Login>bob</Login><Password>pw</Password></a>", 0,
            "<a><Login>bob</Login><Password>**********</Password></a>" },
        { "<PASSWORD x=\"1\"><![CDATA[p<w]]></PASSWORD><password>q</password>", 0,
            "<PASSWORD x=\"1\">**********</PASSWORD><password>**********</password>" },
        { "<Token>t</Token><authenticationtoken>a</authenticationtoken><SESSIONKEY k='1'>s</SESSIONKEY>", 0,
            "<Token>**********</Token><authenticationtoken>**********</authenticationtoken>"
            "<SESSIONKEY k='1'>**********</SESSIONKEY>" },
        // Names that only contain a secret's name are not secrets.
        { "<Password/><HashPassword>0</HashPassword><PasswordHint>h</PasswordHint><TokenType>b</TokenType>", 0,
            "<Password/><HashPassword>0</HashPassword><PasswordHint>h</PasswordHint><TokenType>b</TokenType>" },
        // A closing tag of another secret does not end one.
        { "<Token>t</Password>u</Token>", 0, "<Token>**********</Token>" },
        { "<a><Password>cut off", 0, "<a><Password>**********" },
        { "<a><Password", 0, "<a><Password" },
        { "", 0, "" },
        // The part behind `from`, masked as part of the whole text: a later
        // receive step of an element that began in an earlier one.
        { "<a><Token>secret</Token><b>1</b></a>", 13, "**********</Token><b>1</b></a>" },
        { "<a><Token>secret</Token><b>1</b></a>", 6, "ken>**********</Token><b>1</b></a>" },
        { "<a><Token>secret</Token><b>1</b></a>", 10, "**********</Token><b>1</b></a>" },
        { "<a><Token>secret</Token><b>1</b></a>", 16, "</Token><b>1</b></a>" },
        { "<a><Token>secret</Token><b>1</b></a>", 99, "" },
        { "<a><Token></Token>", 10, "**********</Token>" },
        { "<a><Token>secret cut off", 12, "**********" },
    };
    // The offset counts in the unmasked text, so masking has to look at what comes before it to
    // know whether it starts inside a secret.
    for (Case const& c : cases)
        EXPECT_EQ(MaskSecretElements(c.text, c.from), c.shown) << c.text << " from " << c.from;
}

TEST(SendBufferTest, FormatsATemplateWithoutPostWithoutTheSOAPAction)
{
    AppServerSendBuffer buffer;
    buffer.SetTemplate("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=%s\r\nContent-Length: %lu\r\n"
                       "Connection: %s\r\nX: %s\r\n\r\n");
    ASSERT_TRUE(buffer.Prepare(true));
    AppServerCommData message;
    message.SetXML("<r/>", false);
    // A template that does not start with POST is an answer, so the action is withheld and the
    // fourth conversion becomes empty. Setting it still brings in the header although the HTTP
    // flag below is false.
    message.SetSOAPAction("secret", false);
    message.SetHTTPCharSet("iso-8859-1", false);
    ASSERT_TRUE(buffer.SetSendData(message, false, false, false));
    EXPECT_EQ(Sent(buffer),
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=iso-8859-1\r\nContent-Length: 4\r\nConnection: close\r\n"
        "X: \r\n\r\n<r/>");
}

TEST(SendBufferTest, FormatsOnlyPlainConversions)
{
    // The template is expanded by hand and not by printf. The width in "%5d" is ignored, "%%"
    // gives one percent sign, "%n" gives nothing, and a conversion without a value left gives an
    // empty text.
    EXPECT_EQ(FormatHTTPHeader("%s|%lu|%5d|%%|%n|%s", { "a", "12", "3" }), "a|12|3|%||");
    // A lone percent sign at the end is dropped.
    EXPECT_EQ(FormatHTTPHeader("tail %", { "a" }), "tail ");
}

TEST(SendBufferTest, RefusesWhatCannotBeFramed)
{
    ox::log::CaptureSink sink;
    AppServerSendBuffer buffer;
    // Prepare succeeds without a template; its absence matters only once a header is needed.
    ASSERT_TRUE(buffer.Prepare(true));
    AppServerCommData empty;
    EXPECT_FALSE(buffer.SetSendData(empty, true, true, false));
    EXPECT_TRUE(sink.Contains("CAppServerComm::SetSendData: No XML data."));

    AppServerCommData message;
    message.SetXML("<r/>", false);
    // Two messages are expected: the header step names the cause, and SetSendData then reports
    // that the header failed.
    EXPECT_FALSE(buffer.SetSendData(message, true, true, false));
    EXPECT_TRUE(sink.Contains("CAppServerComm::SetSendData: No HTTP header template."));
    EXPECT_TRUE(sink.Contains("CAppServerComm::SetSendData: HTTP not OK."));

    buffer.SetTemplate(kTemplate);
    // An empty character set is refused, so no header goes out with "charset=" and nothing behind
    // it.
    message.SetHTTPCharSet("", false);
    EXPECT_FALSE(buffer.SetSendData(message, true, true, false));
    EXPECT_TRUE(sink.Contains("CAppServerComm::SetSendData: No character set."));
}

TEST_F(ReceiveBufferTest, RawDataTravelsBehindTheXMLAndAZero)
{
    AppServerSendBuffer sender;
    sender.SetTemplate(kTemplate);
    ASSERT_TRUE(sender.Prepare(true));
    AppServerCommData message;
    message.SetXML("<svc.Do>1</svc.Do>", false);
    // Includes a zero, a byte above 0x7F and a '<', so code that treats the raw part as text or
    // searches it for tags would fail.
    static uint8_t const raw[] = { 0, 1, 2, 0xFF, '<' };
    message.SetRaw(raw, sizeof(raw), false);
    // HTTP is not asked for here, yet the raw bytes bring in the header: its Content-Length tells
    // the receiver where they end.
    ASSERT_TRUE(sender.SetSendData(message, false, true, false));
    std::string const wire = Sent(sender);
    EXPECT_NE(wire.find("Content-Length: 24\r\n"), std::string::npos); // 18 + 1 + 5

    // A peer whose start text is "POST" reads a request the way the client
    // reads answers.
    AppServerReceiveBuffer receiver;
    receiver.SetIdentifiers("POST", "\r\n\r\n");
    ASSERT_TRUE(receiver.Prepare());
    ASSERT_EQ(Feed(receiver, wire), Result::kComplete);
    Received const got = Take(receiver);
    EXPECT_EQ(got.xml, "<svc.Do>1</svc.Do>");
    EXPECT_EQ(got.raw, std::string(reinterpret_cast<char const*>(raw), sizeof(raw)));
    EXPECT_EQ(got.service, "svc.Do");
}

TEST_F(ReceiveBufferTest, TwoAnswersInOneRead)
{
    // The length of 10 covers the 8 bytes of XML and the line break behind it. That line break
    // belongs to the first message and must not show up in front of the second.
    std::string const first = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n<a>1</a>\r\n";
    std::string const second = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n<b>2</b>";
    ASSERT_EQ(Feed(m_buffer, first + second.substr(0, 20)), Result::kComplete);
    EXPECT_EQ(Take(m_buffer).xml, "<a>1</a>");
    // Drops the message just taken and moves the 20 bytes of the second answer to the front.
    // Clearing the buffer instead would lose them.
    ASSERT_TRUE(m_buffer.Prepare());
    EXPECT_EQ(m_buffer.Position(), 20u);
    ASSERT_EQ(Feed(m_buffer, second.substr(20)), Result::kComplete);
    Received const got = Take(m_buffer);
    EXPECT_EQ(got.xml, "<b>2</b>");
    EXPECT_EQ(got.service, "b");
    EXPECT_EQ(got.raw, "");

    // Both whole in one read: the second is complete before anything more arrives.
    ASSERT_TRUE(m_buffer.Prepare());
    ASSERT_EQ(Feed(m_buffer, "<x>1</x><y>2</y>"), Result::kComplete);
    EXPECT_EQ(Take(m_buffer).xml, "<x>1</x>");
    ASSERT_TRUE(m_buffer.Prepare());
    // No bytes are fed: the test has to find the message that Prepare left in the buffer.
    ASSERT_EQ(m_buffer.EntirePacketReceived(), Result::kComplete);
    EXPECT_EQ(Take(m_buffer).xml, "<y>2</y>");
}

// An answer without a body holds no message: it leaves the buffer, and the
// kept-alive connection's next answer behind it is read as if it came alone.
TEST_F(ReceiveBufferTest, AnAnswerWithoutABodyLeavesNothingBehind)
{
    std::string const empty = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n";
    std::string const next = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: keep-alive\r\n\r\n<b>2</b>";
    // Incomplete and not complete, because there is no message to hand out. The caller simply goes
    // on reading, and the buffer is already empty.
    ASSERT_EQ(Feed(m_buffer, empty), Result::kIncomplete);
    EXPECT_EQ(m_buffer.Position(), 0u);
    ASSERT_EQ(Feed(m_buffer, next), Result::kComplete);
    Received const got = Take(m_buffer);
    EXPECT_EQ(got.xml, "<b>2</b>");
    EXPECT_EQ(got.service, "b");
    ASSERT_TRUE(m_buffer.Prepare());
    EXPECT_EQ(m_buffer.Position(), 0u);

    // Both in one read, and "Content-Length: 00" is no body either.
    std::string const zeros = "HTTP/1.1 200 OK\r\nContent-Length: 00\r\n\r\n";
    // The empty answer is skipped within the same completeness test, so the one behind it is found
    // at once.
    ASSERT_EQ(Feed(m_buffer, zeros + next), Result::kComplete);
    EXPECT_EQ(Take(m_buffer).xml, "<b>2</b>");
}

// The near misses differ from "</Svc.Name>" in one place each: "</Svc.Namx>" in the last letter,
// "</Svc_Name>" in the dot, and "</Svc.Nam>" by being one letter short. A search that compares
// loosely would stop too early.
char const kLongAnswer[] = "<Svc.Name><Item>1</Item></Svc.Namx></Svc_Name><![CDATA[ </Svc.Name> ]]><Item>2</Item>"
                           "</Svc.Nam></Svc.Name>";

TEST_F(ReceiveBufferTest, FindsTheEndOfTheMessage)
{
    // A null `xml` means that only the result is checked. The name cases sit at a boundary: a name
    // of 253 letters needs a closing tag of 256 characters and is refused, while one of 252
    // letters is accepted.
    struct Case {
        char const* name;
        std::string bytes;
        Result expected;
        char const* xml;
    };
    Case const cases[] = {
        { "closes in its own tag", "<?xml version=\"1.0\"?><r.S/>", Result::kComplete, "<?xml version=\"1.0\"?><r.S/>" },
        { "closing tag inside CDATA", "<r><![CDATA[</r>]]></r>", Result::kComplete, "<r><![CDATA[</r>]]></r>" },
        { "CDATA without its end", "<r><![CDATA[</r>", Result::kIncomplete, nullptr },
        // The closing tag starts before a CDATA start that lies inside it:
        // the tag, being met first, ends the message however the bytes come.
        { "CDATA start inside the closing tag", "<<![CDATA[x]]></<![CDATA[x]]>", Result::kComplete,
            "<<![CDATA[x]]></<![CDATA[x]]>" },
        { "comment before the root", "<!-- c --><r>1</r>", Result::kComplete, "<!-- c --><r>1</r>" },
        { "no Content-Length ends at the closing tag", "HTTP/1.1 200 OK\r\n\r\n<r>1</r>trailing", Result::kComplete,
            "<r>1</r>" },
        { "Content-Length not yet reached", "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n<r>1</r>",
            Result::kIncomplete, nullptr },
        { "header without its end", "HTTP/1.1 200 OK\r\n<r>1</r>", Result::kError, nullptr },
        { "answer without a body and a '<' in its header", "HTTP<Content-Length: 0\r\n\r\n", Result::kError, nullptr },
        { "Content-Length of eleven digits", "HTTP/1.1 200 OK\r\nContent-Length: 12345678901\r\n\r\n<r>1</r>",
            Result::kError, nullptr },
        { "Content-Length beyond 32 bits", "HTTP/1.1 200 OK\r\nContent-Length: 4294967295\r\n\r\n<r>1</r>",
            Result::kError, nullptr },
        { "root name too long", "<" + std::string(256, 'n') + ">", Result::kError, nullptr },
        { "root name that never ends", "<" + std::string(300, 'n'), Result::kError, nullptr },
        { "longest root name", "<" + std::string(252, 'n') + "/>", Result::kComplete, nullptr },
        { "closing tag too long", "<" + std::string(253, 'n') + ">", Result::kError, nullptr },
        // Long enough for the block-wise search: near misses that share the
        // closing tag's first and last byte, the tag inside CDATA, and raw
        // data behind the XML that holds the tag's text again.
        { "near misses and CDATA in a long answer", kLongAnswer, Result::kComplete, kLongAnswer },
        { "the closing tag's text in raw data",
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(std::strlen(kLongAnswer) + 1 + 12) + "\r\n\r\n"
                + kLongAnswer + std::string(1, '\0') + "</Svc.Name>!",
            Result::kComplete, kLongAnswer },
    };
    ox::log::CaptureSink sink;
    for (auto const& c : cases) {
        // The split walks through all byte positions, so the cut also falls inside tags, the
        // header end and CDATA marks. A parser that forgot a half-seen mark between two reads
        // would fail at one of them.
        ASSERT_TRUE(m_buffer.Prepare());
        // Every split of the stream gives the same result.
        for (size_t split = 1; split <= c.bytes.size(); ++split) {
            // A new buffer for each split keeps the leftovers of one run, such as "trailing", out
            // of the next.
            AppServerReceiveBuffer buffer;
            buffer.SetIdentifiers("HTTP", "\r\n\r\n");
            ASSERT_TRUE(buffer.Prepare());
            Result result = Feed(buffer, c.bytes.substr(0, split));
            // The rest is fed only while the message is still incomplete. Some cases finish or
            // fail before the last byte, and feeding more would then test a second message.
            if (result == Result::kIncomplete && split < c.bytes.size())
                result = Feed(buffer, c.bytes.substr(split));
            // Stops the test on a wrong result, because Take below relies on a complete message.
            ASSERT_EQ(result, c.expected) << c.name << " split at " << split;
            if (c.xml) {
                EXPECT_EQ(Take(buffer).xml, c.xml) << c.name;
            }
        }
    }
}

// Builds one compressed frame: 4 bytes of frame length with the top bit set, 4 bytes of plain
// length, then the compressed data. The compressor keeps its state between calls, so frames must
// be delivered in the order they were made.
std::string Frame(LZSS& compressor, std::string const& plain)
{
    // Deliberately generous, since short or varied text can grow when compressed.
    std::vector<uint8_t> out(plain.size() * 4 + 16);
    // Goes in as the plain size and comes back as the compressed size.
    uint32_t length = static_cast<uint32_t>(plain.size());
    EXPECT_TRUE(compressor.CompressBuf(reinterpret_cast<uint8_t const*>(plain.data()), length, out.data() + 8,
        static_cast<uint32_t>(out.size() - 8), false));
    // The frame length includes its own 8-byte header. With 12 compressed bytes it is 20, sent
    // high byte first as 80 00 00 14.
    uint32_t const frame = length + 8;
    uint32_t const size = static_cast<uint32_t>(plain.size());
    std::string bytes { char((frame >> 24) | 0x80), char(frame >> 16), char(frame >> 8), char(frame), char(size >> 24),
        char(size >> 16), char(size >> 8), char(size) };
    return bytes + std::string(reinterpret_cast<char const*>(out.data() + 8), length);
}

TEST_F(ReceiveBufferTest, CompressedAnswersDecodeInOrderOnOneState)
{
    // One compressor for both frames, as on a real connection: the second may refer to text of the
    // first.
    LZSS compressor;
    std::string const one = "HTTP/1.1 200 OK\r\nContent-Length: 23\r\n\r\n<s.A>aaaaaaaaaaaa</s.A>";
    std::string const two = "HTTP/1.1 200 OK\r\nContent-Length: 23\r\n\r\n<s.A>aaaaaaaaaaab</s.A>";
    std::string frames = Frame(compressor, one);
    frames += Frame(compressor, two);
    // The second frame refers back into the first's window.
    for (size_t split = 1; split < frames.size(); split += 7) {
        AppServerReceiveBuffer buffer;
        buffer.SetIdentifiers("HTTP", "\r\n\r\n");
        ASSERT_TRUE(buffer.Prepare());
        // The result is ignored on purpose: depending on the split, the first answer may or may
        // not be complete already.
        Feed(buffer, frames.substr(0, split));
        ASSERT_EQ(Feed(buffer, frames.substr(split)), Result::kComplete) << split;
        EXPECT_TRUE(buffer.IsReceiveDataCompressed());
        EXPECT_EQ(Take(buffer).xml, "<s.A>aaaaaaaaaaaa</s.A>");
        ASSERT_TRUE(buffer.Prepare());
        // The second frame was already received, so it has to decode from what the buffer holds,
        // on the state the first one left.
        ASSERT_EQ(buffer.EntirePacketReceived(), Result::kComplete) << split;
        EXPECT_EQ(Take(buffer).xml, "<s.A>aaaaaaaaaaab</s.A>");
    }

    // On a fresh state the second frame alone does not decode.
    LZSS sender;
    // Called only to advance the compressor's state; the frame itself is thrown away, as if the
    // receiver had missed it.
    Frame(sender, one);
    std::string const alone = Frame(sender, two);
    ox::log::CaptureSink sink;
    // Either an error or an incomplete result will do. What matters is that no wrong message is
    // handed out.
    EXPECT_NE(Feed(m_buffer, alone), Result::kComplete);
}

TEST_F(ReceiveBufferTest, RefusesBadFramesBeforeSizingAnything)
{
    // Same header layout as Frame, but both lengths are free to contradict the body. The body is
    // filler and not the output of a compressor.
    auto frame = [](uint32_t length, uint32_t plain, size_t bodyBytes) {
        std::string bytes { char((length >> 24) | 0x80), char(length >> 16), char(length >> 8), char(length),
            char(plain >> 24), char(plain >> 16), char(plain >> 8), char(plain) };
        return bytes + std::string(bodyBytes, '\x55');
    };
    struct Case {
        char const* name;
        std::string bytes;
        char const* message;
    };
    // A length of 8 is the header alone, and 512001 is one past the longest accepted frame. A
    // length of 20 leaves 12 bytes of data, which may expand to at most 8 times that: 97 is
    // refused by its header, while 96 passes that check and fails only after expanding. 0x7FFFFFFF
    // is the largest length the field can carry beside the flag bit.
    Case const cases[] = {
        { "too short", frame(8, 10, 0), "Packet is empty." },
        { "too long", frame(512001, 10, 0), "Packet too long (512001 bytes)." },
        { "longest length field", frame(0x7FFFFFFF, 10, 0), "Packet too long" },
        { "plain length zero", frame(20, 0, 12), "Expanded size is zero." },
        { "plain length out of ratio", frame(20, 97, 12), "Expanded size out of range (97 bytes from 12)." },
        { "plain length of 4 GB", frame(20, 0xFFFFFFFF, 12), "Expanded size out of range" },
        { "plain length not matching", frame(20, 96, 12), "expanded to an unexpected size" },
    };
    for (auto const& c : cases) {
        ox::log::CaptureSink sink;
        AppServerReceiveBuffer buffer;
        // No identifiers are set, because these frames are refused before any HTTP text is looked
        // for.
        ASSERT_TRUE(buffer.Prepare());
        EXPECT_EQ(Feed(buffer, c.bytes), Result::kError) << c.name;
        EXPECT_TRUE(sink.Contains(c.message)) << c.name;
    }
}

TEST(SendBufferTest, CompressesOnOneStateAndAfreshForANewConnection)
{
    AppServerSendBuffer sender;
    sender.SetTemplate(kTemplate);
    ASSERT_TRUE(sender.Prepare(true));
    AppServerCommData message;
    message.SetXML("<s.Q>qqqqqqqqqqqqqqqqqqqqqqqqqqqqqq</s.Q>", false);

    AppServerReceiveBuffer receiver;
    receiver.SetIdentifiers("POST", "\r\n\r\n");
    ASSERT_TRUE(receiver.Prepare());
    // The receiver stays the same throughout, so its expander must keep in step with the sender's
    // compressor over three messages.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(sender.Prepare(true));
        ASSERT_TRUE(sender.SetSendData(message, true, true, true));
        // The top bit of the first byte marks a compressed frame. Plain text starts with an ASCII
        // character and stays below 0x80.
        EXPECT_GE(uint8_t(sender.Data()[0]), 0x80);
        ASSERT_EQ(Feed(receiver, Sent(sender)), Result::kComplete);
        EXPECT_EQ(Take(receiver).xml, "<s.Q>qqqqqqqqqqqqqqqqqqqqqqqqqqqqqq</s.Q>");
        ASSERT_TRUE(receiver.Prepare());
    }

    // A fourth message compressed on the running state, then the connection
    // is lost: re-framed, it decodes on an empty expander.
    ASSERT_TRUE(sender.Prepare(true));
    ASSERT_TRUE(sender.SetSendData(message, true, true, true));
    std::string const running = Sent(sender);
    // Frames the same message again from an empty compressor state. Without this, the bytes would
    // refer to earlier messages that the new connection's receiver has not seen.
    ASSERT_TRUE(sender.ReCompress());
    std::string const fresh = Sent(sender);
    // Shows that the running state really influenced the frame; equal bytes would make the rest of
    // the test meaningless.
    EXPECT_NE(running, fresh);
    AppServerReceiveBuffer newConnection;
    newConnection.SetIdentifiers("POST", "\r\n\r\n");
    ASSERT_TRUE(newConnection.Prepare());
    ASSERT_EQ(Feed(newConnection, fresh), Result::kComplete);
    EXPECT_EQ(Take(newConnection).xml, "<s.Q>qqqqqqqqqqqqqqqqqqqqqqqqqqqqqq</s.Q>");

    // A plain message is left as it is.
    ASSERT_TRUE(sender.Prepare(true));
    ASSERT_TRUE(sender.SetSendData(message, true, true, false));
    std::string const plain = Sent(sender);
    // Succeeds without changing anything, so a caller can use it after a reconnect whatever kind
    // of message is pending.
    ASSERT_TRUE(sender.ReCompress());
    EXPECT_EQ(Sent(sender), plain);
}

TEST_F(ReceiveBufferTest, KeepAliveAndHTTPDecisions)
{
    struct Case {
        std::string bytes;
        bool http;
        bool keepAlive;
    };
    // The connection counts as kept alive unless the header says "Connection: close" in exactly
    // this letter case. So a missing header, the lower-case spelling and an answer without HTTP
    // all report keep-alive.
    Case const cases[] = {
        { "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<r/>", true, false },
        { "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\n<r/>", true, true },
        { "HTTP/1.1 200 OK\r\n\r\n<r/>", true, true },
        { "HTTP/1.1 200 OK\r\nconnection: close\r\n\r\n<r/>", true, true },
        { "<r/>", false, true },
    };
    for (auto const& c : cases) {
        ASSERT_TRUE(m_buffer.Prepare());
        // Drops whatever the previous case may have left, so each case starts at the front of the
        // buffer.
        m_buffer.Position() = 0;
        ASSERT_EQ(Feed(m_buffer, c.bytes), Result::kComplete) << c.bytes;
        EXPECT_EQ(m_buffer.IsReceiveDataHTTP(), c.http) << c.bytes;
        EXPECT_EQ(m_buffer.IsReceiveDataKeepAlive(), c.keepAlive) << c.bytes;
        // Takes the message out, so that the next Prepare has a finished one to discard.
        Take(m_buffer);
    }
}

TEST_F(ReceiveBufferTest, HandsOutNothingIncompleteAndGrowsToTheLimit)
{
    ox::log::CaptureSink sink;
    AppServerCommData message;
    // Nothing has been received yet; an empty buffer is refused in the same way as a half-received
    // message.
    EXPECT_FALSE(m_buffer.GetReceiveData(message));
    EXPECT_TRUE(sink.Contains("CAppServerComm::GetReceivedData: Receive data not complete."));

    // Three bytes more than the limit and no closing tag. Feed fills the buffer to kMaxSize, then
    // Grow refuses and Feed returns the error with the last three bytes not stored.
    std::string const big = "<r>" + std::string(AppServerReceiveBuffer::kMaxSize, 'x');
    EXPECT_EQ(Feed(m_buffer, big), Result::kError);
    EXPECT_EQ(m_buffer.Position(), AppServerReceiveBuffer::kMaxSize);
    EXPECT_EQ(m_buffer.Size(), AppServerReceiveBuffer::kMaxSize);
    EXPECT_TRUE(sink.Contains("CAppServerComm::ReceiveData: Maximum buffer size reached."));

    // Preparing drops the incomplete message and shrinks the buffer again.
    ASSERT_TRUE(m_buffer.Prepare());
    EXPECT_EQ(m_buffer.Position(), 0u);
    EXPECT_EQ(m_buffer.Size(), AppServerReceiveBuffer::kInitialSize);
}

} // namespace
