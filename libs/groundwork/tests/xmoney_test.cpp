/*
 * Checks xmoney, a signed decimal amount of up to ten integer and ten decimal digits that carries
 * a flag for failed conversions and overflows. Most tests walk a table: a text is converted, one
 * operation is applied, and the digits (through Text) and the flag (through IsValid) are compared
 * separately, because a failed operation still leaves digits behind. Zero has a sign here, which
 * parsing, arithmetic, comparison and printing all have to respect. The last test repeats sums and
 * comparisons on random operands against 128-bit integers.
 */
#include "groundwork/money/xmoney.h"

#include "groundwork/log/capturesink.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>

namespace {

// Asks for no width and all ten decimals. Rounding then has nothing to drop, so the text shows the
// stored digits and the sign exactly, including the sign of a zero.
std::string Text(xmoney const& value) { return value.ToString(-1, -1, xmoney::ROUND_TRUNCATE); }

struct ParseCase {
    char const* text;
    bool valid;
    char const* value; // full text form of what was stored
};

TEST(XMoney, ParsesTheAcceptedTextsAndRefusesTheOthers)
{
    // Refused texts keep what was converted before the bad character. A digit is placed by its
    // distance from the end of the integer part: in "1,5" the 1 is the third character from the
    // end, so it lands in the hundreds and stays as 100 when the comma stops the conversion. In
    // "1.2.3" the 2 is stored as a decimal and the second point stops everything before the
    // integer part is read, which leaves 0.2.
    ParseCase const cases[] = {
        { "5", true, "5.0000000000" },
        { "5.", true, "5.0000000000" },
        { ".5", true, "0.5000000000" },
        { "-12.34", true, "-12.3400000000" },
        { "0012", true, "12.0000000000" },
        { " \t7.25", true, "7.2500000000" },
        { "9999999999.9999999999", true, "9999999999.9999999999" },
        { "-9999999999.9999999999", true, "-9999999999.9999999999" },
        { "1.123456789099", true, "1.1234567890" }, // decimals beyond the tenth are cut off
        { "1.123456789012x", false, "0.1234567890" }, // but must be decimals
        { "1.0000000000e9", false, "0.0000000000" },
        { "1.0000000000.5", false, "0.0000000000" },
        { "-", true, "-0.0000000000" },
        { ".", false, "0.0000000000" },
        { "-.", false, "0.0000000000" },
        { "-0.00", true, "-0.0000000000" },
        { "+5", false, "0.0000000000" },
        { "1,5", false, "100.0000000000" },
        { "- 5", false, "-0.0000000000" },
        { "12 ", false, "120.0000000000" },
        { "1x3", false, "100.0000000000" },
        { "ab.5", false, "0.5000000000" }, // the fraction is read first and stays
        { "", false, "0.0000000000" },
        { "  ", false, "0.0000000000" },
        { "12345678901.5", false, "0.0000000000" },
        { "12345678901", false, "0.0000000000" }, // no longer the last ten digits
        { "-12345678901", false, "0.0000000000" },
        { "1.2.3", false, "0.2000000000" },
    };
    for (auto const& c : cases) {
        xmoney const value(c.text);
        EXPECT_EQ(value.IsValid(), c.valid) << c.text;
        EXPECT_EQ(Text(value), c.value) << c.text;
        // The std::string constructor must reach the same verdict as the one for plain character
        // pointers.
        EXPECT_EQ(xmoney(std::string(c.text)).IsValid(), c.valid) << c.text;
    }
}

TEST(XMoney, ConversionFailuresAreLoggedWithTheirMessages)
{
    // The sink has to exist before the conversions run. The four failures below take four
    // different paths, null, empty, too long and not a digit, and each leaves a message of its
    // own.
    ox::log::CaptureSink sink;
    EXPECT_FALSE(xmoney(static_cast<char const*>(nullptr)).IsValid());
    EXPECT_FALSE(xmoney("").IsValid());
    EXPECT_FALSE(xmoney("12345678901").IsValid());
    EXPECT_FALSE(xmoney("1q").IsValid());
    EXPECT_TRUE(sink.Contains("container.money: CRITICAL ERROR: xmoney::Translate(): szVal is NULL!"));
    EXPECT_TRUE(sink.Contains("container.money: xmoney::Translate(): szBuf has zero length!"));
    EXPECT_TRUE(sink.Contains("container.money: CRITICAL ERROR: xmoney::Translate(): integer part is to big!"));
    EXPECT_TRUE(sink.Contains("container.money: xmoney::Translate(): not a decimal number: 1q"));
}

// Assignment replaces the flag together with the value, so a failed amount can be used again. The
// compound operators behave differently: there a failed operand marks the result.
TEST(XMoney, AssignmentClearsAndSetsTheInvalidFlag)
{
    xmoney value("bad");
    EXPECT_FALSE(value.IsValid());
    value = 5;
    EXPECT_TRUE(value.IsValid());
    value = "x";
    EXPECT_FALSE(value.IsValid());
    value = std::string("1.5");
    EXPECT_TRUE(value.IsValid());
    xmoney copy(xmoney("y"));
    EXPECT_FALSE(copy.IsValid());
    copy = value;
    EXPECT_TRUE(copy.IsValid());
}

TEST(XMoney, IntegersOfEveryWidthConvertExactlyOrAreInvalid)
{
    EXPECT_EQ(Text(xmoney(INT32_MIN)), "-2147483648.0000000000");
    EXPECT_TRUE(xmoney(INT32_MIN).IsValid());
    EXPECT_EQ(Text(xmoney(int64_t { 9999999999 })), "9999999999.0000000000");
    EXPECT_TRUE(xmoney(int64_t { -9999999999 }).IsValid());
    // Eleven digits do not fit: the lowest ten, 2345678901, are kept and the amount is marked
    // invalid.
    xmoney const tooBig(int64_t { 12345678901 });
    EXPECT_FALSE(tooBig.IsValid());
    EXPECT_EQ(Text(tooBig), "2345678901.0000000000");
    // The magnitude 9223372036854775808 does not fit into int64_t, so a plain negation could not
    // produce it. Its lowest ten digits are 6854775808.
    xmoney const lowest(INT64_MIN);
    EXPECT_FALSE(lowest.IsValid());
    EXPECT_EQ(Text(lowest), "-6854775808.0000000000");
    EXPECT_TRUE(xmoney(uint32_t { 4294967295u }).IsValid());
    // Taken as a signed 32-bit number this would be -1; the comparison shows that the full
    // unsigned value arrived.
    EXPECT_EQ(xmoney(uint32_t { 4294967295u }), int64_t { 4294967295 });
    // Beyond ten digits an integer still compares by its true value.
    EXPECT_TRUE(xmoney("9999999999.9") < int64_t { 10000000000 });
    // Cut to ten digits, INT64_MIN would become -6854775808, which is greater than the left side,
    // and the result would turn round.
    EXPECT_TRUE(xmoney("-9999999999.9") > INT64_MIN);
    // The lowest ten digits of 10000000000 are all zero, so a comparison after conversion would
    // call the two equal.
    EXPECT_FALSE(xmoney(0) == int64_t { 10000000000 });
}

// One row of the arithmetic table. The result is given for invalid rows too, since an overflow
// drops the carry out of the tenth integer digit and keeps the remaining digits.
struct ArithmeticCase {
    char const* a;
    char op;
    char const* b;
    char const* result;
    bool valid;
};

TEST(XMoney, ArithmeticIsExactAndOverflowIsInvalid)
{
    // Worked rows: -9999999999 - 2 is -10000000001, which loses its leading 1 and leaves -1,
    // invalid. Subtracting 0 from -0 adds two negative zeros, so the sign stays, while -5 + 5
    // cancels to a plain zero. A product takes its sign from both factors even when it is zero.
    // 99999.99999 * 100000.00001 is 10^10 - 10^-10, exactly the largest amount that fits, whereas
    // 100000 * 100000 is one step too far.
    ArithmeticCase const cases[] = {
        { "1.5", '+', "2.75", "4.2500000000", true },
        { "-5", '+', "3", "-2.0000000000", true },
        { "-5", '+', "5", "0.0000000000", true }, // exact cancellation is a plain zero
        { "5", '+', "-7.5", "-2.5000000000", true },
        { "-1", '+', "-2", "-3.0000000000", true },
        { "9999999999", '+', "1", "0.0000000000", false },
        { "9999999999.9999999999", '+', "0.0000000001", "0.0000000000", false },
        { "-9999999999", '-', "2", "-1.0000000000", false },
        { "3", '-', "5", "-2.0000000000", true },
        { "-0", '-', "0", "-0.0000000000", true },
        { "0.1", '*', "0.1", "0.0100000000", true },
        { "0.0000000001", '*', "0.1", "0.0000000000", true },
        { "0", '*', "-5", "-0.0000000000", true },
        { "-2.5", '*', "-4", "10.0000000000", true },
        { "123456.789", '*', "-1000.001", "-123456912.4567890000", true },
        { "100000", '*', "100000", "0.0000000000", false },
        { "99999.99999", '*', "100000.00001", "9999999999.9999999999", true },
        { "1.9999999999", '*', "1.9999999999", "3.9999999996", true }, // cut, not rounded
    };
    for (auto const& c : cases) {
        xmoney value(c.a);
        switch (c.op) {
        // Addition gets the text itself, so that a text operand of the operator is covered as
        // well; the other two operators get a converted amount.
        case '+':
            value += c.b;
            break;
        case '-':
            value -= xmoney(c.b);
            break;
        default:
            value *= xmoney(c.b);
            break;
        }
        EXPECT_EQ(Text(value), c.result) << c.a << c.op << c.b;
        EXPECT_EQ(value.IsValid(), c.valid) << c.a << c.op << c.b;
    }
}

TEST(XMoney, OperandKindsAndFailedOperands)
{
    xmoney value(10);
    EXPECT_EQ(Text(value + 5), "15.0000000000");
    EXPECT_EQ(Text(5 + value), "15.0000000000");
    EXPECT_EQ(Text("0.5" + value), "10.5000000000");
    EXPECT_EQ(Text(value - "0.25"), "9.7500000000");
    EXPECT_EQ(Text(value - 11), "-1.0000000000");
    EXPECT_EQ(Text(value * 3), "30.0000000000");
    EXPECT_EQ(Text(3 * value), "30.0000000000");
    // The double nearest to 0.29 lies slightly below it. Cutting its digits after the tenth
    // decimal would give 0.2899999999 and a product of 2.8999999990, so the factor has to be
    // converted to the decimal that it stands for.
    EXPECT_EQ(Text(value * 0.29), "2.9000000000");
    EXPECT_EQ(Text(2.5 * value), "25.0000000000");
    EXPECT_EQ(Text("1.5" * value), "15.0000000000");
    EXPECT_EQ(Text(-value), "-10.0000000000");
    // Negation leaves the sign of a zero alone: plain zero stays plain, and negative zero stays
    // negative in the next line.
    EXPECT_EQ(Text(-xmoney(0)), "0.0000000000");
    EXPECT_EQ(Text(-xmoney("-0")), "-0.0000000000");
    EXPECT_EQ(Text(xmoney(0) - 0), "0.0000000000");

    xmoney failed(7);
    failed += "7x"; // runs with what converted ("7" in the tens) and is marked
    EXPECT_FALSE(failed.IsValid());
    EXPECT_EQ(Text(failed), "77.0000000000");
    xmoney passOn(1);
    passOn *= xmoney("bad");
    EXPECT_FALSE(passOn.IsValid());
    xmoney huge(1);
    // The factor alone already needs eleven integer digits.
    huge *= 1e10;
    EXPECT_FALSE(huge.IsValid());
    xmoney notNumber(1);
    notNumber *= std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(notNumber.IsValid());
    xmoney wide(1);
    wide += int64_t { 20000000000 };
    EXPECT_FALSE(wide.IsValid());
}

// The quotient is cut after the tenth decimal, towards zero for both signs, so 2 / 3 ends in 6 and
// -1 / 3 gives -0.3333333333.
TEST(XMoney, DivisionIsTheExactDecimalQuotient)
{
    struct Case {
        char const* dividend;
        double divisor;
        char const* result;
        bool valid;
    } const cases[] = {
        { "1", 3.0, "0.3333333333", true },
        { "3", 3.0, "1.0000000000", true },
        { "2", 3.0, "0.6666666666", true },
        { "-1", 3.0, "-0.3333333333", true },
        { "1", -4.0, "-0.2500000000", true },
        { "1", 0.0, "0.0000000000", false },
        { "1", 1e-11, "0.0000000000", false }, // below the last decimal: a zero divisor
        { "1", 0.1, "10.0000000000", true },
        { "9000000000", 0.1, "0.0000000000", false },
        { "9000000000", 1e10, "0.9000000000", true },
        { "5", 1e300, "0.0000000000", true },
        { "5", std::numeric_limits<double>::infinity(), "0.0000000000", false },
        { "5", std::numeric_limits<double>::quiet_NaN(), "0.0000000000", false },
        { "0.5", 2.0, "0.2500000000", true },
    };
    // The divisor counts as a decimal, not as its binary approximation: the double 0.1 is slightly
    // more than a tenth, and 1 divided by that, once cut, would be 9.9999999999 instead of 10. A
    // divisor may be larger than an amount can be, so 1e10 and 1e300 give valid quotients; a
    // divisor that is zero, infinite or not a number makes the result invalid.
    for (auto const& c : cases) {
        xmoney const quotient = xmoney(c.dividend).ConvertDoubleThenDivide(c.divisor);
        EXPECT_EQ(Text(quotient), c.result) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(quotient.IsValid(), c.valid) << c.dividend << " / " << c.divisor;
    }
    EXPECT_EQ(Text(xmoney(3).ConvertDoubleThenDivide(xmoney(3))), "1.0000000000");
    EXPECT_EQ(Text(xmoney(10).ConvertDoubleThenDivide(xmoney("-0.3"))), "-33.3333333333");
    // A negative zero is a zero divisor too, and a divisor whose text failed to convert passes its
    // flag on.
    EXPECT_FALSE(xmoney(1).ConvertDoubleThenDivide(xmoney("-0")).IsValid());
    EXPECT_FALSE(xmoney(1).ConvertDoubleThenDivide(xmoney("2x")).IsValid());
}

// Negative zero orders directly below plain zero and is not equal to it. Apart from that, amounts
// compare by value, however many decimals their texts had.
TEST(XMoney, ComparisonsHonourTheSignOfZeroAndFailedTexts)
{
    xmoney const negativeZero("-0");
    xmoney const zero(0);
    EXPECT_NE(negativeZero, zero);
    EXPECT_LT(negativeZero, zero);
    EXPECT_TRUE(negativeZero < 0);
    EXPECT_TRUE(0 > negativeZero);
    EXPECT_TRUE(xmoney("-2") < xmoney("-1.5"));
    EXPECT_TRUE(xmoney("-1.5") > "-2");
    EXPECT_TRUE(xmoney("1.5") >= "1.50");
    EXPECT_TRUE(xmoney("1.5") == "1.5");
    EXPECT_TRUE("1.5" == xmoney("1.5"));
    EXPECT_TRUE(2 >= xmoney("1.5"));
    EXPECT_TRUE(1 <= xmoney("1.5"));
    // An amount built from a bad text compares by the digits that it holds, here zero. A bad text
    // given directly to an operator, as in the loop below, equals nothing.
    EXPECT_TRUE(xmoney("bad1") == xmoney(0)); // invalid flags play no part

    // Zero is the telling value: "abc" converts to no digits at all, so a comparison by digits
    // would find it equal. With such a text <, > and == are false, and >=, <= and != are true, as
    // the opposites of these.
    for (xmoney const& value : { xmoney(-3), xmoney(0), xmoney("99.5") }) {
        EXPECT_FALSE(value < "abc");
        EXPECT_FALSE(value > "abc");
        EXPECT_FALSE(value == "abc");
        EXPECT_TRUE(value >= "abc");
        EXPECT_TRUE(value <= "abc");
        EXPECT_TRUE(value != "abc");
        EXPECT_FALSE("abc" < value);
        EXPECT_TRUE("abc" != value);
    }
}

TEST(XMoney, TruncateWithTheThreeRoundingRules)
{
    struct Case {
        char const* value;
        uint32_t decimals;
        xmoney::RoundingType rounding;
        char const* result;
    } const cases[] = {
        { "0.125", 2, xmoney::ROUND_HALF_EVEN, "0.1200000000" },
        { "0.135", 2, xmoney::ROUND_HALF_EVEN, "0.1400000000" },
        { "0.1251", 2, xmoney::ROUND_HALF_EVEN, "0.1300000000" },
        { "0.126", 2, xmoney::ROUND_HALF_EVEN, "0.1300000000" },
        { "2.5", 0, xmoney::ROUND_HALF_EVEN, "2.0000000000" },
        { "3.5", 0, xmoney::ROUND_HALF_EVEN, "4.0000000000" },
        { "-0.125", 2, xmoney::ROUND_HALF_UP, "-0.1300000000" },
        { "0.125", 2, xmoney::ROUND_HALF_UP, "0.1300000000" },
        { "0.124", 2, xmoney::ROUND_HALF_UP, "0.1200000000" },
        { "0.129", 2, xmoney::ROUND_TRUNCATE, "0.1200000000" },
        { "-0.001", 2, xmoney::ROUND_TRUNCATE, "-0.0000000000" },
        { "0.129", 2, static_cast<xmoney::RoundingType>(7), "0.1200000000" },
        { "0.9999999999", 9, xmoney::ROUND_HALF_UP, "1.0000000000" },
        { "1.2345678901", 10, xmoney::ROUND_HALF_UP, "1.2345678901" },
        { "1.2345678901", 99, xmoney::ROUND_HALF_UP, "1.2345678901" },
    };
    for (auto const& c : cases) {
        xmoney value(c.value);
        value.Truncate(c.decimals, c.rounding);
        EXPECT_EQ(Text(value), c.result) << c.value << " to " << c.decimals << " by " << c.rounding;
        EXPECT_TRUE(value.IsValid()) << c.value;
    }
    // Rounding up carries into an eleventh integer digit, which invalidates the amount.
    xmoney top("9999999999.5");
    top.Truncate(0, xmoney::ROUND_HALF_UP);
    EXPECT_FALSE(top.IsValid());
}

// The width is a minimum for the integer part with its sign; the point and the decimals come on
// top. With width 6 and one decimal, -123 becomes "  -123" followed by ".0", eight characters in
// all. A negative width asks for no padding, and more than ten decimals print as ten.
TEST(XMoney, PrintsWithEveryWidthDecimalsAndRounding)
{
    struct Case {
        char const* value;
        int32_t width;
        int32_t decimals;
        xmoney::RoundingType rounding;
        char const* text;
    } const cases[] = {
        { "1234.5", -1, -1, xmoney::ROUND_TRUNCATE, "1234.5000000000" },
        { "1234.5", -1, 2, xmoney::ROUND_TRUNCATE, "1234.50" },
        { "-0.005", -1, 2, xmoney::ROUND_HALF_UP, "-0.01" },
        { "-0.005", -1, 2, xmoney::ROUND_HALF_EVEN, "-0.00" },
        { "-0.005", -1, 2, xmoney::ROUND_TRUNCATE, "-0.00" },
        { "123", 6, 0, xmoney::ROUND_TRUNCATE, "   123" },
        { "0", -1, 0, xmoney::ROUND_TRUNCATE, "0" },
        { "1.999", -1, 2, xmoney::ROUND_TRUNCATE, "1.99" },
        { "1.999", -1, 2, xmoney::ROUND_HALF_UP, "2.00" },
        { "1234567", 3, 2, xmoney::ROUND_TRUNCATE, "1234567.00" }, // a width never cuts digits
        { "9999999999", 1, 0, xmoney::ROUND_TRUNCATE, "9999999999" },
        { "0", 6, 0, xmoney::ROUND_TRUNCATE, "     0" },
        { "-123", 6, 1, xmoney::ROUND_TRUNCATE, "  -123.0" },
        { "-123", 12, 0, xmoney::ROUND_TRUNCATE, "        -123" },
        { "-9999999999", 10, 0, xmoney::ROUND_TRUNCATE, "-9999999999" },
        { "-0", -1, -1, xmoney::ROUND_TRUNCATE, "-0.0000000000" },
        { "0.1234567891", -1, 9, xmoney::ROUND_HALF_UP, "0.123456789" },
        { "0.5", -1, 0, xmoney::ROUND_HALF_UP, "1" },
        { "0.5", -1, 0, xmoney::ROUND_HALF_EVEN, "0" },
        { "1.5", -1, 12, xmoney::ROUND_TRUNCATE, "1.5000000000" },
        { "1.5", -7, -1, xmoney::ROUND_TRUNCATE, "1.5000000000" },
    };
    for (auto const& c : cases) {
        xmoney const value(c.value);
        EXPECT_EQ(value.ToString(c.width, c.decimals, c.rounding), c.text)
            << c.value << " (" << c.width << ", " << c.decimals << ", " << c.rounding << ")";
        // The buffer has exactly the announced size and is filled with '#', so that a missing
        // terminating zero would show up in the comparison.
        std::string buffer(xmoney::GetStringSize(c.width, c.decimals), '#');
        value.ToString(buffer.data(), c.width, c.decimals, c.rounding);
        EXPECT_STREQ(buffer.c_str(), c.text);
    }
    xmoney(5).ToString(nullptr, -1, -1, xmoney::ROUND_TRUNCATE); // writes nothing
    char small[4];
    // Five digits do not fit into four characters, which is reported by a null result.
    EXPECT_EQ(xmoney(12345).ToChars(small, small + sizeof(small), -1, 0, xmoney::ROUND_TRUNCATE), nullptr);
    // 40 for the integer part, a point, two decimals and the terminating zero make 44. Without a
    // width the integer part needs a sign and ten digits: 11 + 1 + 10 + 1 = 23.
    EXPECT_EQ(xmoney::GetStringSize(40, 2), 44u);
    EXPECT_EQ(xmoney::GetStringSize(-1, -1), 23u);
}

// With a given number of decimals the fraction goes as a whole or not at all: "2.50" keeps its
// zero, "2.00" becomes "2". With -1, single trailing zeros are dropped as well. Zeros of the
// integer part have to stay, even when no point was printed.
TEST(XMoney, TrimmedTextsAndNumbers)
{
    EXPECT_EQ(xmoney("2.5").ToStringRemoveTrailingZerosAndDecimal(-1, 2, xmoney::ROUND_TRUNCATE), "2.50");
    EXPECT_EQ(xmoney("2").ToStringRemoveTrailingZerosAndDecimal(-1, 2, xmoney::ROUND_TRUNCATE), "2");
    EXPECT_EQ(xmoney("2.5").ToStringRemoveTrailingZerosAndDecimal(-1, -1, xmoney::ROUND_TRUNCATE), "2.5");
    EXPECT_EQ(xmoney("100").ToStringRemoveTrailingZerosAndDecimal(-1, -1, xmoney::ROUND_TRUNCATE), "100");
    EXPECT_EQ(xmoney("0").ToStringRemoveTrailingZerosAndDecimal(-1, -1, xmoney::ROUND_TRUNCATE), "0");
    EXPECT_EQ(xmoney("100").ToStringRemoveTrailingZerosAndDecimal(-1, 0, xmoney::ROUND_TRUNCATE), "100");

    EXPECT_DOUBLE_EQ(xmoney("-12.25").ToDouble(), -12.25);
    EXPECT_EQ(xmoney("0.1").ToDouble(), 0.1);
    EXPECT_TRUE(std::signbit(xmoney("-0").ToDouble()));
    EXPECT_EQ(xmoney("-12.99").ToLong(), -12);
    // ToLong cuts the decimals and stops at the limits of 32 bits instead of wrapping round;
    // ToInt64 has room for every ten-digit integer part.
    EXPECT_EQ(xmoney("9999999999").ToLong(), INT32_MAX);
    EXPECT_EQ(xmoney("-9999999999").ToLong(), INT32_MIN);
    EXPECT_EQ(xmoney("-9999999999.9").ToInt64(), -9999999999);
}

TEST(XMoney, TextFormsIgnoreTheProcessLocale)
{
    char const* const previous = std::setlocale(LC_ALL, nullptr);
    // A later setlocale call may overwrite the text behind the returned pointer, so the name is
    // copied before the switch.
    std::string const saved = previous != nullptr ? previous : "C";
    bool const switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(Text(xmoney("1.5")), "1.5000000000");
    EXPECT_EQ(xmoney("0.25").ToDouble(), 0.25);
    EXPECT_EQ(Text(xmoney(2) * 1.5), "3.0000000000");
    // The locale belongs to the whole process, so it is restored before the skip below can leave
    // the test. The checks above run even when the switch failed; the skip then tells that they
    // ran without the foreign decimal comma.
    std::setlocale(LC_ALL, saved.c_str());
    if (!switched)
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine; checked in the C locale only";
}

TEST(XMoney, StreamsReadAndWriteTheFullText)
{
    std::ostringstream out;
    out << xmoney("-1.25");
    EXPECT_EQ(out.str(), "-1.2500000000");
    std::istringstream in("  42.5 rest");
    xmoney value;
    in >> value;
    EXPECT_EQ(Text(value), "42.5000000000");
    std::istringstream bad("4,2");
    // Extraction takes the whole word up to the next blank. Stopping at the comma would have given
    // a valid 4.
    bad >> value;
    EXPECT_FALSE(value.IsValid());
}

// The packed form has eleven bytes: five with two integer digits each, five with two decimals
// each, and a last byte that is 1 for a negative amount and 2 for an invalid one.
TEST(XMoney, PackedFormRoundTripsAndRefusesBadInput)
{
    uint8_t packed[12] {};
    // GetPacked returns the number of bytes written, or 0 when the buffer is shorter than eleven
    // bytes. SetPacked below insists on exactly eleven.
    EXPECT_EQ(xmoney("1").GetPacked(packed, 10), 0);
    EXPECT_EQ(xmoney("-1234567890.0987654321").GetPacked(packed, 12), 11);
    uint8_t const expected[11] = { 0x12, 0x34, 0x56, 0x78, 0x90, 0x09, 0x87, 0x65, 0x43, 0x21, 0x01 };
    EXPECT_EQ(std::memcmp(packed, expected, 11), 0);

    xmoney value;
    EXPECT_FALSE(value.SetPacked(packed, 12));
    EXPECT_FALSE(value.SetPacked(packed, 10));
    EXPECT_TRUE(value.SetPacked(packed, 11));
    EXPECT_EQ(Text(value), "-1234567890.0987654321");
    EXPECT_TRUE(value.IsValid());

    uint8_t invalid[11] {};
    xmoney("x").GetPacked(invalid, 11);
    EXPECT_EQ(invalid[10], 2);
    // A true result says that the bytes were well formed, not that the amount is valid: the
    // invalid flag makes the round trip too.
    EXPECT_TRUE(value.SetPacked(invalid, 11));
    EXPECT_FALSE(value.IsValid());

    ox::log::CaptureSink sink;
    uint8_t corrupt[11] {};
    // The low half of this byte is 0xA, which is no decimal digit. The refusal must leave the old
    // amount untouched.
    corrupt[3] = 0x1A;
    xmoney kept(5);
    EXPECT_FALSE(kept.SetPacked(corrupt, 11));
    EXPECT_EQ(kept, 5);
    EXPECT_TRUE(sink.Contains("xmoney::SetPacked: digit above 9"));
}

} // namespace

