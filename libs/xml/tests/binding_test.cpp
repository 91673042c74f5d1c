/*
 * Binds XML to tag objects and checks the values, the text written back and the refusals. Tags
 * register with their parent when constructed; ParseStruct then fills them from text or from an
 * XmlNode tree, and Get, HasValue, Write and WriteDoc show the result. Tags keep their state
 * between parses, so reusing a root calls for Reset first. Refused documents are checked by the
 * false result and by the message a CaptureSink collected, which must exist before the parse.
 */
#include "xml/binding/parsestruct.h"
#include "xml/binding/xmlsequence.h"
#include "xml/binding/xmlset.h"
#include "xml/binding/xmlvaluetag.h"
#include "xml/tree/xmldocreader.h"
#include "xml/tree/xmlnode.h"
#include "xmltestenv.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/money/xmoney.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace ox::xml;

namespace {

class BindingTest : public xmltest::XmlTest {
protected:
    // Reset comes first so that nothing left from an earlier document can stand in for a missing
    // tag.
    static bool Parse(XmlTagBase& root, std::string const& text)
    {
        root.Reset();
        return ParseStruct(root, text.c_str(), nullptr, nullptr);
    }
};

// <r><a/><b/></r> with both children required unless told otherwise.
struct TwoChildren {
    // Members are constructed in the order of their declaration, whatever this list says: root, a,
    // b. So root exists before its children refer to it, and a registers before b, which is the
    // order the sequence demands.
    explicit TwoChildren(int bFlags = 0)
        : b(root, "b", bFlags)
    {
    }
    XmlSequence root { "r", 0 };
    XmlValueTag<std::string> a { root, "a", 0 };
    XmlValueTag<std::string> b;
};

// A bet slip: a sequence with money, numbers, a repeated line and an attribute.
struct Slip {
    XmlSequence root { "Slip", 0 };
    XmlTagAttr<int32_t> id { root, "id", XmlTagAttrBase::ATTR_REQUIRED };
    XmlValueTag<xmoney> stake { root, "Stake", 0 };
    XmlValueTag<double> odds { root, "Odds", XmlTagBase::FLAG_OPTIONAL };
    XmlValueTag<int32_t> line { root, "Line", XmlTagBase::FLAG_REPEATABLE };
    XmlSet extra { root, "Extra", XmlTagBase::FLAG_OPTIONAL };
    XmlValueTag<std::string> note { extra, "Note", 0 };
    XmlValueTag<XmlNode*> raw { extra, "Raw", 0 };
};

} // namespace

TEST_F(BindingTest, SequencesKeepTheirOrder)
{
    struct Case {
        int bFlags;
        char const* document;
        bool parses;
        char const* message;
    };
    // With both children required, b arriving while a is still due is refused on the spot, but a
    // missing b shows up when r ends. The flag goes to b alone, so the same document passes once b
    // is optional. The last text is broken as XML, before any rule about tags.
    Case const cases[] = {
        { 0, "<r><a>1</a><b>2</b></r>", true, nullptr },
        { 0, "<r><b>2</b><a>1</a></r>", false, "xml.struct.tag: HandleElement(): unexpected tag: b" },
        { 0, "<r><a>1</a></r>", false, "xml.struct.tag: EndElement(): missing one or more tags" },
        { XmlTagBase::FLAG_OPTIONAL, "<r><a>1</a></r>", true, nullptr },
        { 0, "<r><a>1</a><b>2</b><c/></r>", false, "HandleElement(): unexpected tag: c" },
        { 0, "<q/>", false, "ox3.xml.StructListener: StartNSElement(): root tag not found (got q instead)" },
        { 0, "<r><a>1</a><b><x/></b></r>", false, "StartNSElement(): child tag->StartElement failed for tag x" },
        { 0, "<r><a>1</a><b>2</b>", false, "XML Parse failed" },
    };
    for (auto const& c : cases) {
        ox::log::CaptureSink sink;
        TwoChildren tags(c.bFlags);
        EXPECT_EQ(Parse(tags.root, c.document), c.parses) << c.document;
        if (c.message) {
            EXPECT_TRUE(sink.Contains(c.message)) << c.document;
        }
        if (c.parses) {
            EXPECT_EQ(tags.a.Get(), "1");
        }
    }
}

