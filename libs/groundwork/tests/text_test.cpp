/*
 * Checks the text helpers: URL escapes, trimming, case, bounded formatting, memory fills, UTF-8
 * conversion, uuencoding and byte swapping. Each test feeds literal input to free functions and
 * compares the exact output, with most of the weight on limits: buffers one byte short, broken
 * sequences, empty and null input. The tests share no data, but the process locale is global, so
 * the formatting test sets it back before it ends.
 */
#include "groundwork/text/stringhelpers.h"
#include "groundwork/text/unicode.h"
#include "groundwork/text/uucode.h"
#include "groundwork/text/xstring.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

TEST(StringHelpers, UrlEncodingRoundTripsAndKeepsBrokenEscapes)
{
    EXPECT_EQ(xURLEncode("a b&c"), "a+b%26c");
    // Escapes are written with lower-case hex digits, and the byte 0xff must come out as two
    // digits even where char is signed.
    EXPECT_EQ(xURLEncode(std::string("\xff/Z9")), "%ff%2fZ9");
    EXPECT_EQ(xURLDecode(std::string("a+b%26c")), "a b&c");
    EXPECT_EQ(xURLDecode(std::string("%41%4a%4A")), "AJJ");
    // A '%' without two hex digits stays as it is; nothing reads past the end.
    EXPECT_EQ(xURLDecode(std::string("100%")), "100%");
    // Both escapes are broken: 'g' is not a hex digit, and "%2" ends after one digit.
    EXPECT_EQ(xURLDecode(std::string("%g1%2")), "%g1%2");
    // Decoding can overwrite its own input because the result is never longer than the source:
    // here 7 characters shrink to 5.
    char inPlace[] = "x%20y+z";
    xURLDecode(inPlace);
    EXPECT_STREQ(inPlace, "x y z");
}

TEST(StringHelpers, TrimmingFollowsEachFunctionsSet)
{
    EXPECT_EQ(trimRight("ab  ", " "), "ab");
    EXPECT_EQ(trimLeft("xxab", "x"), "ab");
    EXPECT_EQ(trim("   ", " "), "");
    EXPECT_EQ(trim(" \tab\t ", " \t"), "ab");
    // A text made up of blanks alone is left as it is by TrimRight, whereas trim above reduces the
    // same text to nothing.
    std::string spaces = "   ";
    TrimRight(spaces);
    EXPECT_EQ(spaces, "   ");
    std::string padded = "\t a b \t";
    TrimLeft(padded);
    TrimRight(padded);
    EXPECT_EQ(padded, "a b");
    EXPECT_TRUE(empty("   "));
    // A tab counts as content here, although TrimLeft and TrimRight do strip tabs.
    EXPECT_FALSE(empty(" \t "));
}

TEST(StringHelpers, CaseAndReplace)
{
    EXPECT_EQ(MakeUpperCase("abC1"), "ABC1");
    EXPECT_EQ(MakeLowerCase("AbC1"), "abc1");
    EXPECT_TRUE(StrICmp("Hello", "hELLO"));
    EXPECT_FALSE(StrICmp("Hello", "Hell"));
    // "ALPHA" equals "Alpha" under this ordering, so the set keeps the one inserted first and
    // holds two names.
    std::set<std::string, NoCaseCompare> names { "beta", "Alpha", "ALPHA" };
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(*names.begin(), "Alpha");
    std::string text = "aaa";
    // Inserted text is not searched again: three matches give six letters, where a rescan would
    // find a new "a" without end.
    Replace(text, "a", "aa");
    EXPECT_EQ(text, "aaaaaa");
    // An empty search text would match at every position, so it changes nothing.
    Replace(text, "", "x");
    EXPECT_EQ(text, "aaaaaa");
}

TEST(XString, SetOperationsAndStuffing)
{
    // "a%%b" takes 5 bytes with its terminator. A size of 6 is accepted; with 5 the call gives up
    // and returns the source pointer itself, which the pointer comparison below checks.
    char buffer[6];
    EXPECT_STREQ(xStuffSet("a%b", buffer, 6, "%"), "a%%b");
    char const* source = "a%b";
    EXPECT_EQ(xStuffSet(source, buffer, 5, "%"), source);
    EXPECT_EQ(xStuffSet("abc", buffer, 6, "%"), std::string("abc"));
    EXPECT_EQ(xStrCntSet("a,b;c", ",;"), 2u);
    EXPECT_EQ(xStrCntSet(nullptr, ","), 0u);
    // A writable array is needed, as the characters are removed in place.
    char removed[] = "a,b;c";
    EXPECT_STREQ(xStrRemoveSet(removed, ",;"), "abc");
    EXPECT_EQ(xStrHasContentMD5("d41d8cd98f00b204e9800998ecf8427e"), 0);
    EXPECT_EQ(xStrHasContentMD5("x"), 1);
    EXPECT_EQ(xStrHasContent(""), 0);
    // The calls below append, so the line must start as a terminated string.
    char line[64] = "";
    xStrcatVariableTRUEFALSE(line, "a=", 1);
    xStrcatVariableTRUEFALSE(line, ",b=", 0);
    // Values other than 0 and 1 are written as numbers, so -7 stays visible in the line.
    xStrcatVariableTRUEFALSE(line, ",c=", -7);
    xStrcatVariableSTRING(line, ",d=", "x");
    EXPECT_STREQ(line, "a=TRUE,b=FALSE,c=-7,d=x");
    char* copy = xStrndup("abcdef", 3);
    EXPECT_STREQ(copy, "abc");
    // The copy belongs to the caller and was made as an array.
    delete[] copy;
    EXPECT_EQ(xStrdup(nullptr), nullptr);
    EXPECT_EQ(xStricmp("ABC", "abc"), 0);
    EXPECT_EQ(xStrnicmp("ABCx", "abcy", 3), 0);
}

