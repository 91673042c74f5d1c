/*
 * Pins down the configuration language by parsing small texts and comparing the trees, values and
 * error texts that come out. The fixture empties the global symbol table around each test, so
 * symbols do not pass from one test to the next, while several parses inside one test share them.
 * Two tables cover values and syntax errors; the tests after them cover chunks, symbols, size
 * limits and a load that fails halfway.
 */
#include "configtesting.h"

#include "config/entry/parser.h"

using namespace ox2::config;
using configtesting::ChunkAt;
using configtesting::ItemAt;
using configtesting::Parse;
using configtesting::ParseError;
using configtesting::Values;

namespace {

class LanguageTest : public configtesting::ConfigTest {
};

struct ValueCase {
    char const* line;
    char const* key;
    char const* values; // the values in file syntax joined by "|"
};

TEST_F(LanguageTest, ItemsAndValueLists)
{
    // An empty value between commas is kept, but a trailing comma adds none, and an array drops
    // its empty values. Blanks inside unquoted array text vanish, so "1 2" becomes 12, while
    // outside an array a tab between words becomes a blank. Text behind a closing brace is
    // dropped, yet a blank between that brace and a comma yields one more, empty value. Only the
    // first '=' separates key and value.
    ValueCase const cases[] = {
        { "key =", "key", "" },
        { "a = 1, , 2", "a", "1||2" },
        { "k = a,,b", "k", "a||b" },
        { "k = a, b,", "k", "a|b" },
        { "a = 1, {2, 3}", "a", "1|{ 2, 3 }" },
        { "a = {1 2, 3}", "a", "{ 12, 3 }" },
        { "a = {1}y", "a", "{ 1 }" },
        { "a = {a,,b}", "a", "{ a, b }" },
        { "a = {1} , 2", "a", "{ 1 }||2" },
        { "Name = 7, {1, 2, {3}}, x ; note", "Name", "7|{ 1, 2, { 3 } }|x" },
        { "a = {{1}x}", "a", "{ { 1 } }" },
        { "a = \"q,1\", 2", "a", "\"q,1\"|2" },
        { "a = pre \"q\"post", "a", "\"q\"post" },
        { "a = \\\"x", "a", "\\\"x" },
        { "a = \"x\\\"y\"", "a", "\"x\\\"y\"" },
        { "a = {\"x,y\"}", "a", "{ \"x, y\" }" },
        { "a =\t1\t2 ,\tb", "a", "1 2|b" },
        { "= v", "", "v" },
        { "  spaced key  =  v  ", "spaced key", "v" },
        { "a = b = c", "a", "b = c" },
        { "a = 1\r", "a", "1" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        auto root = Parse(c.line);
        ASSERT_EQ(root->GetEntryCount(), 1u);
        CItem const& item = ItemAt(*root, 0);
        std::string key;
        item.GetKey(key);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(Values(item), c.values);
        // None of the keys starts with '%', so no item may be taken for a symbol.
        EXPECT_EQ(item.GetScope(), SCOPE_NONE);
    }
}

TEST_F(LanguageTest, SyntaxErrorsNameFileAndLine)
{
    // Each fragment need only occur somewhere in the error. Those with "cfg/app.cfg:3" and the
    // like also check the line count, in which empty lines are included. The case "x;y" is
    // unterminated because a semicolon starts a comment even inside quotes, which cuts off the
    // closing quote.
    struct {
        char const* text;
        char const* fragment;
    } const cases[] = {
        { "ok = 1\nkey\n", "cfg/app.cfg:2: Item without '='" },
        { "a = x {1}", "Text before '{' in a value list" },
        { "a = \"x;y\"", "Unterminated quoted value" },
        { "a = \"open", "Unterminated quoted value" },
        { "a = }", "Unexpected '}'" },
        { "a = {1, 2", "Unmatched '{'" },
        { "a = {a{1}}", "Text before '{' in an array" },
        { "a = <--Missing-->", "Unknown symbol: Missing" },
        { "\n\n{ = Main, <--Nothing-->\n", "cfg/app.cfg:3: Unknown chunk symbol: Nothing" },
        { "{ = \n", "Chunk header without a name" },
        { "{ = ; only a comment\n", "Chunk header without a name" },
        { "{ x\n", "Chunk header without '='" },
        { "[ = ASCIIDATA\n", "Raw data blocks" },
        { "]\n", "Raw data blocks" },
        { "%\n", "Item without '='" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // A text that parses gives "<no error>", which holds none of the fragments. The second
        // parse, for the message, runs only when the expectation fails.
        EXPECT_NE(ParseError(c.text, "cfg/app.cfg").find(c.fragment), std::string::npos) << ParseError(c.text, "cfg/app.cfg");
    }
}

TEST_F(LanguageTest, CommentsAndBlankLines)
{
    // The store itself drops the blank lines; the lines with only a comment reach the parser,
    // which must make no entry of them.
    auto root = Parse("; a comment line\n\n   \t\n  ; indented comment\na = 1 ; trailing\n\r\n");
    ASSERT_EQ(root->GetEntryCount(), 1u);
    EXPECT_EQ(Values(ItemAt(*root, 0)), "1");
}

TEST_F(LanguageTest, ChunksNestWithDepthAndPath)
{
    // The text behind the comma in Inner's header must not become part of its name. The items c
    // and d come after a closing brace, to show that parsing returns to the right parent.
    auto root = Parse("{ = Outer ; comment\n"
                      "  a = 1\n"
                      "  { = Inner, ignored part\n"
                      "    b = 2\n"
                      "  }\n"
                      "  c = 3\n"
                      "}\n"
                      "d = 4\n");
    ASSERT_EQ(root->GetEntryCount(), 2u);
    CChunk const& outer = ChunkAt(*root, 0);
    EXPECT_EQ(outer.GetNameText(), "Outer");
    EXPECT_EQ(outer.GetDepth(), 1u);
    EXPECT_EQ(outer.GetPath(), "{ = Outer");
    ASSERT_EQ(outer.GetEntryCount(), 3u);
    CChunk const& inner = ChunkAt(outer, 1);
    EXPECT_EQ(inner.GetDepth(), 2u);
    // A path holds the headers from the outermost chunk inward, one to a line, each indented by a
    // tab more than the one before.
    EXPECT_EQ(inner.GetPath(), "{ = Outer\n\t{ = Inner");
    EXPECT_EQ(Values(ItemAt(inner, 0)), "2");
    EXPECT_EQ(Values(ItemAt(outer, 2)), "3");
    EXPECT_EQ(Values(ItemAt(*root, 1)), "4");
}

TEST_F(LanguageTest, MissingClosingBraceAtEndIsAccepted)
{
    // The end of the input closes whatever chunk is still open.
    auto root = Parse("{ = Open\na = 1\n");
    ASSERT_EQ(root->GetEntryCount(), 1u);
    EXPECT_EQ(ChunkAt(*root, 0).GetEntryCount(), 1u);
}

TEST_F(LanguageTest, ClosingBraceAtTopEndsTheFile)
{
    // The last line has no '=' and would throw if it were parsed, so a clean result proves that
    // nothing behind the brace is looked at.
    auto root = Parse("a = 1\n}\nb = 2\nthis is no statement\n");
    ASSERT_EQ(root->GetEntryCount(), 1u);
    std::string key;
    root->GetEntry(0)->GetKey(key);
    EXPECT_EQ(key, "a");
}

TEST_F(LanguageTest, GlobalSymbolsAreKeptAndSubstituted)
{
    // Symbol names are found in any case and may stand in a key as well as in a value. The
    // definitions remain entries of the tree, which makes five.
    auto root = Parse("%ServerHost = host1, host2\n"
                      "Hosts = <--serverhost-->\n"
                      "%Key = port\n"
                      "<--Key--> = x<--ServerHost-->y\n"
                      "Twice = <--Key-->, <--Key-->\n");
    ASSERT_EQ(root->GetEntryCount(), 5u);
    EXPECT_EQ(ItemAt(*root, 0).GetScope(), SCOPE_SYMBOL);
    EXPECT_EQ(Values(ItemAt(*root, 0)), "host1|host2");
    EXPECT_EQ(Values(ItemAt(*root, 1)), "host1|host2");
    std::string key;
    ItemAt(*root, 3).GetKey(key);
    EXPECT_EQ(key, "port");
    // The text of the symbol goes in with a blank on either side before the values are split, so x
    // joins the first host and y the last.
    EXPECT_EQ(Values(ItemAt(*root, 3)), "x host1|host2 y");
    EXPECT_EQ(Values(ItemAt(*root, 4)), "port|port");
}

TEST_F(LanguageTest, SymbolChunksAreCopiedIntoChunks)
{
    auto root = Parse("{ = Outer\n"
                      "  %{ = Defaults\n"
                      "    port = 80\n"
                      "    { = Sub\n"
                      "    }\n"
                      "  }\n"
                      "}\n"
                      "{ = Main, <--defaults-->\n"
                      "  name = x\n"
                      "}\n");
    // Though written inside Outer, a symbol chunk counts as a top-level one: its depth is 1 and
    // its path starts with itself.
    CChunk const& defaults = ChunkAt(ChunkAt(*root, 0), 0);
    EXPECT_EQ(defaults.GetScope(), SCOPE_SYMBOL);
    EXPECT_EQ(defaults.GetDepth(), 1u);
    EXPECT_EQ(defaults.GetPath(), "{ = Defaults");

    CChunk const& main = ChunkAt(*root, 1);
    // The copied entries, port and Sub, come before the chunk's own name item.
    ASSERT_EQ(main.GetEntryCount(), 3u);
    std::string key;
    main.GetEntry(0)->GetKey(key);
    EXPECT_EQ(key, "port");
    CChunk const& sub = ChunkAt(main, 1);
    EXPECT_EQ(sub.GetDepth(), 2u);
    main.GetEntry(2)->GetKey(key);
    EXPECT_EQ(key, "name");
}

TEST_F(LanguageTest, SymbolsMustBeDefinedBeforeUse)
{
    // Symbols are replaced as each statement is read, so a definition further down cannot help.
    EXPECT_NE(ParseError("a = <--Later-->\n%Later = 1\n").find("test.cfg:1: Unknown symbol: Later"), std::string::npos);
}

TEST_F(LanguageTest, FirstSymbolDefinitionWins)
{
    // The names Host and host differ only in case and are therefore the same symbol.
    auto root = Parse("%Host = one\n%host = two\nA = <--HOST-->\n");
    EXPECT_EQ(Values(ItemAt(*root, 2)), "one");
    // Both definitions stay in the file's own tree.
    EXPECT_EQ(Values(ItemAt(*root, 1)), "two");
}

TEST_F(LanguageTest, SymbolsReachLaterFiles)
{
    // The returned tree is dropped at once; the symbol lives on in the global table.
    Parse("%Shared = 5\n", "first.cfg");
    auto root = Parse("value = <--Shared-->\n", "second.cfg");
    EXPECT_EQ(Values(ItemAt(*root, 0)), "5");
}

TEST_F(LanguageTest, LineLengthLimit)
{
    // With the 4 characters of "a = " this makes 2046 bytes, the longest line GetLine accepts.
    std::string const longest(CStore::s_lineBufferSize - 2 - 4, 'x');
    auto root = Parse("a = " + longest + "\n");
    EXPECT_EQ(Values(ItemAt(*root, 0)), longest);

    // One character more makes 2047 bytes, refused with a line feed behind them as well as
    // without.
    std::string const tooLong(CStore::s_lineBufferSize - 1 - 4, 'x');
    EXPECT_NE(ParseError("a = " + tooLong).find("test.cfg:1: Line too long"), std::string::npos);
    EXPECT_NE(ParseError("b = 1\na = " + tooLong + "\n").find("test.cfg:2: Line too long"), std::string::npos);
}

TEST_F(LanguageTest, HostileNestingAndExpansionFailCleanly)
{
    std::string deepChunks;
    // Runs one past the limit on purpose; the missing closing braces do not matter, as the error
    // comes first.
    for (uint32_t i = 0; i <= Parser::s_maxChunkDepth; ++i)
        deepChunks += "{ = c\n";
    EXPECT_NE(ParseError(deepChunks).find("Chunks nested too deeply"), std::string::npos);

    // 1000 levels fit into a line of 2004 bytes, so the nesting limit is met and not the line
    // length.
    std::string const deepArray = "a = " + std::string(1000, '{') + std::string(1000, '}');
    EXPECT_NE(ParseError(deepArray).find("Arrays nested too deeply"), std::string::npos);

    // Each line doubles the text of the one before.
    std::string doubling = "%s0 = " + std::string(100, 'x') + "\n";
    // The lines themselves stay short, but unlimited expansion would bring s19 to 100 times 2 to
    // the 19th, over 52 million characters.
    for (int i = 1; i < 20; ++i)
        doubling += "%s" + std::to_string(i) + " = <--s" + std::to_string(i - 1) + "--><--s" + std::to_string(i - 1) + "-->\n";
    EXPECT_NE(ParseError(doubling).find("Statement too long"), std::string::npos);

    // Chunk symbols made of eight copies of the one before: each level
    // multiplies the entries, or one large item the bytes.
    std::string const eight = ", <--c0-->, <--c0-->, <--c0-->, <--c0-->, <--c0-->, <--c0-->, <--c0-->, <--c0-->";
    // Writes the chunk symbols c0 to c(levels - 1), where c0 holds the given items and each later
    // one names its predecessor eight times in its header.
    auto const multiplying = [&](std::string const& first, int levels) {
        std::string text = "%{ = c0\n" + first + "\n}\n";
        for (int i = 1; i < levels; ++i) {
            std::string copies = eight;
            for (size_t at = 0; (at = copies.find("c0", at)) != std::string::npos; at += 2) {
                std::string copy("c");
                copy += std::to_string(i - 1);
                copies.replace(at, 2, copy);
            }
            text += "%{ = c";
            text += std::to_string(i);
            text += copies;
            text += "\n}\n";
        }
        return text;
    };
    // With 12 levels the last chunk would hold 8 to the 11th copies of c0, over 8 thousand
    // million. The first text has many small entries, the second a few large ones, so both the
    // number and the size of copies are tried.
    for (std::string const& first : { std::string("a = 1\nb = 2"), "a = " + std::string(1500, 'x') }) {
        SCOPED_TRACE(first.substr(0, 10));
        EXPECT_NE(ParseError(multiplying(first, 12)).find("Too much copied from chunk symbols"), std::string::npos);
    }
    // Up to the limit everything is copied: 2 entries times 8 times 8 times 8.
    auto root = Parse(multiplying("a = 1\nb = 2", 4));
    // The four entries are the definitions c0 to c3; the last has the most copies.
    ASSERT_EQ(root->GetEntryCount(), 4u);
    EXPECT_EQ(ChunkAt(*root, 3).GetEntryCount(), 1024u);
}

TEST_F(LanguageTest, FailedLoadLeavesTheRootAsItWas)
{
    CMainChunk root;
    CStoreText good("a = 1\n");
    root.Load(good);
    // The first line is valid, so b has been parsed by the time the second line fails, and must
    // still not show up in the root.
    CStoreText bad("b = 2\nbroken\n");
    EXPECT_THROW(root.Load(bad), std::string);
    ASSERT_EQ(root.GetEntryCount(), 1u);
    CStoreText more("c = 3\n");
    root.Load(more);
    // The root stays usable after the failure: a from the first load and c from this one.
    EXPECT_EQ(root.GetEntryCount(), 2u);
}

} // namespace
