/*
 * Drives ExpatParser with a Recorder, which turns the callbacks into lines of text so that whole
 * event sequences can be compared. ParseStart ties a listener to the parser, ParseChunk feeds
 * pieces, and ParseEnd or ParseLastChunk finishes and drops the listener; Parse does it all in one
 * call. Error texts are read from a CaptureSink. The later tests cover what happens between
 * parses: abandoned and failed ones, a listener that is gone, and one parser per thread.
 */
#include "xml/parser/expatlistener.h"
#include "xml/parser/expatparser.h"
#include "xml/tree/xmldocreader.h"
#include "xml/tree/xmlnode.h"
#include "xmltestenv.h"

#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ox::xml;

namespace {

std::string Show(char const* text)
{
    // A std::string must not be built from null, and null does arrive: for a missing encoding,
    // prefix or namespace. The dash keeps it distinct from an empty string.
    return text ? text : "-";
}

// Records every event as one line; character data is joined until the next event.
class Recorder : public ExpatListener {
public:
    void XmlDeclaration(char const* version, char const* encoding) override
    {
        Flush();
        events.push_back("decl " + Show(version) + " " + Show(encoding));
    }
    void StartNSElement(char const* prefix, char const* uri, char const* name, char const** attributes) override
    {
        Flush();
        std::string line = "start " + Show(prefix) + " " + Show(uri) + " " + Show(name);
        // Names and values alternate in one flat array that ends with a null name, hence the step
        // of 2.
        for (char const** pair = attributes; pair && *pair; pair += 2)
            line += std::string(" [") + pair[0] + "=" + pair[1] + "]";
        events.push_back(line);
    }
    void EndNSElement(char const* prefix, char const* uri, char const* name) override
    {
        Flush();
        events.push_back("end " + Show(prefix) + " " + Show(uri) + " " + Show(name));
    }
    // The data has no terminating zero, so length decides. Expat may deliver one run of text in
    // several calls; appending makes the result independent of how it was cut.
    void CharacterData(char const* data, int length) override { text.append(data, static_cast<size_t>(length)); }
    void StartNamespace(char const* prefix, char const* uri) override
    {
        Flush();
        events.push_back("ns " + Show(prefix) + " " + Show(uri));
    }
    void EndNamespace(char const* prefix) override
    {
        Flush();
        events.push_back("endns " + Show(prefix));
    }
    // The other handlers call this first, so text is listed before the event that ended it. Empty
    // text adds no line, which makes repeated calls harmless.
    void Flush()
    {
        if (!text.empty())
            events.push_back("text " + text);
        text.clear();
    }

    std::vector<std::string> events;
    std::string text;
};

class ParserTest : public xmltest::XmlTest {
protected:
    ExpatParser parser;
    Recorder recorder;
};

} // namespace

TEST_F(ParserTest, LeadingBlankLinesBeforeTheDeclarationAreSkipped)
{
    ASSERT_TRUE(parser.Parse("\n\n\t  <?xml version=\"1.0\"?><r/>", &recorder, nullptr));
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "decl 1.0 -", "start - - r", "end - - r" }));

    // The same split over chunks, the first of them all blank.
    Recorder chunked;
    ASSERT_TRUE(parser.ParseStart(&chunked, nullptr));
    // A chunk of nothing but blanks must not end the skipping: the newline that opens the next
    // chunk would otherwise stand before the declaration, which expat rejects.
    EXPECT_TRUE(parser.ParseChunk(" \n\t"));
    EXPECT_TRUE(parser.ParseChunk("\n<?xml version=\"1.0\"?>\n<r>"));
    EXPECT_TRUE(parser.ParseChunk("</r>"));
    EXPECT_TRUE(parser.ParseEnd());
    EXPECT_EQ(chunked.events, (std::vector<std::string> { "decl 1.0 -", "start - - r", "end - - r" }));
}