TEST(XString, MemoryFills)
{
    unsigned char bytes[8] = {};
    // Two 3-byte units are written from an odd address, filling bytes 1 to 6 with the high byte
    // first. The zeros at both ends show that nothing was written outside.
    xMemset24(bytes + 1, 0x112233, 2);
    unsigned char const expected24[8] = { 0, 0x11, 0x22, 0x33, 0x11, 0x22, 0x33, 0 };
    EXPECT_EQ(std::memcmp(bytes, expected24, 8), 0);
    uint16_t words[5] = {};
    // The count is in 16-bit words even when the target is passed as bytes: 4 fills words 0 to 3
    // and leaves word 4 alone.
    xMemset16(reinterpret_cast<unsigned char*>(words) + 0, 0xBEEF, 4);
    EXPECT_EQ(words[3], 0xBEEF);
    EXPECT_EQ(words[4], 0);
    xMemset16(words, 1, 0);
    EXPECT_EQ(words[0], 0xBEEF);
    char block[] = "abc";
    EXPECT_EQ(xCheckForCharInBlock(block, block + 3, 'c'), 1);
    // The end pointer is exclusive, so block + 2 covers just 'a' and 'b'.
    EXPECT_EQ(xCheckForCharInBlock(block, block + 2, 'c'), 0);
    EXPECT_EQ(xCheckForCharInBlock(block, 3u, 'b'), 1);
}

TEST(XString, SnprintfCutsWithMinusOneAndIgnoresTheLocale)
{
    char buffer[8];
    // Text that does not fit is cut to 7 characters plus a terminator, and -1 reports the cut in
    // place of a length.
    EXPECT_EQ(xSnprintf(buffer, sizeof buffer, "%s", "0123456789"), -1);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(xSnprintf(buffer, sizeof buffer, "%d", 42), 2);
    EXPECT_EQ(xSnprintf(buffer, 0, "x"), -1);
    // A decimal-comma locale, when the machine has one, must not leak in.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
        EXPECT_EQ(xSnprintf(buffer, sizeof buffer, "%.2f", 1.5), 4);
        EXPECT_STREQ(buffer, "1.50");
        // The locale belongs to the whole process; left as it is, later tests would format numbers
        // with a decimal comma.
        std::setlocale(LC_ALL, "C");
    }
}

TEST(Unicode, DecodesAndRefusesInvalidForms)
{
    // A refused form gives -1 and still moves the position on, so a caller can continue. In
    // "\xE2\x82x" the advance is 2: the two bytes already matched are passed over and 'x' is left
    // to be read next.
    struct Case {
        std::string bytes;
        int value;
        int advance;
    } const cases[] = {
        { "A", 'A', 1 }, { "\xC3\xA9", 0xE9, 2 }, { "\xE2\x82\xAC", 0x20AC, 3 }, { "\xF0\x9F\x98\x80", 0x1F600, 4 },
        { "\xC0\x80", -1, 1 }, // overlong two-byte form
        { "\xE0\x80\x80", -1, 1 }, // overlong three-byte form
        { "\xF0\x80\x80\x80", -1, 1 }, // overlong four-byte form
        { "\x80", -1, 1 }, // stray continuation byte
        { "\xF8\x88\x80\x80\x80", -1, 1 }, { "\xC3", -1, 1 }, // missing continuation at the end
        { "\xE2\x82x", -1, 2 }, // wrong continuation
    };
    for (auto const& c : cases) {
        int position = 0;
        EXPECT_EQ(ConvertUTF8toUSC4Char(c.bytes, position), c.value) << testing::PrintToString(c.bytes);
        EXPECT_EQ(position, c.advance) << testing::PrintToString(c.bytes);
    }
    // The position already stands at the end of the text, so there is no byte to decode.
    int position = 1;
    EXPECT_EQ(ConvertUTF8toUSC4Char("a", position), -1);
}

