/*
 * Compares CheckedFormat with snprintf for the templates it accepts, and lists templates it must
 * refuse. Parse checks a template against the argument kinds the caller expects, and Format then
 * writes the values; Apply does both in one call and takes the kinds from the arguments. Output is
 * appended to the string, up to a limit given by the caller.
 */
#include "groundwork/text/checkedformat.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

using Kind = CheckedFormat::Kind;

// printf itself is the reference here, over the test's own template table.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"


TEST(CheckedFormat, AcceptedTemplatesWriteWhatPrintfWrites)
{
    char const* const intTemplates[]
        = { "%d", "[%5d]", "[%-5d]", "[%05d]", "[%+d]", "[% d]", "[%+05d]", "[%-+6d]", "[% 04d]", "%%%d%%", "[%0-4d]" };
    // The smallest int is written as a subtraction because 2147483648 doesn't fit an int, and
    // negating that literal would give a wider type.
    int const values[] = { 0, 7, -7, 123456, -2147483647 - 1, 2147483647 };
    for (char const* pattern : intTemplates) {
        CheckedFormat format;
        ASSERT_TRUE(format.Parse(pattern, { Kind::Int })) << pattern;
        for (int value : values) {
            char expected[128];
            std::snprintf(expected, sizeof expected, pattern, value);
            std::string out;
            EXPECT_TRUE(format.Format(out, { value }, 255));
            EXPECT_EQ(out, expected) << pattern << " " << value;
        }
    }
    char const* const fixedTemplates[] = { "%f", "[%.2f]", "[%8.3f]", "[%-8.1f]", "[%08.2f]", "[%+.0f]", "[% .3f]" };
    double const reals[] = { 0.0, 2.5, -2.5, 1234.5678, -0.001, 1e15 };
    for (char const* pattern : fixedTemplates) {
        CheckedFormat format;
        ASSERT_TRUE(format.Parse(pattern, { Kind::Fixed })) << pattern;
        for (double value : reals) {
            char expected[128];
            std::snprintf(expected, sizeof expected, pattern, value);
            std::string out;
            EXPECT_TRUE(format.Format(out, { value }, 255));
            EXPECT_EQ(out, expected) << pattern << " " << value;
        }
    }
    std::string out = "keep:";
    EXPECT_TRUE(CheckedFormat::Apply("%s is %d%%", { "x", 5 }, out, 255));
    EXPECT_EQ(out, "keep:x is 5%");
}

TEST(CheckedFormat, RefusesEverythingElse)
{
    struct Row {
        char const* pattern;
        std::initializer_list<Kind> kinds;
    };
    // Kinds must match the conversions in number as well as in type, so both one %d for two ints
    // and two for one are refused. The width 256 is just over the bound: the next test has 255
    // accepted.
    Row const rows[] = {
        { "%n", { Kind::Int } },
        { "%x", { Kind::Int } },
        { "%ld", { Kind::Int } },
        { "%*d", { Kind::Int } },
        { "%.2d", { Kind::Int } },
        { "%5s", { Kind::String } },
        { "%-s", { Kind::String } },
        { "%s", { Kind::Int } },
        { "%d", { Kind::String } },
        { "%d", { Kind::Int, Kind::Int } },
        { "%d%d", { Kind::Int } },
        { "%", {} },
        { "%1234d", { Kind::Int } },
        { "%256d", { Kind::Int } },
        { "%.21f", { Kind::Fixed } },
        { "%1$d", { Kind::Int } },
    };
    for (auto const& row : rows) {
        CheckedFormat format;
        EXPECT_FALSE(format.Parse(row.pattern, row.kinds)) << row.pattern;
        EXPECT_FALSE(format.IsValid());
        // After a failed Parse, Format must return false and leave the output untouched.
        std::string out;
        EXPECT_FALSE(format.Format(out, { 1 }, 255));
        EXPECT_EQ(out, "");
    }
    CheckedFormat format;
    ASSERT_TRUE(format.Parse("%d", { Kind::Int }));
    std::string out;
    EXPECT_FALSE(format.Format(out, { "text" }, 255)); // arguments of other kinds
    EXPECT_FALSE(format.Format(out, {}, 255));
}

TEST(CheckedFormat, CutsAtTheLimit)
{
    std::string out = "ab";
    // The limit counts the appended text, not the "ab" already there. %255d yields 254 spaces and
    // the 1, which uses up all 255, so "|tail" is cut off and the call still succeeds.
    EXPECT_TRUE(CheckedFormat::Apply("%255d|%s", { 1, "tail" }, out, 255));
    EXPECT_EQ(out.size(), 2u + 255u);
    EXPECT_EQ(out.back(), '1');
}
