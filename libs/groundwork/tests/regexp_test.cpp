#include "groundwork/regex/regexp.h"

#include <gtest/gtest.h>
#include <pcre.h>

#include <string>

namespace {

TEST(RegExp, CapturesByNumber)
{
    RegExp expression;
    ASSERT_TRUE(expression.Match("abc123", "([a-z]+)([0-9]+)"));
    EXPECT_EQ(expression.GetCaptureCount(), 3);
    EXPECT_EQ(expression.GetCapturedSubstring(0), "abc123");
    EXPECT_EQ(expression.GetCapturedSubstring(1), "abc");
    EXPECT_EQ(expression.GetCapturedSubstring(2), "123");
    EXPECT_EQ(expression.GetCapturedSubstring(3), "");
    EXPECT_EQ(expression.GetCapturedSubstring(-1), "");
}

TEST(RegExp, CapturesByName)
{
    RegExp expression;
    ASSERT_TRUE(expression.Match("x42", "x(?P<num>[0-9]+)"));
    EXPECT_EQ(expression.GetCapturedSubstring("num"), "42");
    EXPECT_EQ(expression.GetCapturedSubstring("other"), "");
    EXPECT_EQ(expression.GetCapturedSubstring(std::string("n\0um", 4)), "");
}

TEST(RegExp, FailuresLeaveNothingToRead)
{
    RegExp expression;
    EXPECT_FALSE(expression.Match("abc", "("));
    EXPECT_EQ(expression.GetCapturedSubstring(0), "");
    EXPECT_EQ(expression.GetCapturedSubstring("x"), "");

    EXPECT_FALSE(expression.Match("abc", "[0-9]+"));
    EXPECT_LT(expression.GetCaptureCount(), 0);
    EXPECT_EQ(expression.GetCapturedSubstring(0), "");

    // A NUL would otherwise cut the pattern to "a" and match.
    EXPECT_FALSE(expression.Match("abc", std::string("a\0z", 3)));
}

TEST(RegExp, SubjectsKeepEmbeddedNulsAndEachMatchStartsAfresh)
{
    RegExp expression;
    ASSERT_TRUE(expression.Match(std::string("a\0b", 3), "a.b"));
    EXPECT_EQ(expression.GetCapturedSubstring(0), std::string("a\0b", 3));
    ASSERT_TRUE(expression.Match("zz", "z"));
    EXPECT_EQ(expression.GetCaptureCount(), 1);
    expression.Cleanup();
    EXPECT_EQ(expression.GetCaptureCount(), 0);
    EXPECT_EQ(expression.GetCapturedSubstring(0), "");
}

TEST(RegExp, RunawayPatternsFailInsteadOfCrashing)
{
    RegExp expression;
    std::string const subject(20000, 'a');
    EXPECT_FALSE(expression.Match(subject + "b", "(a|aa)+$x"));
    EXPECT_FALSE(expression.Match(subject + "!", "^(a+)+$"));
    EXPECT_LT(expression.GetCaptureCount(), 0);

    // Unanchored, each start position backtracks through the rest of the
    // subject: the work of the whole match is bounded, not that of each start.
    std::string const run(100000, 'a');
    EXPECT_FALSE(expression.Match(run, "a*.b"));
    EXPECT_EQ(expression.GetCaptureCount(), PCRE_ERROR_MATCHLIMIT);

    // A greedy scan of one item from every start position ends on the limit
    // too, though it makes no step the library counts.
    std::string const word(200000, 'w');
    for (char const* pattern : { "\\w+\\s", "a+b", "[a-z]+\\d", "\\w++\\s", "(?>[a-z]+)\\d" }) {
        EXPECT_FALSE(expression.Match(pattern[0] == 'a' ? std::string(200000, 'a') : word, pattern)) << pattern;
        EXPECT_EQ(expression.GetCaptureCount(), PCRE_ERROR_MATCHLIMIT) << pattern;
    }

    // Work that grows with the subject stays within the bound.
    ASSERT_TRUE(expression.Match(run + "xyz", "a+x(y)z"));
    EXPECT_EQ(expression.GetCapturedSubstring(1), "y");
    ASSERT_TRUE(expression.Match(std::string(200000, 'b') + "a1", "[a-z]\\d"));
    EXPECT_EQ(expression.GetCapturedSubstring(0), "a1");
    EXPECT_FALSE(expression.Match(std::string(200000, 'b'), "x\\d"));
    EXPECT_EQ(expression.GetCaptureCount(), PCRE_ERROR_NOMATCH);
}

} // namespace
