/*
 * Tests the parsed tree: text goes through Parse, and the values are then read from the root
 * chunk, its sub-chunks and arrays by key and index. The getters convert on each call and throw a
 * std::string when a value is absent or does not fit. Look-ups move cursors inside a chunk, so in
 * the tests of repeated keys and sub-chunks the order of the calls is part of what is checked.
 */
#include "configtesting.h"

#include "config/entry/array.h"
#include "groundwork/money/xmoney.h"

#include <cmath>

using namespace ox2::config;
using configtesting::Parse;

namespace {

class TreeTest : public configtesting::ConfigTest {
};

// Counts only a std::string as the expected failure; an exception of another type leaves this
// function and fails the test.
template <typename Call>
bool Throws(Call call)
{
    try {
        call();
    } catch (std::string const&) {
        return true;
    }
    return false;
}

TEST_F(TreeTest, NumbersReadAsTheOriginalReadThem)
{
    // Reading stops at the first character that is no digit, so "12abc" gives 12, but at least one
    // digit is needed and a quoted number is refused. Unsigned reading accepts a minus sign and
    // wraps: -7 becomes 4294967296 - 7 = 4294967289. Beyond 32 bits it throws, so -4294967296 does
    // not turn into 0.
    struct {
        char const* text;
        bool longOk;
        int32_t longValue;
        bool ulongOk;
        uint32_t ulongValue;
    } const cases[] = {
        { "80", true, 80, true, 80 },
        { "12abc", true, 12, true, 12 },
        { "+5", true, 5, true, 5 },
        { "-7", true, -7, true, 4294967289u },
        { "2147483647", true, 2147483647, true, 2147483647u },
        { "-2147483648", true, INT32_MIN, true, 2147483648u },
        { "2147483648", false, 0, true, 2147483648u },
        { "4294967295", false, 0, true, 4294967295u },
        { "4294967296", false, 0, false, 0 },
        { "-4294967296", false, 0, false, 0 },
        { "99999999999999999999", false, 0, false, 0 },
        { "abc", false, 0, false, 0 },
        { "\"5\"", false, 0, false, 0 },
        { "-", false, 0, false, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto root = Parse(std::string("n = ") + c.text + "\n");
        // Whether the call throws is checked apart from the value, so the 0 in the failing rows is
        // only a filler and is never compared.
        EXPECT_EQ(Throws([&] { (void)root->GetLong("n", 0); }), !c.longOk);
        if (c.longOk) {
            EXPECT_EQ(root->GetLong("n", 0), c.longValue);
        }
        EXPECT_EQ(Throws([&] { (void)root->GetULong("n", 0); }), !c.ulongOk);
        if (c.ulongOk) {
            EXPECT_EQ(root->GetULong("n", 0), c.ulongValue);
        }
    }
}

TEST_F(TreeTest, DoublesAndBooleans)
{
    // Doubles follow the same rule as whole numbers: "-0.25x" is read up to the x. Booleans must
    // match as a whole, in any case: "on" is not among the accepted words, and a quoted "yes" is
    // refused because its quotes count.
    auto root = Parse("d = 1.5e3, -0.25x, +2, nope\n"
                      "b = Yes, TRUE, 1, no, False, 0, on, \"yes\"\n");
    EXPECT_DOUBLE_EQ(root->GetDouble("d", 0), 1500.0);
    EXPECT_DOUBLE_EQ(root->GetDouble("d", 1), -0.25);
    EXPECT_DOUBLE_EQ(root->GetDouble("d", 2), 2.0);
    EXPECT_TRUE(Throws([&] { (void)root->GetDouble("d", 3); }));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(root->GetBool("b", i)) << i;
    for (uint32_t i = 3; i < 6; ++i)
        EXPECT_FALSE(root->GetBool("b", i)) << i;
    EXPECT_TRUE(Throws([&] { (void)root->GetBool("b", 6); }));
    EXPECT_TRUE(Throws([&] { (void)root->GetBool("b", 7); }));
}

TEST_F(TreeTest, KeysIgnoreCaseAndMissingItemsUseDefaults)
{
    // There is no "interval" item, so it stands for the missing key below; "bad" and "list" are
    // present but hold nothing that reads as a number.
    auto root = Parse("Port = 80\nbad = abc\nlist = {1}\n");
    EXPECT_EQ(root->GetLong("port", 0), 80);
    EXPECT_EQ(root->GetULong("interval", 0, 60), 60u);
    EXPECT_EQ(root->GetLong("interval", 0, -1), -1);
    EXPECT_FALSE(root->GetBool("interval", 0, false));
    std::string text;
    root->GetString(text, "interval", 0, "fallback");
    EXPECT_EQ(text, "fallback");

    // A present item never falls back to the default.
    EXPECT_TRUE(Throws([&] { (void)root->GetLong("port", 1); }));
    EXPECT_TRUE(Throws([&] { (void)root->GetLong("port", 1, 5); }));
    EXPECT_TRUE(Throws([&] { (void)root->GetULong("bad", 0, 60); }));
    EXPECT_TRUE(Throws([&] { (void)root->GetLong("list", 0, 5); }));
    EXPECT_TRUE(Throws([&] { (void)root->GetArray("port", 0); }));
    EXPECT_TRUE(Throws([&] { (void)root->GetLong("interval", 0); }));
}

TEST_F(TreeTest, ErrorsNameKeyAndIndex)
{
    // Two failures must be told apart: an item that exists but has too few values, and a key that
    // is not there at all. The second names the chunk, which for the root is "MainChunk".
    auto root = Parse("port = 80\n");
    try {
        (void)root->GetLong("port", 3);
        FAIL();
    } catch (std::string const& error) {
        EXPECT_EQ(error, "Item \"port\" has no value 3");
    }
    try {
        (void)root->GetLong("host", 0);
        FAIL();
    } catch (std::string const& error) {
        EXPECT_EQ(error, "Item \"host\" not found in chunk \"MainChunk\"");
    }
}

TEST_F(TreeTest, StringsLoseQuotesAndEscapesOnlyAsItemValues)
{
    // The parser sees a backslash followed by a letter here, not a real tab. As an item's value,
    // the text loses its quotes and the escape becomes a tab; the same text inside an array comes
    // back raw, quotes and backslash included.
    auto root = Parse("s = \"a\\tb\", \"q\\\"x\\\\y\\nz\", plain\n"
                      "arr = {\"a\\tb\"}\n");
    std::string text;
    root->GetString(text, "s", 0);
    EXPECT_EQ(text, "a\tb");
    root->GetString(text, "s", 1);
    EXPECT_EQ(text, "q\"x\\y\nz");
    root->GetString(text, "s", 2);
    EXPECT_EQ(text, "plain");
    // GetCString hands out a new array that the caller owns and must release with delete[].
    char* copy = root->GetCString("s", 2);
    EXPECT_STREQ(copy, "plain");
    delete[] copy;

    IArray* array = root->GetArray("arr", 0);
    ASSERT_EQ(array->GetCount(), 1);
    array->GetString(text, 0);
    EXPECT_EQ(text, "\"a\\tb\"");
}

TEST_F(TreeTest, ArraysNestAndConvert)
{
    auto root = Parse("a = x, {1, yes, 2.5, {-3, 4294967295}}\n");
    // Value 0 is the plain x, so the array has index 1.
    IArray* array = root->GetArray("a", 1);
    ASSERT_EQ(array->GetCount(), 4);
    EXPECT_EQ(array->GetLong(0), 1);
    EXPECT_TRUE(array->GetBool(1));
    EXPECT_DOUBLE_EQ(array->GetDouble(2), 2.5);
    IArray* inner = array->GetArray(3);
    EXPECT_EQ(inner->GetLong(0), -3);
    EXPECT_EQ(inner->GetULong(1), 4294967295u);
    // Element 3 is an array and no number, element 0 is no array, and index 4 is one past the end.
    // The inner 4294967295 fits only the unsigned getter.
    EXPECT_TRUE(Throws([&] { (void)array->GetLong(3); }));
    EXPECT_TRUE(Throws([&] { (void)array->GetArray(0); }));
    EXPECT_TRUE(Throws([&] { (void)array->GetLong(4); }));
    EXPECT_TRUE(Throws([&] { (void)inner->GetLong(1); }));
}

TEST_F(TreeTest, RestartModeOffWalksRepeatedKeys)
{
    auto root = Parse("host = one\nport = 1\nhost = two\n");
    // With restart mode off, a look-up goes on behind the last item found, which is how the second
    // "host" can be reached at all.
    root->SetRestartMode(false);
    std::string text;
    root->GetString(text, "host", 0);
    EXPECT_EQ(text, "one");
    root->GetString(text, "host", 0);
    EXPECT_EQ(text, "two");
    EXPECT_TRUE(Throws([&] { root->GetString(text, "host", 0); }));
    // The failed look-up left the cursor behind the second item.
    EXPECT_FALSE(root->ItemExists("host"));
    // "port" does exist, but it lies before the cursor and is therefore not found.
    EXPECT_TRUE(Throws([&] { (void)root->GetLong("port", 0); }));

    // Setting the mode again, even to the same value, puts the cursor back at the start.
    root->SetRestartMode(false);
    EXPECT_TRUE(root->ItemExists("host"));
    root->GetString(text, "host", 0);
    EXPECT_EQ(text, "one");

    // With restart mode on, each look-up begins at the first item, so repeated calls keep giving
    // "one".
    root->SetRestartMode(true);
    root->GetString(text, "host", 0);
    root->GetString(text, "host", 0);
    EXPECT_EQ(text, "one");
}

TEST_F(TreeTest, SubChunksByNameAndInOrder)
{
    // The walk over sub-chunks skips the plain item between A and B, and it does not go down into
    // B1, which belongs to B.
    auto root = Parse("{ = A\nx = 1\n}\nitem = 0\n{ = B\n{ = B1\n}\n}\n{ = C\n}\n");
    EXPECT_TRUE(root->HasNextChunk());
    std::string name;
    root->GetNextChunk()->GetName(name);
    EXPECT_EQ(name, "A");
    root->GetNextChunk()->GetName(name);
    EXPECT_EQ(name, "B");
    root->GetNextChunk()->GetName(name);
    EXPECT_EQ(name, "C");
    EXPECT_FALSE(root->HasNextChunk());
    EXPECT_TRUE(Throws([&] { (void)root->GetNextChunk(); }));

    // Finding a chunk by name moves the chunk cursor behind it.
    EXPECT_TRUE(root->ChunkExists("b"));
    root->GetNextChunk()->GetName(name);
    EXPECT_EQ(name, "C");
    EXPECT_FALSE(root->ChunkExists("missing"));
    EXPECT_TRUE(Throws([&] { (void)root->GetChunk("missing"); }));

    // A lies before the cursor, which now stands behind C, and is found all the same: a search by
    // name does not depend on how far the walk has come.
    IChunk* a = root->GetChunk("A");
    EXPECT_EQ(a->GetLong("x", 0), 1);
    IChunk* b = root->GetChunk("B");
    b->GetNextChunk()->GetName(name);
    EXPECT_EQ(name, "B1");
    EXPECT_FALSE(b->HasNextChunk());
    // GetChunk hands the chunk out with its chunk cursor at the start.
    EXPECT_TRUE(root->GetChunk("B")->HasNextChunk());
}

TEST_F(TreeTest, TextForms)
{
    auto root = Parse("%{ = Sym\n a = 1, {2, 3}\n { = In\n  b = \"x\"\n }\n}\n");
    std::string text;
    root->GetEntry(0)->ToText(text);
    // Each level indents by one tab, and items get a blank after it. The % that marks the symbol
    // is not written, so the text reads back as an ordinary chunk.
    EXPECT_EQ(text, "{ = Sym\n\t a = 1, { 2, 3 }\n\t{ = In\n\t\t b = \"x\"\n\t}\n}\n\n");

    root->GetEntry(0)->GetDebugText(text);
    // Only the first line is compared.
    EXPECT_EQ(text.substr(0, text.find('\n')), "[  Chunk, Symbol] [1,             Sym]");

    // The text form reads back to the same entries.
    root->GetEntry(0)->ToText(text);
    auto again = Parse(text);
    std::string reread;
    again->GetEntry(0)->ToText(reread);
    EXPECT_EQ(reread, text);

    // The debug text shows the entry as a symbol, while its clone has SCOPE_NONE; IsSame and the
    // text form must agree regardless.
    auto clone = root->GetEntry(0)->Clone();
    EXPECT_EQ(clone->GetScope(), SCOPE_NONE);
    EXPECT_TRUE(clone->IsSame(root->GetEntry(0)));
    std::string cloneText;
    clone->ToText(cloneText);
    EXPECT_EQ(cloneText, text);
}

} // namespace

namespace {

TEST_F(TreeTest, MoneyValues)
{
    // Money is read exactly, down to ten decimals. A number of eleven digits before the point is
    // refused rather than cut, and "abc" throws even if a default is given, because the default is
    // only for a missing item such as "limit".
    auto root = Parse("stake = 12.50, -0.0000000001, abc, 12345678901, {7.25, x}\n");
    xmoney value;
    root->GetMoney(value, "stake", 0);
    EXPECT_TRUE(value == xmoney("12.5"));
    root->GetMoney(value, "stake", 1);
    EXPECT_TRUE(value == xmoney("-0.0000000001"));
    EXPECT_TRUE(Throws([&] { root->GetMoney(value, "stake", 2); }));
    EXPECT_TRUE(Throws([&] { root->GetMoney(value, "stake", 3); }));
    EXPECT_TRUE(Throws([&] { root->GetMoney(value, "stake", 2, xmoney(1)); }));
    root->GetMoney(value, "limit", 0, xmoney(3));
    EXPECT_TRUE(value == xmoney(3));

    IArray* array = root->GetArray("stake", 4);
    array->GetMoney(value, 0);
    EXPECT_TRUE(value == xmoney("7.25"));
    EXPECT_TRUE(Throws([&] { array->GetMoney(value, 1); }));
}

} // namespace
