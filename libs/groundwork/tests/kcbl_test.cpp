/*
 * Checks the KCBL text format from both ends: what the reader makes of a text, what the writer
 * makes of a document, and how the cursor, typed getters and editing calls act on the tree between
 * them. Most tests build a CKCBL with Import or with NewItem and NewChunk, then compare
 * DescribeKcbl's tree, the exported text, or both. The round-trip helpers join the two ends by
 * importing an export again. Failures are read from a return of 0 and, where a message matters,
 * from a CaptureSink that has to exist before the failing call.
 */
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/kcbl/kcbldescription.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/money/xmoney.h"
#include "groundwork/testing/tempfolder.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The length -1 makes Import read up to the NUL. The check is an EXPECT, so after a failed import
// the tree built so far is still returned and shows up in the caller's comparison.
std::string Describe(char const* text)
{
    CKCBL document;
    EXPECT_EQ(document.Import(text, -1), 1) << text;
    return DescribeKcbl(document);
}

std::string Export(CKCBL& document)
{
    // ExportSize counts the text without its NUL, so the buffer needs one byte more. For "Key =
    // 12\n" the size is 9, the buffer 10, and written is 9 again.
    int32_t length = 0;
    EXPECT_EQ(document.ExportSize(&length), 1);
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    int32_t written = 0;
    EXPECT_EQ(document.Export(buffer.data(), static_cast<int32_t>(buffer.size()), &written, 0), 1);
    EXPECT_EQ(written, length);
    return std::string(buffer.data(), static_cast<size_t>(written));
}

// Export, import the text again: the tree must be the same, and so must the
// next export.
void ExpectRoundTrip(CKCBL& document)
{
    // Comparing trees and texts catches different faults: the tree shows a value that changed, the
    // second text shows a spelling that does not settle after one pass.
    std::string const tree = DescribeKcbl(document);
    std::string const text = Export(document);
    CKCBL again;
    // An ASSERT in a helper leaves only the helper. The calling test goes on and is marked as
    // failed.
    ASSERT_EQ(again.Import(text.c_str(), -1), 1) << text;
    EXPECT_EQ(DescribeKcbl(again), tree) << text;
    EXPECT_EQ(Export(again), text);
}

// The text reads back as the document's tree.
void ExpectReadsBack(CKCBL& document, char const* text)
{
    CKCBL again;
    ASSERT_EQ(again.Import(text, -1), 1) << text;
    EXPECT_EQ(DescribeKcbl(again), DescribeKcbl(document)) << text;
}

} // namespace

