/*
 * Checks how CTranslate appends a formatted amount to a text already in the buffer, and how it
 * turns down patterns, formats and buffers it can't use. The first two tests run tables of cases
 * through Render, which sets up a new translator for each. The last one passes explicit buffer
 * sizes to reach the exact limits.
 */
#include "common/currencytext/translate.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/money/xmoney.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One row: entry is the text in the buffer before the call, and expected is the whole output in
// the first test but a piece of the log line in the second.
struct Case {
    char const* currency;
    char const* cent;
    bool useCent;
    char const* entry;
    char const* numberFormat;
    char const* amount;
    char const* expected;
};

std::string Render(Case const& c, bool cents)
{
    CTranslate translate;
    translate.SetCurrency(c.currency, c.cent);
    translate.SetUseCent(c.useCent);
    char out[CTranslate::kDefaultSize];
    // The entry must fit with its terminator; the longest one used here takes 96 of the 100 bytes.
    std::strcpy(out, c.entry);
    if (cents)
        translate.CreateCentCurrStr(out, c.numberFormat, xmoney(c.amount));
    else
        translate.CreateCurrStr(out, c.numberFormat, xmoney(c.amount));
    return out;
}

TEST(Translate, AmountsInCurrencyAndCents)
{
    // The cent pattern is used only with useCent set and an amount that is below one but at least
    // one cent after cutting. So 1 and 0.009, which becomes 0.00, both take the currency pattern.
    Case const cases[] = {
        { "%s", "%s ct", false, "", "%.2f", "12.349", "12.34" }, // cut, not rounded
        { "%s", "%s ct", false, "", "%.2f", "-12.349", "-12.34" },
        { "%s EUR", "%s ct", true, "", "%.2f", "0.5", "50 ct" },
        { "%s EUR", "%s ct", true, "", "%.2f", "0.05", " 5 ct" }, // two columns
        { "%s EUR", "%s ct", false, "", "%.2f", "0.5", "0.50 EUR" },
        { "%s EUR", "%s ct", true, "", "%.2f", "1", "1.00 EUR" },
        { "%s EUR", "%s ct", true, "", "%.2f", "0.009", "0.00 EUR" },
        { "EUR %s", "%s ct", true, "Bet: ", "%08.2f", "7.5", "Bet: EUR 00007.50" },
        { "%s%%", "%s%% ct", true, "", "%.1f", "3.999", "4.0%" }, // cut to 3.99, then printed
        { "%s", "%s", false, "%s %n ", "%.2f", "1", "%s %n 1.00" }, // the entry text is only text
    };
    for (auto const& c : cases)
        EXPECT_EQ(Render(c, true), c.expected) << c.currency << " " << c.amount;
    // Without cents the form ignores the cent pattern.
    EXPECT_EQ(Render({ "%s EUR", "%s ct", true, "", "%.2f", "0.5", "" }, false), "0.50 EUR");
}

TEST(Translate, RefusedPatternsLeaveAnEmptyOutputAndALine)
{
    // 95 letters and "10.00" make 100 characters, which leaves no room for the terminator.
    std::string const longEntry(95, 'a');
    // A pattern needs exactly one %s, with %% allowed beside it; a format takes a single number.
    // "%*.2f" would consume an extra argument for the width.
    Case const cases[] = {
        { "%n", "%s", false, "x", "%.2f", "1", "Refused currency pattern: %n" },
        { "%s%s", "%s", false, "x", "%.2f", "1", "Refused currency pattern: %s%s" },
        { "%d", "%s", false, "x", "%.2f", "1", "Refused currency pattern: %d" },
        { "", "%s", false, "x", "%.2f", "1", "Refused currency pattern: " },
        { "%s", "%n", true, "x", "%.2f", "0.5", "Refused currency pattern: %n" },
        { "%s", "%s", false, "x", "%s", "1", "Refused number format: %s" },
        { "%s", "%s", false, "x", "%.2f%.2f", "1", "Refused number format: %.2f%.2f" },
        { "%s", "%s", false, "x", "%n", "1", "Refused number format: %n" },
        { "%s", "%s", false, "x", "%*.2f", "1", "Refused number format: %*.2f" },
        { "%s", "%s", false, longEntry.c_str(), "%.2f", "10", "does not fit 100 bytes" },
    };
    for (auto const& c : cases) {
        // A new sink for each row, so that a line logged by an earlier row can't satisfy this
        // check.
        ox::log::CaptureSink sink;
        EXPECT_EQ(Render(c, true), "") << c.currency << " " << c.numberFormat;
        EXPECT_TRUE(sink.Contains(c.expected)) << c.expected;
    }
}

TEST(Translate, OutputSizeAndEntryWithoutEnd)
{
    CTranslate translate;
    translate.SetCurrency("%s EUR", "%s ct");
    // "Win 3.00 EUR" has 12 characters and needs 13 bytes with the terminator. The buffer of 12
    // below is short by one, and its entry text is cleared too.
    char out[13] = "Win ";
    EXPECT_TRUE(translate.CreateCurrStr(out, sizeof out, "%.2f", xmoney(3)));
    EXPECT_STREQ(out, "Win 3.00 EUR");
    char small[12] = "Win ";
    ox::log::CaptureSink sink;
    EXPECT_FALSE(translate.CreateCurrStr(small, sizeof small, "%.2f", xmoney(3)));
    EXPECT_STREQ(small, "");
    // Four letters and no terminator: the search for the end must stop at the given size.
    char unended[4] = { 'a', 'b', 'c', 'd' };
    EXPECT_FALSE(translate.CreateCurrStr(unended, sizeof unended, "%.2f", xmoney(3)));
    EXPECT_EQ(unended[0], '\0');
    EXPECT_TRUE(sink.Contains("The output's text has no end within 4 bytes"));
}

} // namespace