TEST_F(ParserTest, Iso885915DeliversTheEuroSignAsUtf8)
{
    // These three bytes are where the encodings part or agree: A4 is the euro sign and A6 an S
    // with caron, unlike in ISO-8859-1, while E9 is the same in both. Events 0 and 1 are the
    // declaration and the start tag.
    std::string const document = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><r>\xA4 \xE9 \xA6</r>";
    ASSERT_TRUE(parser.Parse(document.c_str(), &recorder, nullptr));
    recorder.Flush();
    EXPECT_EQ(recorder.events.at(2), "text \xE2\x82\xAC \xC3\xA9 \xC5\xA0");

    // The caller may name the encoding instead of the document.
    Recorder forced;
    ASSERT_TRUE(parser.Parse("<r>\xA4</r>", &forced, "iso-8859-15"));
    forced.Flush();
    EXPECT_EQ(forced.events.at(1), "text \xE2\x82\xAC");
}

TEST_F(ParserTest, OtherUnknownEncodingsFail)
{
    ox::log::CaptureSink sink;
    EXPECT_FALSE(parser.Parse("<?xml version=\"1.0\" encoding=\"windows-1250\"?><r/>", &recorder, nullptr));
    EXPECT_TRUE(sink.Contains("xml.parser: UnknownEncodingHandler: unknown encoding: windows-1250"));
}

TEST_F(ParserTest, NamespacesArriveAsTriples)
{
    ASSERT_TRUE(parser.Parse("<a:b xmlns:a=\"urn:x\" xmlns=\"urn:d\" a:k=\"1\" k=\"2\"><c/></a:b>", &recorder, nullptr));
    // Namespaces open before the element that declares them and close after it in reverse order.
    // Element names come split, attribute names as the raw tuple; k has no prefix and so no
    // namespace, since a default one does not apply to attributes. The literal is broken after
    // \x01 because the a that follows would be read as another hex digit.
    EXPECT_EQ(recorder.events,
        (std::vector<std::string> { "ns a urn:x", "ns - urn:d", "start a urn:x b [urn:x\x01k\x01"
                                                                "a=1] [k=2]",
            "start - urn:d c", "end - urn:d c", "end a urn:x b", "endns -", "endns a" }));
}

TEST(UnpackNSTuple, SplitsAtTheSeparators)
{
    struct Case {
        char const* tuple;
        bool result;
        char const* uri;
        char const* name;
        char const* prefix;
    };
    Case const cases[] = {
        { "plain", false, "", "plain", "" },
        { "urn:x\x01name\x01p", true, "urn:x", "name", "p" },
        { "urn:x\x01name", true, "urn:x", "name", "" },
        { "\x01\x01", true, "", "", "" },
    };
    for (auto const& c : cases) {
        // The old contents show that all three outputs are overwritten, even those the tuple has
        // no part for.
        std::string prefix = "old", uri = "old", name = "old";
        EXPECT_EQ(UnpackNSTuple(c.tuple, prefix, uri, name), c.result) << c.tuple;
        EXPECT_EQ(uri, c.uri);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(prefix, c.prefix);
    }
}

TEST_F(ParserTest, CdataSplitAcrossChunksIsJoinedByTheListener)
{
    ASSERT_TRUE(parser.ParseStart(&recorder, nullptr));
    // The cuts fall inside possible end marks. The bracket ending the second piece is followed by
    // "] x", so both are text; the one ending the third is followed by "]>", so it closes the
    // section. The result is "hello <&> ]] x".
    for (char const* piece : { "<r><![CDATA[he", "llo <&> ]", "] x]", "]></r>" })
        ASSERT_TRUE(parser.ParseChunk(piece)) << piece;
    ASSERT_TRUE(parser.ParseEnd());
    EXPECT_EQ(recorder.events.at(1), "text hello <&> ]] x");

    std::unique_ptr<XmlNode> root(ReadXmlDoc("<r><![CDATA[a]]>b<![CDATA[c]]></r>", nullptr, nullptr));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetValue(), "abc");
}

