/*
 * Builds and reads documents through ParamIO, which addresses elements by paths of names joined
 * with a delimiter, the first name being the root. Reads and writes depend on a position kept in
 * the document: reads move it forward, NextNode steps to the next element of the same name, and
 * Restart goes back to the beginning. A test that wants an earlier element again therefore has to
 * call Restart. The result of a read tells whether the path was found, not whether its text
 * converted.
 */
#include "xml/paramio/paramio.h"
#include "xmltestenv.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/money/xmoney.h"

#include <gtest/gtest.h>
#include <locale>
#include <sstream>
#include <string>

using ox::xml::XmlNode;

namespace {

class ParamIOTest : public xmltest::XmlTest {
};

} // namespace

TEST_F(ParamIOTest, WritingBuildsTheRequestDocument)
{
    ParamIO request;
    EXPECT_TRUE(request.write("DEDEVOUser.Create:ProductID", 7));
    EXPECT_TRUE(request.write("DEDEVOUser.Create:DBConnection", std::string("main")));
    std::string text;
    request.writeString(text);
    EXPECT_EQ(text,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DEDEVOUser.Create>\n <ProductID>7</ProductID>\n"
        " <DBConnection>main</DBConnection>\n</DEDEVOUser.Create>");
    EXPECT_EQ(request.GetRootTag(), "DEDEVOUser.Create");

    ParamIO empty;
    ox::log::CaptureSink sink;
    // Filled beforehand to show that writeString clears its target when there is no tree.
    text = "old";
    empty.writeString(text);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(sink.Contains("xml.paramio: writeString: no tree"));
    EXPECT_EQ(empty.GetRootTag(), "");
}

TEST_F(ParamIOTest, RepeatedElementsAreReadWithNextNode)
{
    ParamIO answer;
    answer.readString("<R><Country><Name>Austria</Name></Country><Other/><Country><Name>Chile</Name></Country></R>");
    std::string name;
    EXPECT_TRUE(answer.read("R:Country:Name", name));
    EXPECT_EQ(name, "Austria");
    // Steps from the first Country over Other to the second. The same call further down finds no
    // third one; reads then fail and leave name as it was.
    answer.NextNode("R:Country");
    EXPECT_TRUE(answer.read("R:Country:Name", name));
    EXPECT_EQ(name, "Chile");
    answer.NextNode("R:Country");
    EXPECT_FALSE(answer.read("R:Country:Name", name));
    EXPECT_FALSE(answer.NodeExist("R:Country"));
    EXPECT_EQ(name, "Chile");

    answer.Restart();
    EXPECT_TRUE(answer.read("R:Country:Name", name));
    EXPECT_EQ(name, "Austria");
    answer.NextNode("R"); // the root has no cursor to move
    EXPECT_TRUE(answer.NodeExist("R:Country"));
}

TEST_F(ParamIOTest, ReadsGoForwardOnlyAndMatchByPrefix)
{
    ParamIO answer;
    answer.readString(std::string("<R><Name>n</Name><Id>5</Id><Success>1</Success></R>"));
    std::string value;
    EXPECT_TRUE(answer.read("R:Id", value));
    // Reading Id has moved the position past Name, so Name is out of reach until Restart.
    EXPECT_FALSE(answer.read("R:Name", value));
    answer.Restart();
    EXPECT_TRUE(answer.read("R:Name", value));
    EXPECT_TRUE(answer.read("R:Id", value));
    EXPECT_EQ(value, "5");
    // A path component matches an element whose name begins with it: Suc finds Success, but
    // Successful is longer than the name and finds nothing.
    EXPECT_TRUE(answer.read("R:Suc", value));
    EXPECT_EQ(value, "1");
    EXPECT_FALSE(answer.read("R:Successful", value));
    EXPECT_TRUE(answer.NodeExist("Roo") == false && answer.NodeExist("R"));
}

TEST_F(ParamIOTest, EmptyComponentsAreInvalid)
{
    ParamIO document;
    document.write("R:x", std::string("1"));
    for (char const* path : { "R::x", ":x", "", "R:" }) {
        ox::log::CaptureSink sink;
        std::string value;
        EXPECT_FALSE(document.read(path, value)) << path;
        EXPECT_TRUE(sink.Contains(std::string("xml.paramio: FindNode: invalid path '") + path + "'")) << path;
        // The path has to be refused before anything is created, or a partly built branch would
        // remain; the search for a second x below relies on this.
        EXPECT_FALSE(document.write(path, std::string("v")));
    }
    std::string text;
    document.writeString(text);
    EXPECT_EQ(text.find("<x>1</x>"), text.rfind("<x"));

    // A missing path is no error.
    ox::log::CaptureSink sink;
    std::string value;
    EXPECT_FALSE(document.read("R:y", value));
    EXPECT_TRUE(sink.Lines().empty());
}