TEST_F(BindingTest, RepeatableChildrenAndSetsWithMoneyAndNumbers)
{
    Slip slip;
    // The set Extra takes Raw before Note, against their declaration, and passes over the unknown
    // element with its content: the 9 inside it does not reach the line tag, which ends at 3. The
    // blanks around 12.50 do not hinder the conversion.
    ASSERT_TRUE(Parse(slip.root,
        "<Slip id=\"17\"><Stake> 12.50 </Stake><Line>1</Line><Line>2</Line><Line>3</Line>"
        "<Extra><Unknown><Line>9</Line></Unknown><Raw><p>x</p><q/></Raw><Note>hi &amp; bye</Note></Extra></Slip>"));
    EXPECT_EQ(slip.id.Get(), 17);
    EXPECT_EQ(slip.stake.Get(), xmoney("12.5"));
    EXPECT_FALSE(slip.odds.HasValue());
    EXPECT_EQ(slip.line.Get(), 3); // each repetition overwrites the value tag
    EXPECT_EQ(slip.note.Get(), "hi & bye");
    ASSERT_NE(slip.raw.Get(), nullptr);
    EXPECT_EQ(slip.raw.Get()->GetNode("p")->GetValue(), "x");

    slip.odds.Set(1.75);
    std::string const written = slip.root.WriteDoc();
    // The output follows the declarations, so Note precedes Raw although it was read after it.
    // Only the last Line survives, and money gets ten decimals.
    EXPECT_EQ(written,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Slip id=\"17\">\n <Stake>12.5000000000</Stake>\n"
        " <Odds>1.75</Odds>\n <Line>3</Line>\n <Extra>\n  <Note>hi &amp; bye</Note>\n  <Raw>\n     <p>x</p>\n"
        "     <q/>\n</Raw>\n </Extra>\n</Slip>\n");

    // What was written parses again into the same values.
    Slip again;
    ASSERT_TRUE(Parse(again.root, written)) << written;
    EXPECT_EQ(again.stake.Get(), slip.stake.Get());
    EXPECT_EQ(again.odds.Get(), 1.75);
    EXPECT_EQ(again.note.Get(), "hi & bye");
    EXPECT_TRUE(*again.raw.Get() == *slip.raw.Get());
    again.raw.Set(again.raw.Get()); // keeps the tree it holds
    EXPECT_TRUE(*again.raw.Get() == *slip.raw.Get());
}

TEST_F(BindingTest, BadValuesAndAttributesFail)
{
    struct Case {
        char const* document;
        char const* message;
    };
    // These documents also lack a Line, so the message has to tell which rule struck. A bad id
    // fails at the start tag, 1,5 and 2.5x at the end tag, and the overlong amount while its
    // characters come in.
    Case const cases[] = {
        { "<Slip><Stake>1</Stake></Slip>", "ParseAttrs: missing required attribute 'id'" },
        { "<Slip id=\"x\"><Stake>1</Stake></Slip>", "ParseAttrs: invalid value for attribute 'id': 'x'" },
        { "<Slip id=\"1\"><Stake>1,5</Stake></Slip>", "EndNSElement(): m_currentTag->EndElement failed" },
        { "<Slip id=\"1\"><Stake>1</Stake><Odds>2.5x</Odds></Slip>", "EndNSElement(): m_currentTag->EndElement failed" },
        { "<Slip id=\"1\"><Stake>1111111111111111111111111111111111</Stake></Slip>", "CharacterData(): m_currentTag" },
    };
    for (auto const& c : cases) {
        ox::log::CaptureSink sink;
        Slip slip;
        EXPECT_FALSE(Parse(slip.root, c.document)) << c.document;
        EXPECT_TRUE(sink.Contains(c.message)) << c.document;
    }
}