TEST(Unicode, EncodesAndConvertsStrings)
{
    std::string out;
    EXPECT_TRUE(ConvertUSC4CharToUTF8(0x20AC, out));
    EXPECT_EQ(out, "\xE2\x82\xAC");
    // 0x10FFFF is the last Unicode code point, so this is the first value above the range. A
    // refusal leaves the output as it was.
    EXPECT_FALSE(ConvertUSC4CharToUTF8(0x110000, out));
    EXPECT_FALSE(ConvertUSC4CharToUTF8(-5, out));
    EXPECT_EQ(out, "\xE2\x82\xAC");

    // Four slots hold three characters and the closing 0, so the five characters of the input are
    // cut after the first 'l'.
    int chars[4];
    ConvertUFT8StringToUCS4("h\xC3\xA9llo", chars, 4);
    int const expected[4] = { 'h', 0xE9, 'l', 0 };
    EXPECT_TRUE(IsStringEqual(chars, expected));
    EXPECT_EQ(GetStringLength(chars), 3);
    // Conversion stops at the stray byte, and the 'z' behind it is lost.
    ConvertUFT8StringToUCS4("a\x80z", chars, 4);
    EXPECT_EQ(GetStringLength(chars), 1);

    std::string back;
    EXPECT_TRUE(ConvertUCS2StringToUTF8(expected, back));
    EXPECT_EQ(back, "h\xC3\xA9l");
    // Counting stops at the first invalid byte as well: h, é and l make 3, and "zz" is not
    // reached.
    EXPECT_EQ(GetStringUTF8Length("h\xC3\xA9l\xFFzz"), 3);
    EXPECT_EQ(ConvertHTMLAnsiToUTF8("x&#233;y"), "x\xC3\xA9y");
    EXPECT_EQ(ConvertHTMLAnsiToUTF8("a&#65b"), "a5b"); // no ";": "&#6" is dropped
    // A number too large for a code point ends the conversion: the entity and the "b" after it are
    // both missing.
    EXPECT_EQ(ConvertHTMLAnsiToUTF8("a&#99999999999;b"), "a");
}

TEST(UUCode, EncodesLinesOfFortyFiveAndDecodesBack)
{
    char text[16];
    // Three bytes become a length character, four data characters and a newline. '#' is 32 + 3,
    // the length shifted into the printable range.
    ASSERT_EQ(UUEncode("Cat", text, 3), 6u);
    EXPECT_EQ(std::string(text, 6), "#0V%T\n");
    char bytes[64];
    EXPECT_EQ(UUDecode(text, bytes, 6), 3u);
    EXPECT_EQ(std::string(bytes, 3), "Cat");

    // One byte more than a full line of 45, to force a second line. The values i * 7 run past 255
    // and wrap, so bytes with the top bit set are covered too.
    std::string data(46, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    char encoded[128];
    uint32_t const length = UUEncode(data.data(), encoded, 46);
    // The first line has 15 groups of four, the second has one, and both add a length character
    // and a newline: 62 + 6 = 68.
    EXPECT_EQ(length, 4u * 15 + 2 + 4u * 1 + 2);
    EXPECT_EQ(encoded[0], 'M');
    char decoded[128];
    ASSERT_EQ(UUDecode(encoded, decoded, length), 46u);
    EXPECT_EQ(std::string(decoded, 46), data);
    EXPECT_EQ(UUEncode("", encoded, 0), 0u);
    // '`' stands for 0 like ' ', and a zero-length line ends the text.
    EXPECT_EQ(UUDecode("!``\n`\n!!!\n", decoded, 10), 1u);
    EXPECT_EQ(decoded[0], 0);
}

#include "groundwork/file/byteorder.h"

TEST(ByteOrder, SwapsBetweenMachineAndBigEndianOrder)
{
    ASSERT_EQ(GetByteSwapping(), BYTESWAPPING_LITTLEENDIAN); // the machines this runs on
    EXPECT_EQ(ByteSwap(uint32_t { 0x01020304u }), 0x04030201u);
    // -2 is 0xFFFFFFFE, whose bytes reversed give 0xFEFFFFFF.
    EXPECT_EQ(ByteSwap(int32_t { -2 }), static_cast<int32_t>(0xFEFFFFFFu));
    EXPECT_EQ(ByteSwap(uint16_t { 0x0102 }), 0x0201);
    EXPECT_EQ(ByteSwap(ByteSwap(1.25)), 1.25);
    EXPECT_EQ(ByteSwap(ByteSwap(-3.5f)), -3.5f);
    // Swapping twice would also pass if the swap did nothing, so a single swap must change the
    // value.
    EXPECT_NE(ByteSwap(1.25), 1.25);
}
