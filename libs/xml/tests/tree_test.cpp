#include "casino_test_paths.h"
#include "xml/parser/expatparser.h"
#include "xml/tree/xmldocreader.h"
#include "xml/tree/xmlescape.h"
#include "xml/tree/xmlnode.h"
#include "xmltestenv.h"

#include "groundwork/log/capturesink.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace ox::xml;

namespace {

class TreeTest : public xmltest::XmlTest {
protected:
    static std::unique_ptr<XmlNode> Read(std::string const& text)
    {
        return std::unique_ptr<XmlNode>(ReadXmlDoc(text.data(), static_cast<int>(text.size()), nullptr, nullptr));
    }

    // Writes the tree and reads it back; the result must equal the tree.
    static void ExpectRoundTrip(XmlNode const& tree)
    {
        std::string const text = tree.WriteDoc();
        auto back = Read(text);
        ASSERT_TRUE(back) << text;
        EXPECT_TRUE(*back == tree) << text;
    }

    static std::string Escaped(std::string const& text, EscapeType type)
    {
        std::ostringstream stream;
        XmlEscape(stream, text, type);
        return stream.str();
    }
};

} // namespace

TEST_F(TreeTest, OnlyLeavesKeepTheirText)
{
    auto mixed = Read("<a> x <b>y</b> z </a>");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->GetValue(), "");
    ASSERT_EQ(std::distance(mixed->BeginNode(), mixed->EndNode()), 1);
    EXPECT_EQ(mixed->BeginNode()->GetValue(), "y");
    EXPECT_EQ(mixed->BeginNode()->GetParent(), mixed.get());

    auto leaf = Read("<a> x </a>");
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->GetValue(), " x ");
}