TEST(KcblReader, Grammar)
{
    // In the expected trees " |P" starts a plain value, " |A{" an array with its elements parted
    // by '|', and " |C" a comment kept as a value. Bytes such as control characters appear as
    // \xNN, and items inside a chunk are indented by two blanks. A comment after a value is kept,
    // but one after a trailing comma or a closed array is dropped. The byte order mark is a
    // separate literal because the 'A' after it would be taken as one more hex digit of the
    // escape.
    struct Case {
        char const* text;
        char const* tree;
    } const cases[] = {
        { "Key = {3, 4}, \"two words\", 1 ; note", "Key |A{3|4} |Ptwo words |P1 |C; note\n" },
        { "Key = 1, ; note", "Key |P1 |P\n" },
        { "Key = 1, ; note\n  2", "Key |P1 |P2\n" },
        { "Class name = a b", "Classname |Pab\n" },
        { "Key = a, b", "Key |Pa |Pb\n" },
        { "Key, a, b", "Key |Pa |Pb\n" },
        { "Key = a = b", "Key |Pa |Pb\n" },
        { "Key", "Key\n" },
        { "Key =", "Key |P\n" },
        { "Key = a,,b", "Key |Pa |P |Pb\n" },
        { "Key = a,\nb", "Key |Pa |Pb\n" },
        { "Key = \"abc\"\n\"def\"", "Key |Pabcdef\n" },
        { "K = \"ab\"cd, \"ab\" \"cd\"", "K |Pabcd |Pabcd\n" },
        { "K = \"a\\tb\\nc\\\\d\\\"e\\qf\\rg\"", "K |Pa\\x09b\\x0Ac\\x5Cd\"eqf\\x0Dg\n" },
        { "K = \"open to the end", "K |Popen to the end\n" },
        { "K = \"\xC3\xA9\xFD\xFE\xFF\"", "K |P\\xC3\\xA9\\xFD\\xFE\\xFF\n" },
        { "; hello", "; hello\n" },
        { "abc ; def \xE9", "abc; def \\xE9\n" },
        { "{ = module, Lobby\n A = 1\n}\nB", "{ |Pmodule |PLobby\n  A |P1\n}\nB\n" },
        { "{ = open\n A = 1", "{ |Popen\n  A |P1\n}\n" },
        { "A = 1\n\nB", "A |P1\n\nB\n" },
        { "A = 1\r\nB = 2\rC = 3\n", "A |P1\nB |P2\nC |P3\n" },
        { "\xEF\xBB\xBF"
          "A = 1",
            "A |P1\n" },
        { "K = {}, {\"\"}, {a,}", "K |A{} |A{} |A{a|}\n" },
        { "K = {1, {2, 3}}, {1, {2}, 3}", "K |A{1|2|3} |A{1|2|3}\n" },
        { "K = {1, 2", "K |A{1|2}\n" },
        { "K = {1}, x", "K |A{1} |Px\n" },
        { "K = {1} ; dropped", "K |A{1}\n" },
        { "K = a{b}c", "K |Pa{b}c\n" },
        { "K = a ;c\n\"b\"", "K |Pa |C;c |Pb\n" },
        { "[ = ASCIIDATA\nline one\n  line two ]\n]\nB = 1",
            "[ |PASCIIDATA |Pline one\\x0A  line two ]\\x0A\nB |P1\n" },
        { "  [ = ASCIIDATA\n   ]x\n  ]\nB", "[ |PASCIIDATA |P   ]x\\x0A\nB\n" },
        { "] ignored\nA", "A\n" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Describe(c.text), c.tree) << c.text;
}

TEST(KcblReader, EmptyArrayAndOneEmptyElementDiffer)
{
    // The tree prints both arrays as "A{}", so the grammar table cannot tell them apart; only the
    // element count does.
    CKCBL document;
    ASSERT_EQ(document.Import("K = {}, {\"\"}", -1), 1);
    // Starting at -1 shows that the 0 below was written by the call and was not there before.
    int32_t count = -1;
    EXPECT_EQ(document.GetNumArrayItems(0, &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(document.GetNumArrayItems(1, &count), 1);
    EXPECT_EQ(count, 1);
}

TEST(KcblReader, FailuresKeepTheLinesBeforeAndLogWhy)
{
    // The message is searched as a part of the log line, so it must match the logged spelling
    // letter for letter, "kbcl" included. A byte such as \xC3 fails only outside quotes, and a
    // line end inside quotes fails although the end of the whole text there is accepted, as the
    // grammar table shows.
    struct Case {
        char const* text;
        char const* message;
        char const* tree;
    } const cases[] = {
        { "A = 1\nB = \xC3", "Binary/corrupt data detected while trying to add it to a kbcl list", "A |P1\n" },
        { "A = 1\nB = \"ab\ncd\"", "Missing terminating \" in string", "A |P1\n" },
        { "A = 1\n[ = ASCIIDATA\nok\n\x01\n]", "Binary data detected in a rawdata ascii chunk", "A |P1\n" },
        { "A = 1\n[ = foo", "Malformed rawdata string", "A |P1\n" },
        { "A = 1\nB = \x7F", "Binary/corrupt data", "A |P1\n" },
    };
    for (auto const& c : cases) {
        // A new sink for each case keeps a message logged by an earlier case from satisfying this
        // one.
        ox::log::CaptureSink sink;
        CKCBL document;
        EXPECT_EQ(document.Import(c.text, -1), 0) << c.text;
        EXPECT_TRUE(sink.Contains(std::string("container.kcbl: ") + c.message)) << c.text;
        EXPECT_EQ(DescribeKcbl(document), c.tree) << c.text;
    }
}

TEST(KcblReader, UnmatchedClosingBraceIsIgnored)
{
    ox::log::CaptureSink sink;
    CKCBL document;
    // Two braces have no partner: the first one, and the second of the pair after B. Each is
    // skipped, the items around them stay at the top level, and the import still succeeds.
    EXPECT_EQ(document.Import("}\nA = 1\n{ = c\n B\n}\n}\nC", -1), 1);
    EXPECT_EQ(DescribeKcbl(document), "A |P1\n{ |Pc\n  B\n}\nC\n");
    EXPECT_TRUE(sink.Contains("Unmatched '}'"));
    // The document stays usable.
    EXPECT_EQ(document.NewItem("D", KLONG, 4, KEND), 1);
    EXPECT_EQ(document.FindItem("C"), 1);
}

TEST(KcblReader, LengthBoundsTheText)
{
    CKCBL document;
    // Five bytes cover exactly "A = 1", so the reader must stop without a line end or a NUL to
    // tell it where.
    EXPECT_EQ(document.Import("A = 1\nB = 2", 5), 1);
    EXPECT_EQ(DescribeKcbl(document), "A |P1\n");
}

TEST(KcblReader, DeepNestingNeedsNoDeepStack)
{
    std::string text;
    // None of the chunks is closed, so the reader goes 200000 levels deep and has to close them
    // all at the end of the text. One call frame per level could exhaust the stack in the reader,
    // the writer or the destructor.
    for (int i = 0; i < 200000; ++i)
        text += "{\n";
    CKCBL document;
    ASSERT_EQ(document.Import(text.c_str(), -1), 1);
    document.SetTabSize(0);
    std::string const exported = document.ExportString();
    EXPECT_EQ(exported.size(), 800000u); // "{\n" and "}\n" per level
    CKCBL again;
    EXPECT_EQ(again.Import(exported.c_str(), -1), 1);
    // Indented, the text stops growing sideways at 100 blanks, so it stays
    // linear in the depth instead of passing 2 GB.
    document.SetTabSize(1);
    int32_t length = 0;
    EXPECT_EQ(document.ExportSize(&length), 1);
    // Each level writes "{\n" and "}\n", 4 bytes, and both lines carry the same indent. Levels 0
    // to 99 add 0 to 99 blanks, 4950 in sum, and the other 199900 levels add 100 each. Twice
    // 19994950 plus 800000 gives 40789900.
    EXPECT_EQ(length, 800000 + 2 * (99 * 100 / 2 + (200000 - 100) * 100));

    // A raw block below the cap still closes where the reader looks for it.
    CKCBL deep;
    // NewChunk moves into the chunk it makes, so each call nests one level deeper and the raw item
    // lands at depth 150.
    for (int i = 0; i < 150; ++i)
        deep.NewChunk(KSTRING, "c", KEND);
    // The second raw line starts with a blank and a ']', which must come back as content and not
    // end the block.
    deep.NewItem("[", KSTRING, "ASCIIDATA", KSTRING, "line one\n ]  not the end\n", KEND);
    deep.NewItem("after", KEND);
    ExpectRoundTrip(deep);
}

TEST(KcblWriter, ExportsTheDocumentAsText)
{
    CKCBL document;
    // The chunk becomes the current one, so A goes inside it; without the ExitChunk below, B would
    // land there too.
    EXPECT_EQ(document.NewChunk(KSTRING, "Name", KEND), 1);
    EXPECT_EQ(document.NewItem("A", KLONG, 5, KEND), 1);
    EXPECT_EQ(document.ExitChunk(), 1);
    EXPECT_EQ(document.NewItem("B", KEND), 1);
    EXPECT_EQ(Export(document), "{ = Name\n A = 5\n}\nB\n");
    // The tab size is applied when the text is written, so it also changes the layout of items
    // added earlier.
    document.SetTabSize(4);
    EXPECT_EQ(Export(document), "{ = Name\n    A = 5\n}\nB\n");
}

TEST(KcblWriter, ValueTexts)
{
    CKCBL document;
    // Money is written without trailing zeros and without an exponent: "12.30" becomes 12.3, and
    // 0.0000000001 keeps all its places.
    xmoney const money("12.30");
    xmoney const moneys[] = { xmoney("1.5"), xmoney("-2"), xmoney("0.0000000001") };
    int32_t const longs[] = { -1, 0, 2147483647 };
    uint32_t const ulongs[] = { 4294967295u };
    double const doubles[] = { 1.5, 2.0, -0.25 };
    int const bools[] = { 1, 0 };
    EXPECT_EQ(document.NewItem("D", KDOUBLE, 2.5, KEND), 1);
    EXPECT_EQ(document.NewItem("M", KMONEY, &money, KEND), 1);
    EXPECT_EQ(document.NewItem("B", KBOOL, 0, KBOOL, true, KEND), 1);
    // The lowest 32-bit value is written as a difference because 2147483648 by itself does not fit
    // an int. A -1 under KULONG is taken as unsigned and comes out as 4294967295.
    EXPECT_EQ(document.NewItem("L", KLONG, -2147483647 - 1, KULONG, 4294967295u, KULONG, -1, KEND), 1);
    EXPECT_EQ(document.NewItem("S", KSTRING, "two words", KSTRING, "", KSTRING, std::string("x,y"), KEND), 1);
    // An array tag is followed by its element count and then the pointer. With a count of 0 a null
    // pointer is accepted and gives "{ }".
    EXPECT_EQ(document.NewItem("A", KLONGARRAY, 3, longs, KULONGARRAY, 1, ulongs, KDOUBLEARRAY, 3, doubles, KBOOLARRAY,
                  2, bools, KMONEYARRAY, 3, moneys, KLONGARRAY, 0, nullptr, KEND),
        1);
    EXPECT_EQ(Export(document),
        "D = 2.5\n"
        "M = 12.3\n"
        "B = FALSE, TRUE\n"
        "L = -2147483648, 4294967295, 4294967295\n"
        "S = \"two words\", \"\", \"x,y\"\n"
        "A = { -1, 0, 2147483647}, { 4294967295}, { 1.5, 2, -0.25}, { TRUE, FALSE}, { 1.5, -2, 0.0000000001}, { }\n");
    ExpectRoundTrip(document);
}

TEST(KcblWriter, Precisions)
{
    CKCBL document;
    xmoney const money("1.23456789");
    // Precision is fixed when a value is added, not when it is exported: D keeps 2 and 3 places
    // although both settings are back at -1 before the export. Doubles are rounded, so 0.1234567
    // becomes 0.123457, while money is cut, so 1.23456789 becomes 1.234 and not 1.235. With -1
    // money is written in full.
    document.SetDoublePrecision(2);
    document.SetMoneyPrecision(3);
    EXPECT_EQ(document.NewItem("D", KDOUBLE, 3.14159, KDOUBLE, 1e20, KMONEY, &money, KEND), 1);
    document.SetDoublePrecision(-1);
    document.SetMoneyPrecision(-1);
    EXPECT_EQ(document.NewItem("E", KDOUBLE, 0.1234567, KMONEY, &money, KEND), 1);
    EXPECT_EQ(Export(document), "D = 3.14, 100000000000000000000, 1.234\nE = 0.123457, 1.23456789\n");
}

TEST(KcblWriter, NumbersIgnoreTheProcessLocale)
{
    // setlocale changes the whole process and returns null, changing nothing, when the locale is
    // not installed. The skip below therefore has nothing to restore.
    char const* applied = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!applied)
        applied = std::setlocale(LC_ALL, "fr_FR.UTF-8");
    if (!applied)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    CKCBL document;
    EXPECT_EQ(document.NewItem("D", KDOUBLE, 2.5, KEND), 1);
    EXPECT_EQ(Export(document), "D = 2.5\n");
    // Reading must ignore the locale as well: a parser that expects a decimal comma would stop at
    // the point and return 2.
    double value = 0;
    EXPECT_EQ(document.GetDouble(0, &value), 1);
    EXPECT_EQ(value, 2.5);
    // Later tests in the same process need this reset. The checks above are all EXPECTs, so a
    // failure cannot return before it; an ASSERT there could.
    std::setlocale(LC_ALL, "C");
}

TEST(KcblWriter, ExportBufferBounds)
{
    CKCBL empty;
    int32_t length = 0;
    // The buffer starts full of 'x', so an empty string afterwards proves that Export wrote the
    // terminator itself.
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(empty.ExportSize(&length), 1);
    // A document without items reports a size of 1, not 0.
    EXPECT_EQ(length, 1);
    EXPECT_EQ(empty.Export(buffer, sizeof buffer, &length, 0), 1);
    EXPECT_STREQ(buffer, "");

    CKCBL document;
    document.NewItem("Key", KLONG, 12, KEND); // "Key = 12\n": 9 bytes
    ox::log::CaptureSink sink;
    // Nine bytes hold the text but not its NUL, so the export fails and sets the length to -1.
    // With ten bytes, below, it succeeds and reports 9.
    char small[9];
    EXPECT_EQ(document.Export(small, sizeof small, &length, 0), 0);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(document.Export(small, 0, &length, 0), 0);
    // A text that overflows early and goes on with long pieces writes
    // nothing past the buffer (the sanitizer build sees the overrun).
    CKCBL longer;
    // Adding 10 keeps every number at two digits, so each line has 9 bytes. The 40 lines make 360
    // bytes against a buffer of 20, which overflows in the third line.
    for (int32_t i = 0; i < 40; ++i)
        longer.NewItem("Key", KLONG, i + 10, KEND);
    auto const heap = std::make_unique<char[]>(20);
    EXPECT_EQ(longer.Export(heap.get(), 20, &length, 0), 0);
    EXPECT_EQ(length, -1);
    char fits[10];
    EXPECT_EQ(document.Export(fits, sizeof fits, &length, 0), 1);
    EXPECT_EQ(length, 9);
    EXPECT_STREQ(fits, "Key = 12\n");
}

TEST(KcblWriter, TrickyTextsSurviveTheRoundTrip)
{
    // Each item holds text that would mean something else if written as it is: escapes, bytes that
    // are refused outside quotes, comment, array and separator marks, and keywords that look like
    // chunk or raw block syntax. The round trip proves that the writer protects each of them.
    CKCBL document;
    document.NewItem("Quoted", KSTRING, "tab\there\nline\rcr \"quote\" back\\slash", KEND);
    document.NewItem("Latin1", KSTRING, "caf\xE9 \xFD\xFE\xFF", KSTRING, "\xFD", KSTRING, "\xFF\xFE", KEND);
    document.NewItem("Markers", KSTRING, ";not a comment", KSTRING, "{not an array}", KSTRING, "a=b", KEND);
    document.NewItem("key with blanks", KLONG, 1, KEND);
    document.NewItem(" leading blank", KEND);
    document.NewItem("}", KEND);
    document.NewItem("]", KSTRING, "x", KEND);
    document.NewItem("[", KSTRING, "not raw", KEND);
    document.NewItem("\"quoted\"", KEND);
    document.NewItem("", KSTRING, "empty keyword", KEND);
    document.NewItem("; comment with values", KLONG, 2, KEND);
    document.NewItem("\xE9t\xE9", KEND);
    document.NewChunk(KSTRING, "inner", KEND);
    document.NewItem("{", KEND);
    document.NewItem("Deep", KSTRING, "\"", KEND);
    ExpectRoundTrip(document);

    // A comment does not end an item when the next line starts with a quote, so A collects three
    // values with two comments between them. In the raw blocks, a ']' indented deeper than its '['
    // is content. The last block ends with the text, without a line end, and the tree must keep
    // that difference.
    CKCBL imported;
    ASSERT_EQ(imported.Import("A = x ;first\n\"y\" ;second\n\"z\"\n"
                              "  [ = ASCIIDATA\n   ]\n  raw\n  ]\n"
                              "{ = c\n [ = ASCIIDATA\n x\n]\n}\n"
                              "{ = d\n[ = ASCIIDATA\n ]x\n]\n}\n"
                              "[ = ASCIIDATA\nno line end",
                  -1),
        1);
    EXPECT_EQ(DescribeKcbl(imported),
        "A |Px |C;first |Py |C;second |Pz\n"
        "[ |PASCIIDATA |P   ]\\x0A  raw\\x0A\n"
        "{ |Pc\n  [ |PASCIIDATA |P x\\x0A\n}\n"
        "{ |Pd\n  [ |PASCIIDATA |P ]x\\x0A\n}\n"
        "[ |PASCIIDATA |Pno line end\n");
    ExpectRoundTrip(imported);
}

// Whether a value may be written without quotes depends on its text alone,
// not on how it was read or added.
TEST(KcblWriter, BareValuesFollowTheirTextNotTheirSpelling)
{
    // Each case is imported and exported once. An unknown escape such as \q just loses its
    // backslash, so the result needs no quotes, while x{y is read bare but written quoted.
    struct Case {
        char const* text;
        char const* exported;
    };
    Case const cases[] = {
        { "A = \"Arial\"\n", "A = Arial\n" },
        { "A = \"a\"b\n", "A = ab\n" },
        { "A = \"a\\qb\"\n", "A = aqb\n" },
        { "A = \"a b\"\n", "A = \"a b\"\n" },
        { "A = \"a\\,b\"\n", "A = \"a,b\"\n" },
        { "A = x{y\n", "A = \"x{y\"\n" },
        { "A = x}\n", "A = \"x}\"\n" },
        { "A = \"\"\n", "A = \"\"\n" },
        { "A = \"\", b\n", "A = \"\", b\n" },
        { "A = b, \"\xE9\"\n", "A = b, \"\xE9\"\n" },
    };
    for (Case const& c : cases) {
        CKCBL document;
        ASSERT_EQ(document.Import(c.text, -1), 1) << c.text;
        EXPECT_EQ(Export(document), c.exported) << c.text;
    }
    CKCBL added;
    added.NewItem("A", KSTRING, "Arial", KSTRING, "a b", KSTRING, "", KLONG, -5, KEND);
    EXPECT_EQ(Export(added), "A = Arial, \"a b\", \"\", -5\n");
}

// Long values are scanned many bytes at a time: a byte that needs quotes is
// seen wherever it stands, and a read run of plain bytes ends at every place.
TEST(KcblWriter, LongValuesAreQuotedForAnyByteAnywhere)
{
    constexpr size_t kLength = 40;
    std::string const bare(kLength, 'a');
    CKCBL plain;
    plain.NewItem("A", KSTRING, bare.c_str(), KEND);
    EXPECT_EQ(Export(plain), "A = " + bare + "\n");
    // Each of these bytes is placed at each of the 40 positions, so a scan that works in blocks is
    // tested at every offset within a block and in the rest after the last one. At position 0 an
    // unquoted '{' would open an array and an unquoted ';' a comment.
    for (char const stop : { ' ', '\t', ',', '=', ';', '{', '}', '"', '\x7F', '\xE9', '\x01' }) {
        for (size_t at = 0; at < kLength; ++at) {
            std::string value = bare;
            value[at] = stop;
            CKCBL document;
            document.NewItem("A", KSTRING, value.c_str(), KEND);
            std::string const text = Export(document);
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix: the value must open with a quote.
            EXPECT_EQ(text.rfind("A = \"", 0), 0u) << at << " " << static_cast<int>(stop);
            CKCBL again;
            ASSERT_EQ(again.Import(text.c_str(), -1), 1) << text;
            ASSERT_NE(again.GetString(0), nullptr);
            EXPECT_EQ(std::string(again.GetString(0)), value) << text;
        }
    }
    // The split runs from 1 to 39, so neither piece is empty. The run of 'a' has to end at the
    // comma and the run of 'b' at the semicolon, at every possible length.
    for (size_t at = 1; at < kLength; ++at) {
        std::string const first(at, 'a');
        std::string const second(kLength - at, 'b');
        std::string const text = "A = " + first + "," + second + ";" + first + "\n";
        CKCBL document;
        ASSERT_EQ(document.Import(text.c_str(), -1), 1) << text;
        ASSERT_NE(document.GetString(1), nullptr) << text;
        EXPECT_EQ(std::string(document.GetString(0)), first);
        EXPECT_EQ(std::string(document.GetString(1)), second);
    }
}

// A document built from text items exports as one built with NewItem and
// NewChunk, and reads back the same, whatever the values hold.
TEST(KcblWriter, TextItemsWriteAsTypedItems)
{
    CKCBL typed;
    typed.NewChunk(KSTRING, "module", KSTRING, "a b", KEND);
    typed.NewItem("File", KSTRING, "Arial", KSTRING, "a b", KSTRING, "", KSTRING, "-5", KEND);
    typed.NewItem("File", KSTRING, "x{y", KSTRING, "x}", KSTRING, "a,b", KSTRING, "q\"uote", KSTRING, "semi;colon",
        KSTRING, "eq=ual", KEND);
    typed.NewItem(" ", KEND);
    typed.NewItem("File", KSTRING, "\xE9", KSTRING, "tab\there", KSTRING, "back\\slash", KEND);
    typed.ExitChunk();
    typed.NewChunk(KSTRING, "Delta", KEND);
    typed.ExitChunk();

    using Values = std::vector<std::string_view>;
    CKCBL text;
    // A text item with the keyword "{" opens a chunk and moves into it, as NewChunk does, so it
    // needs its own ExitChunk.
    ASSERT_EQ(text.NewTextItem("{", Values { "module", "a b" }), 1);
    ASSERT_EQ(text.NewTextItem("File", Values { "Arial", "a b", "", "-5" }), 1);
    ASSERT_EQ(text.NewTextItem("File", Values { "x{y", "x}", "a,b", "q\"uote", "semi;colon", "eq=ual" }), 1);
    ASSERT_EQ(text.NewTextItem(" ", Values {}), 1);
    ASSERT_EQ(text.NewTextItem("File", Values { "\xE9", "tab\there", "back\\slash" }), 1);
    ASSERT_EQ(text.ExitChunk(), 1);
    ASSERT_EQ(text.NewTextItem("{", Values { "Delta" }), 1);
    ASSERT_EQ(text.ExitChunk(), 1);
    EXPECT_EQ(Export(text), Export(typed));
    ExpectRoundTrip(text);

    ox::log::CaptureSink sink;
    // The explicit length of 3 carries the NUL into the view; made from the literal alone, the
    // view would end after 'a'. The item is refused as a whole, and the export below shows the
    // document unchanged.
    EXPECT_EQ(text.NewTextItem("Bad", Values { std::string_view("a\0b", 3) }), 0);
    EXPECT_TRUE(sink.Contains("CKCBL::NewTextItem: NUL byte"));
    EXPECT_EQ(Export(text), Export(typed));
}

// Found by the fuzz target: a comment that closes an open array must not be
// written after the array's '}', where reading drops it.
TEST(KcblWriter, CommentAfterAnOpenArrayKeepsItsPlace)
{
    CKCBL document;
    // The '}' in "4}e" is followed by more text, so it does not close the array: "4}e" becomes an
    // element, '=' parts it from 1024, and the ';' ends the array. The next line starts with '}',
    // which closes the chunk, and the rest of that line is ignored.
    ASSERT_EQ(document.Import("{ = module\n File = = TRU.x= {3, 4}e = 1024 ;ytes\n}e = 1024 ;ytes\n}\n", -1), 1);
    EXPECT_EQ(DescribeKcbl(document), "{ |Pmodule\n  File |P |PTRU.x |A{3|4}e|1024} |C;ytes\n}\n");
    ExpectRoundTrip(document);
}

// Found by the fuzz target: raw text under a keyword that only begins with
// '[' is written as a plain value, and must be written the same way again.
TEST(KcblWriter, RawTextUnderAnotherKeywordWritesStably)
{
    CKCBL document;
    // The literal has 18 bytes with a NUL after the 'l'. Although the length reaches past it, the
    // tree shows that the value ends there.
    ASSERT_EQ(document.Import("[T= ASCIIDATA\nl\0uA", 18), 1);
    EXPECT_EQ(DescribeKcbl(document), "[T |PASCIIDATA |Pl\n");
    ExpectRoundTrip(document);
}

TEST(KcblWriter, LongValuesContinueOnQuotedLines)
{
    CKCBL document;
    document.SetMaxLineLength(20);
    std::string const long_text = "a long text with \"quotes\" and \\ that does not fit on one line at all";
    document.NewItem("Key", KSTRING, long_text.c_str(), KSTRING, "abcdefghijklmnopqrstuvwxyz0123456789", KEND);
    std::string const text = Export(document);
    // Continuation lines start under the value: "Key = " is 6 columns wide, hence the 6 blanks
    // before the quote.
    EXPECT_NE(text.find("\"\n      \""), std::string::npos) << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 25u) << line; // a closing quote, ", " and an empty piece may follow
    CKCBL again;
    ASSERT_EQ(again.Import(text.c_str(), -1), 1);
    EXPECT_EQ(DescribeKcbl(again), DescribeKcbl(document));
    EXPECT_STREQ(again.GetString(0), long_text.c_str());
}

// Exact text of long lines: a quoted value breaks once its column passes the
// line length less 2, continuing at the column after " = "; a quote that has
// no room left opens anyway (an empty piece the reader joins); array elements
// that need no quotes are written as they are, whatever their column.
TEST(KcblWriter, LineBreaksFollowTheColumnRule)
{
    // The builders are lambdas without captures, which convert to the plain function pointer in
    // this struct.
    struct Case {
        char const* name;
        void (*build)(CKCBL&);
        char const* text;
    } const cases[] = {
        { "long value", [](CKCBL& d) { d.NewItem("K", KSTRING, "abcdefghijklmnop", KEND); },
            "K = \"abcdef\"\n    \"ghijkl\"\n    \"mnop\"\n" },
        { "escapes", [](CKCBL& d) { d.NewItem("K", KSTRING, "a\"b\"cdefgh", KEND); },
            "K = \"a\\\"b\\\"\"\n    \"cdefgh\"\n" },
        { "no room after a comma", [](CKCBL& d) { d.NewItem("K", KSTRING, "abcdef", KSTRING, "x y", KEND); },
            "K = abcdef, \"\"\n    \"x y\"\n" },
        { "bare elements past the end",
            [](CKCBL& d) {
                int32_t const values[] = { 1000, 2000, 3000, 4000 };
                d.NewItem("A", KLONGARRAY, 4, values, KEND);
            },
            "A = { 1000, 2000, 3000, 4000}\n" },
    };
    for (auto const& c : cases) {
        CKCBL document;
        // The limit is 12 - 2 = 10. In "K = \"abcdef", the prefix takes 4 columns, the quote 1 and
        // the letters 6, which makes 11, so the piece closes after 'f'. An escaped quote counts as
        // two columns, so a\"b\" also reaches 11. After "K = abcdef, " the column is already 12,
        // so the opening quote is closed at once and the value starts on the next line.
        document.SetMaxLineLength(12);
        c.build(document);
        EXPECT_EQ(Export(document), c.text) << c.name;
        // The expected text is imported as well, so a layout listed here must also be one the
        // reader joins back into the same values.
        ExpectReadsBack(document, c.text);
    }
}

// Array elements are written as they are, so an empty element is nothing
// between its commas; only a lone empty element is quoted, as "{ }" is the
// empty array.
TEST(KcblWriter, EmptyArrayElementsAreWrittenEmpty)
{
    CKCBL document;
    ASSERT_EQ(document.Import("K = {a, , b}, {a,}, {, a}, {\"\"}, {}", -1), 1);
    // {a,} has two elements, and its trailing comma has to survive or one would be lost. {""} and
    // {} look alike in the tree, so in the round trip only the comparison of the texts can tell
    // them apart.
    EXPECT_EQ(Export(document), "K = { a, , b}, { a, }, { , a}, { \"\"}, { }\n");
    ExpectRoundTrip(document);
}

// A raw item made with NewItem ("[" with "ASCIIDATA" as its next-to-last value)
// is written as a raw block, its ']' indented one step less than the item.
TEST(KcblWriter, RawItemsFromNewItemAreWrittenAsRawBlocks)
{
    struct Case {
        uint32_t tabSize;
        int depth;
        char const* text;
    } const cases[] = {
        { 1, 0, "[ = ASCIIDATA\nline one\n  line two\n]\n" },
        { 1, 1, "{ = c\n [ = ASCIIDATA\nline one\n  line two\n]\n}\n" },
        { 2, 2, "{ = c\n  { = c\n    [ = ASCIIDATA\nline one\n  line two\n  ]\n  }\n}\n" },
    };
    for (auto const& c : cases) {
        CKCBL document;
        // With a tab size of 2 and a depth of 2 the '[' has 4 blanks and its ']' has 2; at depth 0
        // both have none. The raw lines get no indent, since added blanks would become part of
        // their text.
        document.SetTabSize(c.tabSize);
        for (int i = 0; i < c.depth; ++i)
            document.NewChunk(KSTRING, "c", KEND);
        document.NewItem("[", KSTRING, "ASCIIDATA", KSTRING, "line one\n  line two\n", KEND);
        EXPECT_EQ(Export(document), c.text) << c.depth;
        ExpectReadsBack(document, c.text);
    }
}

// A keyword is written unchanged wherever reading it back gives it again; a
// '{' inside a keyword is such a character.
TEST(KcblWriter, KeywordsWithABraceStayUnquoted)
{
    CKCBL document;
    // The same brace forces quotes in a value, where x{y is written as "x{y"; a keyword does not
    // need them.
    document.NewItem("a{b", KLONG, 1, KEND);
    document.NewItem("{x", KEND);
    EXPECT_EQ(Export(document), "a{b = 1\n{x\n");
    ExpectRoundTrip(document);
}

TEST(KcblWriter, GetLineWalksLikeExport)
{
    // The using-declaration makes GetLine callable from the test.
    struct LineWriter : CKCBL {
        using CKCBL::GetLine;
    } document;
    ASSERT_EQ(document.Import("A = 1\n{ = c\n B = 2\n}\nC", -1), 1);
    std::string joined;
    // The indent is handed back to every call, so the depth reached by one line carries over to
    // the next.
    int32_t indent = 0;
    char line[256];
    for (;;) {
        int32_t const length = document.GetLine(line, sizeof line, &indent, 0, 0);
        if (length < 0)
            break;
        // A negative length ends the walk. A length of 0 would add nothing and could keep the loop
        // running, so it stops the test.
        ASSERT_GT(length, 0);
        joined.append(line, static_cast<size_t>(length));
    }
    // The walk has moved the document's cursor to its end, so it is put back on the first item
    // before the export.
    document.MainChunk();
    document.FirstItem();
    EXPECT_EQ(joined, Export(document));
}

TEST(KcblGetters, TypedValues)
{
    CKCBL document;
    // Values are numbered from 0: the array is 7, the empty value between two commas is 8,
    // 99999999999 is 9, and 11 lies past the end.
    ASSERT_EQ(document.Import("V = 42, -7x, 4294967295, -1, 2.5, 12.30, abc, {1, 2, 3}, , 99999999999, yes", -1), 1);
    int32_t l = 0;
    uint32_t u = 0;
    double d = 0;
    float f = 0;
    xmoney m;
    EXPECT_EQ(document.GetLong(0, &l), 1);
    EXPECT_EQ(l, 42);
    EXPECT_EQ(document.GetLong(1, &l), 1); // trailing text is not looked at
    EXPECT_EQ(l, -7);
    EXPECT_EQ(document.GetULong(2, &u), 1);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(document.GetULong(3, &u), 1);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(document.GetLong(2, &l), 0); // out of the 32-bit range
    EXPECT_EQ(document.GetLong(9, &l), 0);
    EXPECT_EQ(document.GetDouble(4, &d), 1);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(document.GetFloat(4, &f), 1);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(document.GetMoney(5, &m), 1);
    EXPECT_TRUE(m == xmoney("12.3"));
    EXPECT_EQ(document.GetMoney(6, &m), 0); // not a number: a failure, the value kept
    EXPECT_TRUE(m == xmoney("12.3"));
    EXPECT_EQ(document.GetLong(6, &l), 0);
    EXPECT_EQ(document.GetLong(7, &l), 0); // an array
    EXPECT_EQ(document.GetLong(8, &l), 0); // empty
    EXPECT_EQ(document.GetLong(11, &l), 0); // absent
    EXPECT_EQ(document.GetLong(-1, &l), 0);
    EXPECT_EQ(document.GetLong(0, nullptr), 0);
    // The -7 read from value 1 is still there, so none of the failed calls since then has written
    // to its output.
    EXPECT_EQ(l, -7);
    // An array reports 3 and an absent value 2.
    EXPECT_EQ(document.GetDataType(7), 3);
    EXPECT_EQ(document.GetDataType(11), 2);

    int32_t longs[3] = {};
    double doubles[3] = {};
    int32_t count = 0;
    EXPECT_EQ(document.GetNumArrayItems(7, &count), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(document.GetNumArrayItems(0, &count), 0);
    EXPECT_EQ(document.GetLongArray(7, longs, 3), 1);
    EXPECT_EQ(longs[2], 3);
    // Asking for fewer elements than the array holds is allowed; asking for 4 of 3, below, fails.
    EXPECT_EQ(document.GetDoubleArray(7, doubles, 2), 1);
    EXPECT_EQ(doubles[1], 2.0);
    EXPECT_EQ(document.GetLongArray(7, longs, 4), 0); // the array ends first
    EXPECT_EQ(document.GetLongArray(0, longs, 1), 0); // no array
}

TEST(KcblGetters, Bool)
{
    // The 7 in the result column is the value set before the call: text that is no known word,
    // such as "on", "2" or an empty value, must leave the output alone.
    struct Case {
        char const* text;
        int32_t result;
        int value;
    } const cases[] = {
        { "yes", 1, 1 },
        { "1", 1, 1 },
        { "True", 1, 1 },
        { "TRUE", 1, 1 },
        { "no", 1, 0 },
        { "0", 1, 0 },
        { "False", 1, 0 },
        { "on", 0, 7 },
        { "", 0, 7 },
        { "2", 0, 7 },
    };
    for (auto const& c : cases) {
        CKCBL document;
        ASSERT_EQ(document.NewItem("B", KSTRING, c.text, KEND), 1);
        int value = 7;
        EXPECT_EQ(document.GetBool(0, &value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(KcblGetters, GetItemReadsAWholeItem)
{
    CKCBL document;
    ASSERT_EQ(document.Import("Other = 1\nLimit = 7, Daily, TRUE, 12.5, {1, 2}\n", -1), 1);
    uint32_t id = 0;
    // Five letters and the NUL. The size given to GetItem after KSTRING counts letters only, so 5
    // fits "Daily" and 4, further down, fails.
    char name[6] = {};
    int active = 0;
    xmoney amount;
    int32_t pair[2] = {};
    // The keyword is matched without regard to case, and the search passes over Other. It also
    // leaves Limit as the current item, which the calls with a null keyword below depend on.
    EXPECT_EQ(document.GetItem(
                  "limit", KULONG, &id, KSTRING, 5, name, KBOOL, &active, KMONEY, &amount, KLONGARRAY, 2, pair, KEND),
        1);
    EXPECT_EQ(id, 7u);
    EXPECT_STREQ(name, "Daily");
    EXPECT_EQ(active, 1);
    EXPECT_TRUE(amount == xmoney("12.5"));
    EXPECT_EQ(pair[1], 2);
    // The current item without a keyword; too short a buffer; a value too many.
    EXPECT_EQ(document.GetItem(nullptr, KULONG, &id, KEND), 1);
    EXPECT_EQ(document.GetItem(nullptr, KULONG, &id, KSTRING, 4, name, KEND), 0);
    EXPECT_EQ(document.GetItem(nullptr, KULONG, &id, KSTRING, 5, name, KBOOL, &active, KMONEY, &amount, KLONGARRAY, 2,
                  pair, KLONG, &pair[0], KEND),
        0);
    EXPECT_EQ(document.GetItem(nullptr, KLONGARRAY, 70000, pair, KEND), 0);
    EXPECT_EQ(document.GetItem("Missing", KEND), 0);
}

TEST(KcblGetters, GetStringCopiesValueZero)
{
    CKCBL document;
    ASSERT_EQ(document.Import("Name = Lobby\nEmpty\n", -1), 1);
    char* copy = nullptr;
    EXPECT_EQ(document.GetString("name", &copy, true), 1);
    EXPECT_STREQ(copy, "Lobby");
    ox::log::CaptureSink sink;
    EXPECT_EQ(document.GetString("Empty", &copy, true), 0);
    // The pointer still held the copy of "Lobby" before this call, so a failure has to reset it to
    // null.
    EXPECT_EQ(copy, nullptr);
    EXPECT_TRUE(sink.Contains("CKCBL::GetString: Failed to get string: Empty"));
    EXPECT_EQ(document.GetString("Missing", &copy, true), 0);
    EXPECT_TRUE(sink.Contains("CKCBL::GetString: Unable to find item: Missing"));
    // The sink is emptied so that the check for no lines covers only the next call, whose false
    // argument turns the message off.
    sink.Clear();
    EXPECT_EQ(document.GetString("Missing", &copy, false), 0);
    EXPECT_TRUE(sink.Lines().empty());
    // A null keyword is logged even with that argument false.
    EXPECT_EQ(document.GetString(nullptr, &copy, false), 0);
    EXPECT_TRUE(sink.Contains("CKCBL::GetString: Missing variable(s)."));
}

TEST(KcblCursor, FindItemAndRestartMode)
{
    CKCBL document;
    ASSERT_EQ(document.Import("File = a\nOther\nFile = b\nfile = c, x\n", -1), 1);
    ASSERT_EQ(document.FindItem("File"), 1);
    EXPECT_STREQ(document.GetString(0), "a");
    ASSERT_EQ(document.FindItem("File"), 1); // the search starts at the current item
    EXPECT_STREQ(document.GetString(0), "a");
    document.NextItem(0);
    ASSERT_EQ(document.FindItem("File"), 1);
    EXPECT_STREQ(document.GetString(0), "b");
    // Further arguments are compared with the item's values, again without regard to case, so only
    // "file = c, x" matches. That is the last item, which makes the next step move past the end.
    EXPECT_EQ(document.FindItem("FILE", "C", "X"), 1);
    document.NextItem(0);
    EXPECT_EQ(document.FindItem("File"), 1); // restart mode 1 wraps to the first
    EXPECT_STREQ(document.GetString(0), "a");
    EXPECT_EQ(document.FindItem("File", "zz"), 0);

    document.RestartMode(0);
    document.FirstItem();
    // Four steps pass all four items, leaving no current item. In mode 0 the search does not wrap,
    // so it finds nothing although three items match.
    document.NextItem(0);
    document.NextItem(0);
    document.NextItem(0);
    document.NextItem(0);
    EXPECT_EQ(document.ItemExists(), 0);
    EXPECT_EQ(document.FindItem("File"), 0);
}

TEST(KcblCursor, ChunksAndWalking)
{
    CKCBL document;
    ASSERT_EQ(document.Import("A\n{ = one\n B\n { = two\n  C\n }\n}\n{ = empty\n}\nD", -1), 1);
    EXPECT_EQ(document.ItemType(), 1);
    ox::log::CaptureSink sink;
    // A named search looks only at the current chunk's own items, and "two" lies inside "one".
    EXPECT_EQ(document.EnterChunk("two", true), 0); // not at the top level
    EXPECT_TRUE(sink.Contains("CKCBL::EnterNamedChunk: Can't find chunk named two."));
    EXPECT_EQ(document.EnterChunk("", true), 0);
    EXPECT_TRUE(sink.Contains("CKCBL::EnterNamedChunk: Chunk name is missing."));
    ASSERT_EQ(document.EnterChunk("ONE", true), 1);
    EXPECT_STREQ(document.GetKeyword(), "B");
    // The push remembers "one", so that the pop can return to it from inside "two" without an
    // ExitChunk. Each chunk keeps its own cursor, and FindSubChunk had moved the one in "one" to
    // the '{' of "two".
    document.PushChunk();
    ASSERT_EQ(document.FindSubChunk("two"), 1);
    EXPECT_EQ(document.ItemType(), 2);
    ASSERT_EQ(document.EnterChunk(), 1);
    EXPECT_STREQ(document.GetKeyword(), "C");
    document.PopChunk();
    EXPECT_STREQ(document.GetKeyword(), "{"); // the cursor inside stayed on "two"
    EXPECT_EQ(document.ExitChunk(), 1);
    // The exit before it reached the top level, which cannot be left.
    EXPECT_EQ(document.ExitChunk(), 0);

    ASSERT_EQ(document.EnterChunk("empty", true), 1);
    EXPECT_EQ(document.FirstItem(), 0);
    EXPECT_EQ(document.ItemExists(), 0);
    EXPECT_EQ(document.ItemType(), 0);

    // A walk with NextItem(1) visits every item in order.
    document.MainChunk();
    document.FirstItem();
    std::string visited;
    // NextItem(1) steps down into chunks. The walk ends after C, the last item of the innermost
    // chunk, so the string holds neither the '{' of "empty" nor D.
    while (document.ItemExists()) {
        visited += document.GetKeyword();
        document.NextItem(1);
    }
    EXPECT_EQ(visited, "A{B{C");
}

TEST(KcblEditing, NewReplaceKill)
{
    CKCBL document;
    ASSERT_EQ(document.NewItem("A", KLONG, 1, KEND), 1);
    ASSERT_EQ(document.NewItem("C", KLONG, 3, KEND), 1);
    // New items go in after the current one, so the cursor is moved back to A to get B between A
    // and C.
    document.FirstItem();
    ASSERT_EQ(document.NewItem("B", KLONG, 2, KEND), 1); // after the current item
    EXPECT_STREQ(document.GetKeyword(), "B");
    // The item is found without regard to case but takes the keyword as given here, so the tree
    // below shows a lower-case b.
    ASSERT_EQ(document.ReplaceItem("b", KSTRING, "two", KEND), 1);
    EXPECT_EQ(DescribeKcbl(document), "A |P1\nb |Ptwo\nC |P3\n");
    document.FindItem("C");
    ASSERT_EQ(document.ReplaceItem(nullptr, KLONG, 33, KEND), 1);
    EXPECT_EQ(DescribeKcbl(document), "A |P1\nb |Ptwo\nC |P33\n");
    EXPECT_EQ(document.ReplaceItem("Missing", KLONG, 1, KEND), 0);

    ox::log::CaptureSink sink;
    // The cast gives the null the type of a string argument. The replacement is refused before the
    // old item is given up.
    EXPECT_EQ(document.ReplaceItem("A", KSTRING, static_cast<char const*>(nullptr), KEND), 0);
    EXPECT_TRUE(sink.Contains("Tried to add NULL string in keyword \"A\""));
    EXPECT_EQ(DescribeKcbl(document), "A |P1\nb |Ptwo\nC |P33\n"); // nothing lost

    document.FindItem("b");
    ASSERT_EQ(document.NewChunk(KSTRING, "inner", KEND), 1);
    document.NewItem("X", KEND);
    // The push remembers the inner chunk, which KillItem then removes with its parent item. The
    // later PopChunk must cope with the chunk being gone.
    document.PushChunk();
    document.ExitChunk();
    ASSERT_EQ(document.KillItem(), 1); // the chunk with everything in it
    // After a removal the cursor stands on the item that followed; when the last item is removed,
    // as at the end, there is no current item.
    EXPECT_STREQ(document.GetKeyword(), "C");
    document.PopChunk(); // the pushed chunk went with the item
    EXPECT_EQ(DescribeKcbl(document), "A |P1\nb |Ptwo\nC |P33\n");

    document.MainChunk();
    document.FirstItem();
    document.NextItem(0);
    document.NextItem(0);
    ASSERT_EQ(document.KillItem(), 1); // the last item
    EXPECT_EQ(document.ItemExists(), 0);
}

TEST(KcblEditing, TheSentinelStays)
{
    CKCBL document;
    ASSERT_EQ(document.Import("; I don't exist\nA", -1), 1);
    document.MainChunk();
    // A user's comment with the sentinel's text is an ordinary item.
    ASSERT_STREQ(document.GetKeyword(), "; I don't exist");
    // This item can be removed although its text equals the sentinel's, so the sentinel is not
    // recognised by its text.
    EXPECT_EQ(document.KillItem(), 1);
    document.FirstItem();
    // An empty chunk has only its sentinel to stand on, and that one can be neither removed nor
    // replaced.
    document.NewChunk(KSTRING, "c", KEND);
    // Inside a new chunk the cursor stands on its sentinel.
    EXPECT_STREQ(document.GetKeyword(), "; I don't exist");
    EXPECT_EQ(document.KillItem(), 0);
    EXPECT_EQ(document.ReplaceItem(nullptr, KEND), 0);
}

TEST_F(TempFolder, KcblLoadAndSave)
{
    // The file starts with a byte order mark and leaves its chunk open. The saved file has no
    // mark, and the chunk is closed.
    Put(At("bom.lst"), "\xEF\xBB\xBF{ = module, Lobby\n File = TRUE, a/b.xrs");
    CKCBL document;
    ASSERT_EQ(document.Load(At("bom.lst").c_str()), 1);
    EXPECT_EQ(DescribeKcbl(document), "{ |Pmodule |PLobby\n  File |PTRUE |Pa/b.xrs\n}\n");
    ASSERT_EQ(document.Save(At("saved.lst").c_str()), 1);
    EXPECT_EQ(Get(At("saved.lst")), "{ = module, Lobby\n File = TRUE, a/b.xrs\n}\n");

    CKCBL big;
    // Enough items to make a large file, which must equal the text exported to memory byte for
    // byte.
    for (int i = 0; i < 20000; ++i)
        big.NewItem("Item", KLONG, i, KSTRING, "some text", KEND);
    ASSERT_EQ(big.Save(At("big.lst").c_str()), 1);
    EXPECT_EQ(Get(At("big.lst")), Export(big));

    ox::log::CaptureSink sink;
    EXPECT_EQ(document.Load(At("missing.lst").c_str()), 0);
    EXPECT_TRUE(sink.Contains("CKCBL::Load: Unable to open file: "));
    // The length of 7 keeps the NUL and the 'B' in the string. Text after a NUL makes the load
    // fail, while the padded file below has only further NULs there and loads.
    Put(At("nul.lst"), std::string("A = 1\0B", 7));
    EXPECT_EQ(document.Load(At("nul.lst").c_str()), 0);

    // The text ends at its NUL: NUL padding after it is no part of it.
    Put(At("padded.lst"), std::string("A = 1\n\0\0", 8));
    EXPECT_EQ(document.Load(At("padded.lst").c_str()), 1);
    EXPECT_EQ(DescribeKcbl(document), "A |P1\n");
}