TEST_F(ParamIOTest, TheRootIsNeverRenamed)
{
    ParamIO document;
    EXPECT_TRUE(document.write("R", std::string("v")));
    std::string value;
    EXPECT_TRUE(document.read("R", value));
    EXPECT_EQ(value, "v");
    ox::log::CaptureSink sink;
    // A document has one root, so a path starting with another name cannot be added. The refusal
    // is logged twice, by the step that meets the root and by the one that walks the path.
    EXPECT_FALSE(document.write("S:x", std::string("1")));
    EXPECT_TRUE(sink.Contains("AddNodeHelper: attempting to change name of root from R to S"));
    EXPECT_TRUE(sink.Contains("AddNode: intermediate node 'S' could not be added for 'S:x'"));
    EXPECT_EQ(document.GetRootTag(), "R");
}

TEST_F(ParamIOTest, NumbersAndMoneyConvertThroughStreams)
{
    ParamIO document;
    document.write("R:Count", 42);
    document.write("R:Bad", std::string("abc"));
    document.write("R:Amount", xmoney("12.5"));
    document.write("R:Ratio", 0.25);
    // The reads below follow the order of writing because the position moves forward only.
    document.Restart();

    int count = 0;
    EXPECT_TRUE(document.read("R:Count", count));
    EXPECT_EQ(count, 42);
    int bad = 9;
    EXPECT_TRUE(document.read("R:Bad", bad)); // found, so true; the text does not convert
    EXPECT_EQ(bad, 9);
    xmoney amount;
    EXPECT_TRUE(document.read("R:Amount", amount));
    EXPECT_EQ(amount, xmoney("12.5"));
    double ratio = 0;
    EXPECT_TRUE(document.read("R:Ratio", ratio));
    EXPECT_EQ(ratio, 0.25);
    int missing = 1;
    // The default is stored although the result is false, so a caller can use the value without
    // looking at the result.
    EXPECT_FALSE(document.read("R:Missing", missing, 77));
    EXPECT_EQ(missing, 77);
    std::string text;
    // A default with a blank arrives whole; extracting it from a stream would stop after "two".
    EXPECT_FALSE(document.read("R:Missing", text, std::string("two words")));
    EXPECT_EQ(text, "two words");

    std::string written;
    document.writeString(written);
    EXPECT_NE(written.find("<Amount>12.5000000000</Amount>"), std::string::npos);
}

TEST_F(ParamIOTest, WholeNumbersReadAsAClassicStreamReadsThem)
{
    // What a stream would make of each text, the value left alone when it fails.
    auto const streamed = [](std::string const& text, auto fallback) {
        std::istringstream stream(text);
        stream.imbue(std::locale::classic());
        // A failed extraction may store 0, or the type's limit on overflow, so parsed is a
        // separate copy and the fallback is returned in its place.
        auto parsed = fallback;
        return stream >> parsed ? parsed : fallback;
    };
    for (std::string const text : { "42", " \t\n\v\f\r42", "+7", "-7", "+-7", "-+7", "- 7", "--7", "0x10", "12abc",
             "12 34", "", " ", "-", "+", "007", "-0", "1e3", "1.9", "x1", "32767", "32768", "-32768", "-32769",
             "2147483647", "2147483648", "-2147483648", "-2147483649", "9223372036854775807",
             "9223372036854775808", "-9223372036854775808", "99999999999999999999999", "\xd9\xa3" }) {
        ParamIO document;
        document.write("R:N", text);
        // No text in the list stands for -5, so a remaining -5 means that nothing was converted.
        // For 32768 the int becomes 32768, while a 16-bit short keeps its -5.
        int asInt = -5;
        short asShort = -5;
        long asLong = -5;
        long long asLongLong = -5;
        EXPECT_TRUE(document.read("R:N", asInt));
        document.Restart();
        document.read("R:N", asShort);
        document.Restart();
        document.read("R:N", asLong);
        document.Restart();
        document.read("R:N", asLongLong);
        EXPECT_EQ(asInt, streamed(text, -5)) << text;
        EXPECT_EQ(asShort, streamed(text, short { -5 })) << text;
        EXPECT_EQ(asLong, streamed(text, -5L)) << text;
        EXPECT_EQ(asLongLong, streamed(text, -5LL)) << text;
    }
}