TEST(XmlTagStaticAsciiParser, DoubleNeedsTheWholeText)
{
    struct Case {
        char const* text;
        bool converts;
        double value;
    };
    Case const cases[] = {
        { "2.5", true, 2.5 },
        { "-1e3", true, -1000 },
        { "+4", true, 4 },
        { "2.5x", false, 0 },
        { "", false, 0 },
        { " 2", false, 0 },
        { "+-2", false, 0 },
    };
    for (auto const& c : cases) {
        double value = 0;
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // template's commas. Since value starts at 0, the row 2.5x also shows that the readable
        // 2.5 does not leak out.
        EXPECT_EQ((XmlTagStaticAsciiParser<double, 60, 1>::ToValue(value, c.text)), c.converts) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    xmoney money;
    EXPECT_TRUE((XmlTagStaticAsciiParser<xmoney, 30, 1>::ToValue(money, "-12.34")));
    EXPECT_EQ(money, xmoney("-12.34"));
    EXPECT_FALSE((XmlTagStaticAsciiParser<xmoney, 30, 1>::ToValue(money, "12 ")));
    EXPECT_EQ(money, xmoney("-12.34"));
}

TEST_F(BindingTest, ParsingFromATreeFollowsTheSameRules)
{
    std::unique_ptr<XmlNode> tree(ReadXmlDoc("<Slip id=\"4\"><Stake>3</Stake><Line>7</Line>"
                                             "<Extra><Zzz/><Note>n</Note></Extra></Slip>",
        nullptr, nullptr));
    ASSERT_TRUE(tree);
    Slip slip;
    slip.root.Reset();
    EXPECT_TRUE(ParseStruct(slip.root, tree.get()));
    EXPECT_EQ(slip.stake.Get(), xmoney(3));
    EXPECT_EQ(slip.line.Get(), 7);
    EXPECT_EQ(slip.note.Get(), "n");
    EXPECT_EQ(slip.id.Get(), 4); // attributes count as in text, so required ones can be met

    ox::log::CaptureSink sink;
    TwoChildren tags;
    tags.root.Reset();
    std::unique_ptr<XmlNode> wrong(ReadXmlDoc("<r><b/></r>", nullptr, nullptr));
    EXPECT_FALSE(ParseStruct(tags.root, wrong.get()));
    EXPECT_TRUE(sink.Contains("ParseTagNodeRecursively: m_currentTag->HandleElement failed"));
    std::unique_ptr<XmlNode> noId(ReadXmlDoc("<Slip><Stake>3</Stake></Slip>", nullptr, nullptr));
    // Clears the id 4 read from the first tree, which could otherwise hide that this one has none.
    slip.root.Reset();
    EXPECT_FALSE(ParseStruct(slip.root, noId.get()));
    EXPECT_TRUE(sink.Contains("ParseAttrs: missing required attribute 'id'"));
    XmlNode other("q", "", false);
    EXPECT_FALSE(ParseStruct(tags.root, &other));
    EXPECT_TRUE(sink.Contains("xml.struct: StartNSElement(): root tag not found (got q instead)"));
}

TEST_F(BindingTest, OptionalContainersWithoutValueWriteNothing)
{
    XmlSequence root("r", 0);
    XmlSequence inner(root, "inner", XmlTagBase::FLAG_OPTIONAL);
    XmlValueTag<int32_t> value(inner, "v", 0);
    XmlSet set(root, "s", 0);
    XmlValueTag<int32_t> unset(set, "u", 0);
    XmlValueTag<std::string> empty(root, "e", 0);
    // The unset optional inner is left out with its child, while the set s is written though u has
    // no value.
    EXPECT_EQ(root.Write(), "<r>\n <s>\n </s>\n <e/>\n</r>\n");
    inner.Set();
    value.Set(5);
    EXPECT_EQ(root.Write(), "<r>\n <inner>\n  <v>5</v>\n </inner>\n <s>\n </s>\n <e/>\n</r>\n");

    // The copy takes over the name and whether there is a value, but not the children; hence the
    // empty element it writes.
    XmlSequence copy(root);
    EXPECT_TRUE(copy.MatchName("r"));
    EXPECT_TRUE(copy.HasValue() == root.HasValue());
    EXPECT_EQ(copy.Write(), "<r/>\n");
}