TEST_F(TreeTest, ReaderKeepsNamespacesAndAttributes)
{
    auto root = Read("<p:r xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:k=\"1\" z=\"2\" a=\"3\"><c/></p:r>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetNSName(), "p:r");
    EXPECT_EQ(root->GetURI(), "urn:p");
    ASSERT_NE(root->FindAttr("k", "urn:p"), root->EndAttr());
    EXPECT_EQ(root->FindAttr("k", "urn:p")->GetNSName(), "p:k");
    EXPECT_EQ(root->FindNSPrefix("")->GetURI(), "urn:d");
    EXPECT_EQ(root->FindNSURI("urn:p")->GetPrefix(), "p");
    EXPECT_EQ(root->GetNode("c")->GetURI(), "urn:d");
    EXPECT_EQ(root->Write(),
        "<p:r xmlns=\"urn:d\" xmlns:p=\"urn:p\" a=\"3\" p:k=\"1\" z=\"2\">\n <c/>\n</p:r>");
    ExpectRoundTrip(*root);
}

// Attributes keep one order (name, then URI) however they were made, so read
// and hand-built elements compare equal.
TEST_F(TreeTest, AttributesOfOneNameInTwoNamespacesStayApart)
{
    auto read = Read("<r xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" q:a=\"3\" a=\"1\" p:a=\"2\" b=\"4\"/>");
    ASSERT_TRUE(read);
    XmlNode built("r", "", false);
    built.SetNS(XmlNS("q", "urn:q"));
    built.SetNS(XmlNS("p", "urn:p"));
    built.SetAttr(XmlAttr("b", "4"));
    built.SetAttr(XmlAttr("a", "q", "urn:q", "3"));
    built.SetAttr(XmlAttr("a", "p", "urn:p", "2"));
    built.SetAttr(XmlAttr("a", "x"));
    built.SetAttr(XmlAttr("a", "1"));
    EXPECT_TRUE(*read == built);
    EXPECT_EQ(read->Write(), "<r xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" a=\"1\" p:a=\"2\" q:a=\"3\" b=\"4\"/>");

    built.DeleteAttr(built.FindAttr("a", "urn:p"));
    EXPECT_EQ(built.FindAttr("a", "urn:p"), built.EndAttr());
    EXPECT_EQ(built.FindAttr("a", "urn:q")->GetValue(), "3");
    EXPECT_EQ(built.FindAttr("a", "")->GetValue(), "1");
    EXPECT_FALSE(*read == built);
}

// However many declarations an element makes, in whatever order, they are
// listed by prefix, one each, and found as a map of them would find them; the
// calls that set them one by one still work on such an element.
TEST_F(TreeTest, ManyDeclarationsOnOneElementKeepPrefixOrderAndLookups)
{
    constexpr int kCount = 40000;
    for (bool const reversed : { false, true }) {
        SCOPED_TRACE(reversed ? "prefixes counting down" : "prefixes counting up");
        // "ns<2k>" and "ns<2k+1>" declare the same URI "urn:<k>".
        std::map<std::string, std::string> expected { { "", "urn:d" } };
        std::string text = "<ns123:r xmlns=\"urn:d\"";
        for (int index = 0; index < kCount; ++index) {
            int const n = reversed ? kCount - 1 - index : index;
            std::string const prefix = "ns" + std::to_string(n);
            std::string const uri = "urn:" + std::to_string(n / 2);
            expected.emplace(prefix, uri);
            text += " xmlns:" + prefix + "=\"" + uri + "\"";
        }
        text += "><c/></ns123:r>";
        auto root = Read(text);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->GetURI(), "urn:61");
        ASSERT_TRUE(root->GetNode("c"));
        EXPECT_FALSE(root->GetNode("c")->HasNamespaces());
        EXPECT_EQ(root->GetNode("c")->GetURI(), "urn:d");

        using Declarations = std::vector<std::pair<std::string, std::string>>;
        Declarations listed;
        for (auto ns = root->BeginNS(); ns != root->EndNS(); ++ns)
            listed.emplace_back(ns->GetPrefix(), ns->GetURI());
        EXPECT_TRUE(listed == Declarations(expected.begin(), expected.end()));
        for (auto const& [prefix, uri] : expected) {
            auto const found = root->FindNSPrefix(prefix);
            ASSERT_NE(found, root->EndNS()) << prefix;
            EXPECT_EQ(found->GetURI(), uri) << prefix;
        }
        EXPECT_EQ(root->FindNSPrefix("ns40000"), root->EndNS());
        EXPECT_EQ(root->FindNSPrefix("ns"), root->EndNS());
        // Of the two prefixes of a URI, the one first in prefix order is found,
        // whichever the document gave first.
        for (int const k : { 0, 4, 5, 499, 9999, 19999 }) {
            auto const found = root->FindNSURI("urn:" + std::to_string(k));
            ASSERT_NE(found, root->EndNS()) << k;
            EXPECT_EQ(found->GetPrefix(), "ns" + std::to_string(2 * k));
        }
        EXPECT_EQ(root->FindNSURI("urn:20000"), root->EndNS());

        root->SetNS(XmlNS("ns5", "urn:changed"));
        root->SetNS(XmlNS("ns40000", "urn:new"));
        root->DeleteNS(std::next(root->BeginNS()));
        EXPECT_EQ(root->FindNSPrefix("ns5")->GetURI(), "urn:changed");
        EXPECT_EQ(root->FindNSPrefix("ns40000")->GetURI(), "urn:new");
        EXPECT_EQ(root->FindNSPrefix("ns0"), root->EndNS());
        EXPECT_EQ(std::distance(root->BeginNS(), root->EndNS()), kCount + 1);
        EXPECT_EQ(std::adjacent_find(root->BeginNS(), root->EndNS(),
                      [](XmlNS const& a, XmlNS const& b) { return !(a.GetPrefix() < b.GetPrefix()); }),
            root->EndNS());
        ExpectRoundTrip(*root);
    }
}