TEST_F(ParserTest, ChunkErrorShowsTheLineAndACaret)
{
    ox::log::CaptureSink sink;
    ASSERT_TRUE(parser.ParseStart(&recorder, nullptr));
    ASSERT_TRUE(parser.ParseChunk("<r>\n"));
    EXPECT_FALSE(parser.ParseChunk("<a>1</a>\n<b>2</b>\n<c>3</d>\n</r>"));
    ASSERT_EQ(sink.Lines().size(), 1u);
    EXPECT_EQ(sink.Lines()[0], "xml.parser: XML Parse failed: mismatched tag (line 4 col 6):\n<c>3</d>\n      ^");
    // A failed ParseChunk does not end the parse. Without this the next Parse would also log that
    // the previous one was not finished.
    parser.Reset();

    sink.Clear();
    EXPECT_FALSE(parser.Parse("<r>\n<a></b>", &recorder, nullptr));
    EXPECT_TRUE(sink.Contains("(line 2 col 5):\n<a></b>\n     ^"));

    // An error at the very end of the data has no line left to show.
    sink.Clear();
    EXPECT_FALSE(parser.Parse("<r>\n", &recorder, nullptr));
    EXPECT_TRUE(sink.Contains("XML Parse failed: no element found (line 2 col 0)"));
    sink.Clear();
    ASSERT_TRUE(parser.ParseStart(&recorder, nullptr));
    ASSERT_TRUE(parser.ParseChunk("<r>"));
    EXPECT_FALSE(parser.ParseEnd());
    EXPECT_TRUE(sink.Contains("ParseEnd: parse failed: no element found (line 1 col 3)"));
}

TEST_F(ParserTest, AStartDuringAnUnfinishedParseIsReportedAndGoesOn)
{
    ox::log::CaptureSink sink;
    ASSERT_TRUE(parser.ParseStart(&recorder, nullptr));
    ASSERT_TRUE(parser.ParseChunk("<half>"));
    Recorder second;
    // The unfinished parse is logged but does not fail the new one, and no trace of half reaches
    // the second listener.
    EXPECT_TRUE(parser.Parse("<whole/>", &second, nullptr));
    EXPECT_TRUE(sink.Contains("xml.parser: Parse: previous parse not finished"));
    EXPECT_EQ(second.events, (std::vector<std::string> { "start - - whole", "end - - whole" }));

    ASSERT_TRUE(parser.ParseStart(&recorder, nullptr));
    ASSERT_TRUE(parser.ParseChunk("<half>"));
    EXPECT_TRUE(parser.ParseStart(&second, nullptr));
    EXPECT_TRUE(sink.Contains("xml.parser: ParseStart: previous parse not finished"));
}

TEST_F(ParserTest, AFailedEndForgetsTheListener)
{
    ox::log::CaptureSink sink;
    // Checks that the listener was dropped by three signs: a stray chunk reports that there is
    // none, the recorder gains no event, and the next parse starts without the complaint about an
    // unfinished one. The sink is cleared on the way so that older messages cannot count.
    auto forgotten = [&](char const* how) {
        SCOPED_TRACE(how);
        size_t const seen = recorder.events.size();
        parser.ParseChunk("<more>"); // expat refuses it too after the error
        EXPECT_TRUE(sink.Contains("ParseChunk: No listener object"));
        EXPECT_EQ(recorder.events.size(), seen);
        sink.Clear();
        Recorder next;
        EXPECT_TRUE(parser.Parse("<next/>", &next, nullptr));
        EXPECT_FALSE(sink.Contains("previous parse not finished"));
        EXPECT_EQ(next.events.size(), 2u);
        sink.Clear();
    };
    EXPECT_FALSE(parser.Parse("<r><a></b></r>", &recorder, nullptr));
    forgotten("whole document");
    ASSERT_TRUE(parser.ParseStart(&recorder, nullptr));
    // An open root is fine in a chunk but an error in the last one.
    EXPECT_FALSE(parser.ParseLastChunk("<r>", 3));
    forgotten("last chunk");
    ASSERT_TRUE(parser.ParseStart(&recorder, nullptr));
    ASSERT_TRUE(parser.ParseChunk("<r>"));
    EXPECT_FALSE(parser.ParseEnd());
    forgotten("end");
}