TEST_F(ParamIOTest, WritersFillOneElementBeforeTheNext)
{
    ParamIO document;
    document.write("R:A:x", 1);
    document.write("R:B:y", 2);
    // B was written in between, so this opens a second A after it and does not go back to the
    // first.
    document.write("R:A:z", 3);
    document.write("R:Item:v", 4);
    // Leaves the current Item, so the next write has to open another one.
    document.NextNode("R:Item");
    document.write("R:Item:v", 5);
    document.write("R:Item:v", 6); // the last component is always new
    std::string text;
    document.writeString(text);
    EXPECT_EQ(text,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R>\n <A>\n  <x>1</x>\n </A>\n <B>\n  <y>2</y>\n </B>\n"
        " <A>\n  <z>3</z>\n </A>\n <Item>\n  <v>4</v>\n </Item>\n <Item>\n  <v>5</v>\n  <v>6</v>\n </Item>\n</R>");
}

TEST_F(ParamIOTest, AttributesAndSubtrees)
{
    ParamIO document;
    EXPECT_TRUE(document.WriteAttribute("R:Msg", "id", "5"));
    EXPECT_TRUE(document.WriteAttribute("R:Msg", "x:lang", "de"));
    std::string value;
    EXPECT_TRUE(document.ReadAttribute("R:Msg", "id", value));
    EXPECT_EQ(value, "5");
    int id = 0;
    EXPECT_TRUE(document.ReadAttribute("R:Msg", "id", id));
    EXPECT_EQ(id, 5);
    EXPECT_TRUE(document.ReadAttribute("R:Msg", "x:lang", value));
    EXPECT_EQ(value, "de");
    // Attribute names are compared whole, prefix included; lang does not find x:lang.
    EXPECT_FALSE(document.ReadAttribute("R:Msg", "lang", value));

    auto* subtree = new XmlNode("Extra", "", false);
    subtree->AddNode(new XmlNode("Deep", "d", false));
    // On success the document holds the subtree, which is why nothing here deletes it. Adding it
    // again below would put one node in two places.
    EXPECT_TRUE(document.AddTree("R:Box", subtree));
    EXPECT_TRUE(document.read("R:Box:Extra:Deep", value));
    EXPECT_EQ(value, "d");

    // A node already in a tree, and the document's own elements, are refused.
    ox::log::CaptureSink sink;
    EXPECT_FALSE(document.AddTree("R:Other", subtree));
    XmlNode copyOfRoot;
    ParamIO copy(document);
    copy.Restart();
    EXPECT_TRUE(copy.read("R:Box:Extra:Deep", value));
    // copyOfRoot is a local object, so the refusal must neither keep nor delete it.
    EXPECT_FALSE(document.AddTree("R::", &copyOfRoot));
    EXPECT_TRUE(sink.Contains("AddTree: invalid path 'R::'"));
}

TEST_F(ParamIOTest, OtherDelimitersAllowPrefixedNames)
{
    // With this delimiter a single colon belongs to the name, so soap:Envelope is one component.
    // Prefix matching still works per component, as soap:B finds soap:Body.
    ParamIO document("::");
    EXPECT_TRUE(document.write("soap:Envelope::soap:Body::Value", std::string("7")));
    std::string text;
    document.writeString(text);
    EXPECT_NE(text.find("<soap:Envelope>\n <soap:Body>\n  <Value>7</Value>"), std::string::npos);
    std::string value;
    document.Restart();
    EXPECT_TRUE(document.read("soap:Env::soap:B::Val", value));
    EXPECT_EQ(value, "7");
    document.Restart();
    EXPECT_FALSE(document.read("soapx::soap:Body::Value", value));
    EXPECT_TRUE(document.read("soap::so::V", value));

    ParamIO assigned;
    assigned = document;
    EXPECT_EQ(assigned.GetRootTag(), "soap:Envelope");
    EXPECT_TRUE(assigned.read("soap:Envelope::soap:Body::Value", value));
}

TEST_F(ParamIOTest, AFailedParseLeavesAnEmptyDocument)
{
    ParamIO document;
    document.readString("<R><a>1</a></R>");
    // The tags do not match. The failure also discards the document read before, so R:a is gone
    // and not left with its old value.
    document.readString("<R><a>1</R>");
    std::string value;
    EXPECT_FALSE(document.read("R:a", value));
    EXPECT_EQ(document.GetRootTag(), "");
    document.readString(static_cast<char const*>(nullptr));
    EXPECT_EQ(document.GetRootTag(), "");
}