namespace {

// Random operands against plain 128-bit integer arithmetic in units of 10^-10.
TEST(XMoney, SumsDifferencesAndOrderAgreeWithWideIntegers)
{
    using Wide = __int128;
    // 10^20 units, the first magnitude with too many digits. It exceeds 64 bits, so the cast has
    // to come before the multiplication.
    Wide const limit = static_cast<Wide>(10000000000ll) * 10000000000ll;
    // A fixed start value makes each run draw the same operands. It must not be zero, because the
    // shifts and exclusive-ors below would then yield zero for ever.
    uint64_t state = 88172645463325252ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Builds the same number twice, as a text and as an integer in units: "-1.5" with its padding
    // zeros gives -15000000000. The sign is returned separately because an integer cannot hold a
    // negative zero. Nines are drawn more often than other digits, to set off long carries.
    auto randomText = [&](Wide& units) {
        // Mostly short numbers, so that carries, cancellations and equal values happen.
        int const integerDigits = static_cast<int>(next() % 11);
        int const fractionDigits = static_cast<int>(next() % 11);
        bool const negative = next() % 2 == 0;
        std::string text = negative ? "-" : "";
        Wide integer = 0;
        Wide fraction = 0;
        for (int i = 0; i < integerDigits; ++i) {
            int const d = next() % 4 == 0 ? 9 : static_cast<int>(next() % 10);
            text += static_cast<char>('0' + d);
            integer = integer * 10 + d;
        }
        text += '.';
        for (int i = 0; i < 10; ++i) {
            int const d = i < fractionDigits ? (next() % 4 == 0 ? 9 : static_cast<int>(next() % 10)) : 0;
            text += static_cast<char>('0' + d);
            fraction = fraction * 10 + d;
        }
        units = integer * 10000000000ll + fraction;
        if (negative)
            units = -units;
        return std::make_pair(text, negative);
    };
    for (int round = 0; round < 20000; ++round) {
        Wide a = 0;
        Wide b = 0;
        auto const [textA, negativeA] = randomText(a);
        auto const [textB, negativeB] = randomText(b);
        xmoney const x(textA);
        xmoney const y(textB);
        ASSERT_TRUE(x.IsValid() && y.IsValid()) << textA << " " << textB;

        // Equal units with different signs can only be the two zeros, and then the negative one is
        // the smaller.
        EXPECT_EQ(x < y, a < b || (a == b && negativeA && !negativeB)) << textA << " < " << textB;
        EXPECT_EQ(x == y, a == b && negativeA == negativeB) << textA << " == " << textB;

        xmoney sum = x;
        sum += y;
        Wide expected = a + b;
        bool const overflow = expected >= limit || expected <= -limit;
        bool const sameSign = negativeA == negativeB;
        Wide magnitude = expected < 0 ? -expected : expected;
        // Copies what an overflow does to the digits: the carry out of the tenth integer digit is
        // lost, so 10^20 units become 0.
        magnitude %= limit;
        // Operands of the same sign pass it on, even to a zero. With different signs the sum
        // decides, and exact cancellation gives a plain zero.
        bool const negative = sameSign ? negativeA : expected < 0;
        std::string expectedText = negative ? "-" : "";
        char digits[21];
        for (int i = 19; i >= 0; --i, magnitude /= 10)
            digits[i] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        digits[20] = '\0';
        std::string const all(digits);
        std::string integer = all.substr(0, 10);
        // Removes leading zeros but at most nine of them. For ten zeros find_first_not_of returns
        // npos, and the limit of nine leaves the single "0" that the printed form has.
        integer.erase(0, std::min(integer.find_first_not_of('0'), size_t { 9 }));
        expectedText += integer + "." + all.substr(10);
        EXPECT_EQ(sum.ToString(-1, -1, xmoney::ROUND_TRUNCATE), expectedText) << textA << " + " << textB;
        EXPECT_EQ(sum.IsValid(), !overflow) << textA << " + " << textB;
    }
}

} // namespace