// A listener's caller may declare a prefix, or give an attribute, twice for
// one element: the last one given stays, as when they are set one by one,
// whether or not they came in order.
TEST_F(TreeTest, ReaderKeepsTheLastOfRepeatedDeclarationsAndAttributes)
{
    XmlDocReader reader;
    ASSERT_TRUE(reader.ReadStart(nullptr, nullptr));
    ASSERT_TRUE(reader.ReadChunk("<r>"));
    reader.StartNamespace("b", "urn:1");
    reader.StartNamespace("a", "urn:2");
    reader.StartNamespace("b", "urn:3");
    reader.StartNamespace(nullptr, "urn:4");
    char const* unordered[] = { "z", "1", "y", "2", "z", "3", nullptr };
    reader.StartNSElement(nullptr, nullptr, "c", unordered);
    reader.EndNSElement(nullptr, nullptr, "c");
    reader.StartNamespace("a", "urn:5");
    reader.StartNamespace("a", "urn:6");
    char const* ordered[] = { "k", "1", "k", "2", nullptr };
    reader.StartNSElement(nullptr, nullptr, "d", ordered);
    reader.EndNSElement(nullptr, nullptr, "d");
    std::unique_ptr<XmlNode> root(reader.ReadEnd("</r>", 4));
    ASSERT_TRUE(root);

    XmlNode built("c", "", false);
    built.SetNS(XmlNS("b", "urn:1"));
    built.SetNS(XmlNS("a", "urn:2"));
    built.SetNS(XmlNS("b", "urn:3"));
    built.SetNS(XmlNS("", "urn:4"));
    built.SetAttr(XmlAttr("z", "1"));
    built.SetAttr(XmlAttr("y", "2"));
    built.SetAttr(XmlAttr("z", "3"));
    ASSERT_TRUE(root->GetNode("c"));
    EXPECT_TRUE(*root->GetNode("c") == built);
    EXPECT_EQ(root->GetNode("c")->Write(), "<c xmlns=\"urn:4\" xmlns:a=\"urn:2\" xmlns:b=\"urn:3\" y=\"2\" z=\"3\"/>");
    ASSERT_TRUE(root->GetNode("d"));
    EXPECT_EQ(root->GetNode("d")->Write(), "<d xmlns:a=\"urn:6\" k=\"2\"/>");
}