TEST_F(ParserTest, FeedingWithoutAListenerDropsTheEvents)
{
    ox::log::CaptureSink sink;
    EXPECT_TRUE(parser.ParseChunk("<r>"));
    EXPECT_TRUE(sink.Contains("ParseChunk: No listener object"));
    EXPECT_FALSE(parser.ParseChunk("x", -1));
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(ParserTest, EachThreadHasItsOwnParser)
{
    ExpatParser* mine = ExpatParser::GetThreadLocalParser();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(ExpatParser::GetThreadLocalParser(), mine);

    // Two threads parse at once, each with its own parser, many times.
    std::string document = "<r>";
    for (int i = 0; i < 200; ++i)
        document += "<item id=\"" + std::to_string(i) + "\">value " + std::to_string(i) + "</item>";
    document += "</r>";
    // Each thread writes to its own index and the results are read after both joins, so no lock is
    // needed.
    ExpatParser* seen[2] = {};
    int good[2] = {};
    // Both parsers stay alive together, so a freed one's address cannot be reused by the other.
    std::latch bothHaveParsers(2);
    auto work = [&](int index) {
        // Must come first: without the thread's data GetThreadLocalParser returns null, as the
        // next test shows.
        ThreadBlockScope scope;
        seen[index] = ExpatParser::GetThreadLocalParser();
        bothHaveParsers.arrive_and_wait();
        for (int round = 0; round < 50; ++round) {
            std::unique_ptr<XmlNode> root(ReadXmlDoc(document.c_str(), nullptr, nullptr));
            if (root && root->GetNode("item") && root->Write().size() > document.size() - 100)
                ++good[index];
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(good[0], 50);
    EXPECT_EQ(good[1], 50);
    EXPECT_NE(seen[0], nullptr);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[0], mine);
}

// Uses no fixture, because it needs a thread that has not been given its data.
TEST(ParserWithoutThreadData, ThreadParserIsNullAndReadingFails)
{
    ox::log::CaptureSink sink;
    EXPECT_EQ(ExpatParser::GetThreadLocalParser(), nullptr);
    EXPECT_EQ(ReadXmlDoc("<r/>", nullptr, nullptr), nullptr);
}

// A reader is called by expat straight from its handlers: once it has given up
// its document (or is gone), the parser must no longer call it, and must serve
// the next listener as usual.
TEST_F(ParserTest, AReaderThatGaveUpIsNoLongerCalled)
{
    ox::log::CaptureSink sink;
    {
        // The reader is destroyed at the end of this block with <a> still open. Expat keeps its
        // place in the document, so the chunk after the block still parses, but its events must go
        // nowhere and not to the dead reader.
        auto reader = std::make_unique<XmlDocReader>();
        ASSERT_TRUE(reader->ReadStart(&parser, nullptr));
        EXPECT_TRUE(reader->ReadChunk("<r><a>"));
    }
    EXPECT_TRUE(parser.ParseChunk("text</a><b/>"));
    EXPECT_TRUE(sink.Contains("ParseChunk: No listener object"));
    ASSERT_TRUE(parser.Parse("<q>t</q>", &recorder, nullptr));
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "start - - q", "text t", "end - - q" }));

    // A reader fed by the parser as any listener builds its tree the same way.
    XmlDocReader reader;
    ASSERT_TRUE(parser.Parse("<r><a>1</a></r>", &reader, nullptr));
    // Returning to a Recorder straight after a reader shows that the reader's handlers do not stay
    // in place for the next listener.
    ASSERT_TRUE(parser.Parse("<q/>", &recorder, nullptr));
    EXPECT_EQ(recorder.events.back(), "end - - q");
}