TEST_F(TreeTest, WriteDocIndentsOneSpacePerLevel)
{
    XmlNode root("r", "", false);
    root.AddNode(new XmlNode("a", "1", false));
    root.AddNode(new XmlNode("b", "", false));
    EXPECT_EQ(root.WriteDoc(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n <a>1</a>\n <b/>\n</r>");
    std::ostringstream stream;
    root.WriteDoc(stream);
    EXPECT_EQ(stream.str(), root.WriteDoc());

    XmlNode ordered("e", "", false);
    ordered.SetAttr(XmlAttr("z", "1"));
    ordered.SetAttr(XmlAttr("a", "2"));
    ordered.SetAttr(XmlAttr("z", "3"));
    EXPECT_EQ(ordered.Write(), "<e a=\"2\" z=\"3\"/>");
}

TEST_F(TreeTest, EscapingByType)
{
    struct Case {
        std::string text;
        EscapeType type;
        std::string written;
    };
    Case const cases[] = {
        { "\"'&<>", ESCAPE_ATTRIBUTE, "&quot;&apos;&amp;&lt;&gt;" },
        { "\"'&<>", ESCAPE_TEXT, "\"'&amp;&lt;&gt;" },
        { "a]]>b", ESCAPE_CDATA, "<![CDATA[a]]>]]&gt;<![CDATA[b]]>" },
        { "<&>", ESCAPE_CDATA, "<![CDATA[<&>]]>" },
        { "my name", ESCAPE_NAME, "myname" },
        { "\xC3\xA9t\xC3\xA9", ESCAPE_TEXT, "\xC3\xA9t\xC3\xA9" },
        { "\xE9", ESCAPE_TEXT, "\xC3\xA9" },
        // A broken sequence: the lead byte is taken as ISO-8859-1, the next byte examined afresh.
        { "\xC3(", ESCAPE_TEXT, "\xC3\x83(" },
        // Sequences no XML parser accepts: 5 bytes, a surrogate, an overlong slash, U+FFFE.
        { "\xF8\x88\x80\x80\x80", ESCAPE_TEXT, "\xC3\xB8\xC2\x88\xC2\x80\xC2\x80\xC2\x80" },
        { "\xED\xA0\x80", ESCAPE_TEXT, "\xC3\xAD\xC2\xA0\xC2\x80" },
        { "\xC0\xAF", ESCAPE_TEXT, "\xC3\x80\xC2\xAF" },
        { "\xEF\xBF\xBE", ESCAPE_TEXT, "\xC3\xAF\xC2\xBF\xC2\xBE" },
        { "\xF0\x9F\x82\xA1", ESCAPE_TEXT, "\xF0\x9F\x82\xA1" },
        // Line ends and tabs survive a parser's normalisation; other controls are left out.
        { "a\tb\nc\rd", ESCAPE_ATTRIBUTE, "a&#9;b&#10;c&#13;d" },
        { "a\tb\nc\rd", ESCAPE_TEXT, "a\tb\nc&#13;d" },
        { std::string("a\x01z\0y", 5) + "\x1F", ESCAPE_TEXT, "azy" },
        { "]]\x01>", ESCAPE_CDATA, "<![CDATA[]]]]><![CDATA[>]]>" },
        { "x\ry", ESCAPE_CDATA, "<![CDATA[x]]>&#13;<![CDATA[y]]>" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Escaped(c.text, c.type), c.written) << c.text;
}

// Long texts are searched for special characters many bytes at a time: each
// special character must be found wherever it falls in a block, in values,
// attribute values and names alike, the same by the writer as by XmlEscape.
TEST_F(TreeTest, SpecialCharactersAreFoundAtEveryPosition)
{
    struct Special {
        std::string text;
        std::string asText;
        std::string asAttribute;
    };
    Special const specials[] = {
        { "&", "&amp;", "&amp;" },
        { "<", "&lt;", "&lt;" },
        { ">", "&gt;", "&gt;" },
        { "\"", "\"", "&quot;" },
        { "'", "'", "&apos;" },
        { "\t", "\t", "&#9;" },
        { "\n", "\n", "&#10;" },
        { "\r", "&#13;", "&#13;" },
        { "\x01", "", "" },
        { "\x7F", "\x7F", "\x7F" },
        { "\xC3\xA9", "\xC3\xA9", "\xC3\xA9" },
        { "\xE9", "\xC3\xA9", "\xC3\xA9" },
    };
    ox::log::CaptureSink sink;
    // Short texts are searched a word at a time: every length up to two words.
    std::vector<size_t> widths { 40 };
    for (size_t width = 0; width < 20; ++width)
        widths.push_back(width);
    for (auto const& special : specials) {
        for (size_t const width : widths) {
            for (size_t at = 0; at <= width; ++at) {
                std::string const text = std::string(at, 'a') + special.text + std::string(width - at, 'b');
                std::string const asText = std::string(at, 'a') + special.asText + std::string(width - at, 'b');
                std::string const asAttribute
                    = std::string(at, 'a') + special.asAttribute + std::string(width - at, 'b');
                XmlNode node("n", text, false);
                node.SetAttr(XmlAttr("v", text));
                ASSERT_EQ(node.Write(), "<n v=\"" + asAttribute + "\">" + asText + "</n>")
                    << at << ' ' << width << ' ' << special.text;
                // Without the attribute the tag goes first and the escaper takes over at the special character.
                ASSERT_EQ(XmlNode("n", text, false).Write(), "<n>" + asText + "</n>") << at << ' ' << width;
                EXPECT_EQ(Escaped(text, ESCAPE_TEXT), asText);
                EXPECT_EQ(Escaped(text, ESCAPE_ATTRIBUTE), asAttribute);
            }
        }
    }
    for (size_t at = 0; at <= 20; ++at) {
        std::string const name = std::string(at, 'a') + "%" + std::string(20 - at, 'b');
        std::string const kept = std::string(at, 'a') + std::string(20 - at, 'b');
        std::string expected = "<";
        expected += kept + ">v</" + kept + ">";
        EXPECT_EQ(XmlNode(name, "v", false).Write(), expected);
    }
}

TEST_F(TreeTest, RepairsWarnOncePerBadByte)
{
    ox::log::CaptureSink sink;
    Escaped("\xC3\xA9", ESCAPE_TEXT);
    EXPECT_TRUE(sink.Lines().empty());
    Escaped("ab\xE9", ESCAPE_TEXT);
    ASSERT_EQ(sink.Lines().size(), 1u);
    EXPECT_EQ(sink.Lines()[0], "xml.tree: Utf8Encode: invalid UTF-8 character 0xe9 at pos 2 in 'ab\xE9'");
    sink.Clear();
    Escaped("my name", ESCAPE_NAME);
    EXPECT_EQ(sink.Lines().at(0), "xml.tree: XmlEscape: invalid XML name 'my name', removing char at pos 2");
}

TEST_F(TreeTest, EverythingTheWriterEmitsReadsBack)
{
    XmlNode root("r", "", false);
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    auto* cdata = new XmlNode("c", all + "]]>" + all, true);
    root.AddNode(cdata);
    root.AddNode(new XmlNode("t", all + " \r\n ", false));
    auto* attributes = new XmlNode("a", "", false);
    attributes->SetAttr(XmlAttr("v", all + " \t\r\n "));
    root.AddNode(attributes);

    std::string const text = root.WriteDoc();
    auto back = Read(text);
    ASSERT_TRUE(back) << text;
    // Controls are gone and the high half is read as ISO-8859-1; everything else is kept.
    std::string expected;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            continue;
        if (byte < 0x80) {
            expected += static_cast<char>(byte);
        } else {
            expected += static_cast<char>(0xC0 + (byte >> 6));
            expected += static_cast<char>(0x80 + (byte & 0x3F));
        }
    }
    EXPECT_EQ(back->GetNode("c")->GetValue(), expected + "]]>" + expected);
    EXPECT_EQ(back->GetNode("t")->GetValue(), expected + " \r\n ");
    EXPECT_EQ(back->GetNode("a")->FindAttr("v", "")->GetValue(), expected + " \t\r\n ");
    ExpectRoundTrip(*back);
}

// Found by fuzzing: a name that expat accepts only in an ISO-8859-1 document.
TEST_F(TreeTest, Latin1OnlyNameCharactersAreLeftOutOnWrite)
{
    std::ifstream file(std::string(CASINO_TEST_DATA_DIR) + "/latin1-name-roundtrip.xml", std::ios::binary);
    std::string const document((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto root = Read(document);
    ASSERT_TRUE(root);
    ASSERT_NE(root->FindAttr("xmlns\xC2\xBAp", ""), root->EndAttr());
    ox::log::CaptureSink sink;
    auto back = Read(root->WriteDoc());
    ASSERT_TRUE(back);
    EXPECT_NE(back->FindAttr("xmlnsp", ""), back->EndAttr());
    EXPECT_EQ(back->GetValue(), "\xC2\xA1\xC2\xA1");
    EXPECT_TRUE(sink.Contains("XmlEscape: invalid XML name 'xmlns\xC2\xBAp', removing char at pos 5"));
}

TEST_F(TreeTest, CopiesAreDeepAndEqualityIgnoresCdata)
{
    auto root = Read("<r><a k=\"1\"><b>x</b></a><c/></r>");
    ASSERT_TRUE(root);
    XmlNode copy(*root);
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_TRUE(copy == *root);
    copy.GetNode("a")->GetNode("b")->SetCDATA(true);
    EXPECT_TRUE(copy == *root);
    copy.GetNode("a")->GetNode("b")->SetValue("y");
    EXPECT_TRUE(copy != *root);
    EXPECT_EQ(copy.GetNode("a")->Write(), "<a k=\"1\">\n <b><![CDATA[y]]></b>\n</a>");
    EXPECT_EQ(root->GetNode("a")->GetNode("b")->GetValue(), "x");

    // Assigning a node its own child is safe.
    XmlNode* a = copy.GetNode("a");
    copy = *a;
    EXPECT_EQ(copy.GetName(), "a");
    EXPECT_EQ(copy.GetNode("b")->GetValue(), "y");
    EXPECT_EQ(copy.GetNode("b")->GetParent(), &copy);
}

TEST_F(TreeTest, AttachingAndDetaching)
{
    ox::log::CaptureSink sink;
    XmlNode first("first", "", false);
    XmlNode second("second", "", false);
    auto* child = new XmlNode("child", "", false);
    ASSERT_TRUE(first.AddNode(child));
    XmlNode const before = first;

    EXPECT_FALSE(second.AddNode(child));
    EXPECT_TRUE(sink.Contains("AddNode: added node is already attached to some other one"));
    EXPECT_EQ(second.InsertNode(second.BeginNode(), child), second.EndNode());
    EXPECT_FALSE(child->AddNode(&first)); // a cycle
    EXPECT_TRUE(first == before);
    EXPECT_FALSE(second.HasNodes());
    EXPECT_EQ(child->GetParent(), &first);

    sink.Clear();
    EXPECT_EQ(second.DeleteNode(child), second.EndNode());
    EXPECT_TRUE(sink.Contains("DetachNode: detached node isn't attached to this node"));
    EXPECT_EQ(child->GetParent(), &first);

    auto* inserted = new XmlNode("inserted", "", false);
    auto position = first.InsertNode(first.BeginNode(), inserted);
    EXPECT_EQ(&*position, inserted);
    EXPECT_EQ(&*first.DetachNode(inserted), child);
    EXPECT_EQ(inserted->GetParent(), nullptr);
    ASSERT_TRUE(second.AddNode(inserted));
    ASSERT_TRUE(second.AddNodeCopy(child));
    EXPECT_EQ(first.DeleteNode(child), first.EndNode());
    EXPECT_FALSE(first.HasNodes());
    EXPECT_EQ(second.Write(), "<second>\n <inserted/>\n <child/>\n</second>");
    auto last = second.EndNode();
    --last;
    EXPECT_EQ(last->GetName(), "child");
    auto middle = second.InsertNode(last, new XmlNode("middle", "", false));
    EXPECT_EQ(middle, std::prev(last));
    auto refused = std::make_unique<XmlNode>("refused", "", false);
    EXPECT_EQ(second.InsertNode(first.EndNode(), refused.get()), second.EndNode()); // not a position of second
    EXPECT_EQ(refused->GetParent(), nullptr);
    EXPECT_EQ(second.Write(), "<second>\n <inserted/>\n <middle/>\n <child/>\n</second>");
    second.DeleteAllNodes();
    EXPECT_FALSE(second.HasNodes());
}

// A read document's nodes share one block of memory; each must still come and
// go on its own, in either order, and in trees of other documents or the heap.
TEST_F(TreeTest, ReadNodesOutliveAndLeaveTheirDocument)
{
    auto document = Read("<r><a x=\"1\"><b>text that needs a heap string</b></a><c/><d/></r>");
    ASSERT_TRUE(document);
    XmlNode* a = document->GetNode("a");
    XmlNode* c = document->GetNode("c");
    document->DetachNode(a);
    document->DeleteNode(c);
    auto other = Read("<o/>");
    ASSERT_TRUE(other);
    XmlNode* d = document->GetNode("d");
    document->DetachNode(d);
    ASSERT_TRUE(other->AddNode(d));
    XmlNode heap("heap", "", false);
    ASSERT_TRUE(heap.AddNodeCopy(a));

    document.reset();
    std::unique_ptr<XmlNode> detached(a);
    EXPECT_EQ(detached->Write(), "<a x=\"1\">\n <b>text that needs a heap string</b>\n</a>");
    EXPECT_EQ(other->Write(), "<o>\n <d/>\n</o>");
    other.reset();
    EXPECT_TRUE(*heap.GetNode("a") == *detached);
    detached.reset();
    EXPECT_EQ(heap.GetNode("a")->GetNode("b")->GetValue(), "text that needs a heap string");
}

// A read node keeps its texts in its document's memory: a value set later, a
// copy and the document going must not disturb one another.
TEST_F(TreeTest, ReadTextsSurviveNewValuesCopiesAndTheirDocument)
{
    auto document = Read("<p:r xmlns:p=\"urn:p\"><a>old value long enough for the heap</a><b>2</b></p:r>");
    ASSERT_TRUE(document);
    XmlNode* a = document->GetNode("a");
    a->SetValue(std::string(a->GetValue()) + ", and more");
    XmlNode copy(*document);
    std::unique_ptr<XmlNode> b(document->GetNode("b"));
    document->DetachNode(b.get());
    b->SetValue(std::string("3"));
    document.reset();
    EXPECT_EQ(b->GetName(), "b");
    EXPECT_EQ(b->GetValue(), "3");
    EXPECT_EQ(copy.GetNSName(), "p:r");
    EXPECT_EQ(copy.GetURI(), "urn:p");
    EXPECT_EQ(copy.GetNode("a")->GetValue(), "old value long enough for the heap, and more");
    EXPECT_EQ(copy.GetNode("b")->GetValue(), "2");

    // A value the parser hands over in pieces is joined whole.
    auto pieces = Read("<r><c>a &amp; b<![CDATA[<c>]]>\nd</c><e>one</e></r>");
    ASSERT_TRUE(pieces);
    EXPECT_EQ(pieces->GetNode("c")->GetValue(), "a & b<c>\nd");
    EXPECT_EQ(pieces->GetNode("e")->GetValue(), "one");
}

// A document repeats its names, and the reader keeps one copy of each: names
// that look alike at the places it looks first (same length, first, middle and
// last byte) and more names than it keeps at once must each stay their own.
TEST_F(TreeTest, RepeatedNamesStayTheirOwn)
{
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) {
        std::string name = "n";
        name.append(static_cast<size_t>(i % 37), 'x');
        names.push_back(name + std::to_string(i) + "e");
    }
    for (char c = 'a'; c <= 'z'; ++c)
        names.push_back(std::string("aa") + c + "aaaaaa");
    names.push_back("z");
    names.push_back("zz");
    std::string text = "<r xmlns:p=\"urn:p\" xmlns:q=\"urn:q\">";
    std::vector<std::string> expected;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < names.size(); ++i) {
            std::string const& name = names[(i * (round + 1) * 7) % names.size()];
            std::string const prefix = i % 3 == 0 ? "p:" : (i % 3 == 1 ? "q:" : "");
            text += "<" + prefix + name + ">" + name + "</" + prefix + name + ">";
            expected.push_back(prefix + name);
        }
    }
    text += "</r>";
    auto root = Read(text);
    ASSERT_TRUE(root);
    size_t index = 0;
    for (auto node = root->BeginNode(); node != root->EndNode(); ++node, ++index) {
        ASSERT_LT(index, expected.size());
        EXPECT_EQ(node->GetNSName(), expected[index]);
        EXPECT_EQ(node->GetValue(), node->GetName());
        EXPECT_EQ(node->GetURI(), node->GetPrefix() == "p" ? "urn:p" : node->GetPrefix() == "q" ? "urn:q" : "");
    }
    EXPECT_EQ(index, expected.size());
}

// Texts are joined where the tree keeps them: a text before the first child is
// given up for the child, and a text in many pieces may outgrow its block.
TEST_F(TreeTest, TextsInPiecesAndBeforeChildrenKeepTheirNeighboursIntact)
{
    std::string many;
    std::string manyText;
    for (int i = 0; i < 12000; ++i) {
        many += "ab&amp;\n";
        manyText += "ab&\n";
    }
    auto root = Read("<r><a>1</a> dropped <b> also dropped <c>2</c> after </b><d>" + many + "</d>\n<e>x&lt;y</e></r>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetNode("a")->GetValue(), "1");
    EXPECT_EQ(root->GetNode("b")->GetValue(), "");
    EXPECT_EQ(root->GetNode("b")->GetNode("c")->GetValue(), "2");
    EXPECT_EQ(root->GetNode("b")->GetNode("c")->GetName(), "c");
    EXPECT_EQ(root->GetNode("d")->GetValue(), manyText);
    EXPECT_EQ(root->GetNode("e")->GetValue(), "x<y");
    EXPECT_EQ(root->GetValue(), "");
}

// Text leaves the writer in blocks: pieces longer than a block and pieces
// straddling two must come out whole, the same through a stream as into a string.
TEST_F(TreeTest, LargeDocumentsWriteTheSameToStreamsAndStrings)
{
    std::string const big(200000, 'v');
    std::string text = "<r>";
    for (int i = 0; i < 3000; ++i)
        text += "<item n=\"" + std::to_string(i) + "\">&lt;" + std::to_string(i) + "&amp;</item>";
    text += "<big>" + big + "</big><after a=\"" + big + "\"/></r>";
    auto root = Read(text);
    ASSERT_TRUE(root);
    std::ostringstream stream;
    root->Write(stream, 0);
    std::string kept = "prefix";
    root->AppendTo(kept, 0);
    EXPECT_EQ("prefix" + stream.str(), kept);
    EXPECT_EQ(root->Write(), stream.str());
    auto back = Read(stream.str());
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == *root);
    EXPECT_EQ(back->GetNode("big")->GetValue(), big);
}

TEST_F(TreeTest, ReaderStatesAreChecked)
{
    ox::log::CaptureSink sink;
    XmlDocReader reader;
    EXPECT_FALSE(reader.ReadChunk("<r/>"));
    EXPECT_TRUE(sink.Contains("XmlDocReader::ReadChunk: parse not started yet"));
    EXPECT_EQ(reader.ReadEnd(), nullptr);
    EXPECT_TRUE(sink.Contains("XmlDocReader::ReadEnd: parse not started yet"));

    ASSERT_TRUE(reader.ReadStart(nullptr, nullptr));
    EXPECT_FALSE(reader.ReadStart(nullptr, nullptr));
    EXPECT_TRUE(sink.Contains("XmlDocReader::ReadStart: already reading a document"));
    EXPECT_TRUE(reader.ReadChunk("<r><a>1</a>"));
    EXPECT_TRUE(reader.ReadChunk("<b>2</b></r>"));
    std::unique_ptr<XmlNode> root(reader.ReadEnd());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetNode("b")->GetValue(), "2");

    // The same reader serves the next document; a broken one gives nothing.
    ASSERT_TRUE(reader.ReadStart(nullptr, nullptr));
    EXPECT_TRUE(reader.ReadChunk("<r><a>"));
    EXPECT_EQ(reader.ReadEnd(), nullptr);
    EXPECT_EQ(Read("<r><a></r>"), nullptr);
    EXPECT_EQ(Read(""), nullptr);
}

TEST_F(TreeTest, DeepDocumentsAreSafeAtAnyDepth)
{
    int const depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<d>";
    text += "x";
    for (int i = 0; i < depth; ++i)
        text += "</d>";
    auto root = Read(text);
    ASSERT_TRUE(root);
    XmlNode copy(*root);
    EXPECT_TRUE(copy == *root);
    std::string const written = root->Write();
    EXPECT_EQ(written.find("<d>\n <d>\n  <d>"), 0u);
    // Indentation stops at 100 blanks, so the text grows only linearly with the depth.
    EXPECT_LT(written.size(), text.size() * 40);
    EXPECT_NE(written.find("\n" + std::string(100, ' ') + "<d>"), std::string::npos);
    EXPECT_EQ(written.find(std::string(101, ' ')), std::string::npos);
    root.reset();
}
