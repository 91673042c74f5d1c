/*
 * Checks that player limit settings pass correctly between their objects and a CKCBL document, and
 * that bad documents are refused. Some tests import text, read it into a PPSettings or a list, and
 * compare the getters with the numbers in the text; others write a document and import its
 * exported text again. A failure is judged by the false result and by its log line, so a
 * CaptureSink has to exist before the read it watches. The readers share the document's cursor, so
 * the order of reads matters where a test moves it.
 */
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/kcbl/kcbldescription.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/protection/ppsettings.h"

#include <gtest/gtest.h>

namespace {

// An amount of -1 stands for "not set": no maximum, no current limit or no pending change. The
// defaults use it, so a test names just the leading amounts it depends on.
PPLimitSettings Limit(char const* maximum, bool required, char const* current = "-1", char const* value = "-1",
    char const* pending = "-1", char const* from = "")
{
    return PPLimitSettings(
        1, 2, required, xmoney(maximum), xmoney("-1"), xmoney(current), xmoney(value), xmoney(pending), from);
}

// A document as the server sends it.
char const* const kSettings = "{ = LimitTypes\n"
                              " LimitType = 1, Deposit, 1\n"
                              " LimitType = 2, \"Loss limit\", 0\n"
                              "}\n"
                              "{ = PeriodTypes\n"
                              " PeriodType = 7, Week, 7, 1\n"
                              "}\n"
                              "Flags = TRUE, FALSE, TRUE, TRUE\n"
                              "{ = Limits\n"
                              " Limit = 1, 7, 1, 500, 100, 250.5, 30, -1, \"\"\n"
                              " Limit = 2, 7, 0, -1, -1, 50, 0, 40, \"2026-12-24 00:00\"\n"
                              "}\n"
                              "SessLim = 60, 45, \"2026-12-31\"\n"
                              "RealChk = TRUE, 30\n";

} // namespace

TEST(PPLimitSettings, Validation)
{
    // A negative amount passes unless the limit is required. The maximum is inclusive, so 500
    // passes and 500.01 does not, and a maximum of -1 sets no bound, which lets 1000000 through.
    EXPECT_TRUE(Limit("-1", false).IsLimitValueValid(xmoney("-5")));
    EXPECT_FALSE(Limit("-1", true).IsLimitValueValid(xmoney("-5")));
    EXPECT_TRUE(Limit("-1", true).IsLimitValueValid(xmoney("1000000")));
    EXPECT_FALSE(Limit("500", false).IsLimitValueValid(xmoney("500.01")));
    EXPECT_TRUE(Limit("500", false).IsLimitValueValid(xmoney("500")));

    // The remainder is the current limit less the value, held at zero: 100 - 30.5 gives 69.5,
    // while 100 - 130 gives 0 instead of -30. With no current limit the answer is -1, which
    // callers must tell apart from a used-up limit of 0.
    EXPECT_TRUE(Limit("-1", false, "100", "130").GetRemainingValue() == xmoney(0));
    EXPECT_TRUE(Limit("-1", false, "100", "30.5").GetRemainingValue() == xmoney("69.5"));
    EXPECT_TRUE(Limit("-1", false, "-1", "30").GetRemainingValue() == xmoney(-1));

    // A pending change takes precedence in the comparison: 40 matches, and the current 50 no
    // longer does. Without a pending amount the current limit is compared.
    PPLimitSettings const pending = Limit("-1", false, "50", "0", "40", "2026-12-24");
    EXPECT_TRUE(pending.IsLimitValueSame(xmoney("40")));
    EXPECT_FALSE(pending.IsLimitValueSame(xmoney("50")));
    EXPECT_TRUE(Limit("-1", false, "50").IsLimitValueSame(xmoney("50")));
    EXPECT_FALSE(Limit("-1", false, "50").IsLimitValueSame(xmoney("-1")));
    EXPECT_TRUE(Limit("-1", false, "-1").IsLimitValueSame(xmoney("-1")));
}

TEST(PPSettings, ReadsTheServersDocument)
{
    CKCBL document;
    ASSERT_EQ(document.Import(kSettings, -1), 1);
    PPSettings settings;
    ASSERT_TRUE(settings.ReadFromKcbl(document, true, true, true, true));
    // Has to be an assertion, since the lines below dereference the looked-up types without a null
    // check.
    ASSERT_EQ(settings.GetLimitTypes().size(), 2u);
    EXPECT_EQ(settings.GetLimitType(2)->GetName(), "Loss limit");
    EXPECT_FALSE(settings.GetLimitType(2)->IsActive());
    EXPECT_EQ(settings.GetPeriodType(7)->GetNoOfDays(), 7u);
    // An unknown id gives a null pointer, not an empty object.
    EXPECT_EQ(settings.GetPeriodType(8), nullptr);
    // The first two values of the Flags item, TRUE and FALSE.
    EXPECT_TRUE(settings.SelfExclusionEnabled());
    EXPECT_FALSE(settings.UseIndirectSelfExclusion());
    EXPECT_EQ(settings.GetSessionLimitMinutes(), 60u);
    EXPECT_EQ(settings.GetPendingSessionLimitMinutes(), 45u);
    EXPECT_EQ(settings.GetPendingSessionLimEffectiveFrom(), "2026-12-31");
    EXPECT_TRUE(settings.UserHasRealityCheck());
    EXPECT_EQ(settings.GetRealityCheckMinutes(), 30u);
    // A limit is found by the pair of limit type and period type, here the first Limit item. Its
    // sixth value is the current limit and its eighth the pending one; -1 there means no change is
    // waiting, while the second item has 40.
    PPLimitSettings const* limit = settings.GetLimitSettings(1, 7);
    ASSERT_NE(limit, nullptr);
    EXPECT_TRUE(limit->IsRequired());
    EXPECT_TRUE(limit->GetCurLimit() == xmoney("250.5"));
    EXPECT_FALSE(limit->HasPendingLimit());
    EXPECT_TRUE(settings.GetLimitSettings(2, 7)->HasPendingLimit());
    // The new amount is checked against the stored limit with the same pair of ids: 499 is within
    // the maximum of 500 and 501 is not. Type 3 has no stored limit, so no amount is accepted for
    // it.
    EXPECT_TRUE(settings.IsLimitValueValid(PPNewLimit(1, 7, xmoney("499"))));
    EXPECT_FALSE(settings.IsLimitValueValid(PPNewLimit(1, 7, xmoney("501"))));
    EXPECT_FALSE(settings.IsLimitValueValid(PPNewLimit(3, 7, xmoney("1"))));
    // Limit 2, 7 has 50 as current and 40 as pending, so 40 counts as unchanged.
    EXPECT_TRUE(settings.IsLimitValueSame(PPNewLimit(2, 7, xmoney("40"))));
}

TEST(PPSettings, WrittenAndReadBackEqual)
{
    CKCBL source;
    ASSERT_EQ(source.Import(kSettings, -1), 1);
    PPSettings settings;
    ASSERT_TRUE(settings.ReadFromKcbl(source, true, true, true, true));

    CKCBL written;
    ASSERT_TRUE(settings.WriteToKcbl(written));
    // Through the text form, as the settings travel.
    CKCBL received;
    ASSERT_EQ(received.Import(written.ExportString().c_str(), -1), 1);
    PPSettings copy;
    ASSERT_TRUE(copy.ReadFromKcbl(received, true, true, true, true));
    // Whole lists are compared, so the order of the entries has to survive as well as their
    // values.
    EXPECT_EQ(copy.GetLimitTypes(), settings.GetLimitTypes());
    EXPECT_EQ(copy.GetPeriodTypes(), settings.GetPeriodTypes());
    EXPECT_EQ(copy.GetLimits(), settings.GetLimits());
    EXPECT_EQ(copy.GetSessionLimitMinutes(), 60u);
    EXPECT_EQ(copy.GetPendingSessionLimEffectiveFrom(), "2026-12-31");
    EXPECT_EQ(copy.UserHasRealityCheck(), true);
    EXPECT_EQ(copy.GetRealityCheckMinutes(), 30u);
    EXPECT_EQ(DescribeKcbl(received), DescribeKcbl(written));
    // Pins the exact text, which a round trip alone cannot do: a writer and reader that changed
    // together would still agree. The amount keeps its short form 250.5, the required flag is
    // written as 1, and the empty date stays as a quoted empty string.
    EXPECT_NE(written.ExportString().find("Limit = 1, 7, 1, 500, 100, 250.5, 30, -1, \"\"\n"), std::string::npos);
}

TEST(PPSettings, SessionLimitDisabled)
{
    std::string text = kSettings;
    // Turns the third flag off. The searched text is 23 characters long and its replacement 24, so
    // the count must follow the old text.
    text.replace(text.find("TRUE, FALSE, TRUE, TRUE"), 23, "TRUE, FALSE, FALSE, TRUE");
    CKCBL document;
    ASSERT_EQ(document.Import(text.c_str(), -1), 1);
    PPSettings settings;
    ASSERT_TRUE(settings.ReadFromKcbl(document, true, true, true, true));
    // The SessLim item with 60 and 45 is still in the document; the flag alone makes the reader
    // leave the limit at 0 and the date empty.
    EXPECT_EQ(settings.GetSessionLimitMinutes(), 0u);
    EXPECT_EQ(settings.GetPendingSessionLimEffectiveFrom(), "");
    CKCBL written;
    ASSERT_TRUE(settings.WriteToKcbl(written));
    // With the flag off the item is not written at all, while RealChk still is, so the two do not
    // depend on each other.
    EXPECT_EQ(written.FindItem("SessLim"), 0);
    EXPECT_EQ(written.FindItem("RealChk"), 1);
}

TEST(PPSettings, ReadFailures)
{
    // Each text breaks at one point, and the expected message shows how far reading got: limit
    // types, then period types, then flags. The first case has a LimitTypes chunk without items,
    // which is an error, unlike an empty Limits chunk.
    struct Case {
        char const* text;
        char const* message;
    } const cases[] = {
        { "{ = LimitTypes\n}\n{ = PeriodTypes\n PeriodType = 7, Week, 7, 1\n}\nFlags = 1, 1, 1, 1",
            "PPLimitType::ReadFromKcbl failed, no items in kcbl" },
        { "{ = LimitTypes\n LimitType = 1, A, 1\n}\nFlags = 1, 1, 1, 1",
            "PPPeriodType::ReadFromKcbl failed, sub chunk PeriodTypes missing in kcbl" },
        { "{ = LimitTypes\n LimitType = x, A, 1\n}\n", "PPLimitType::ReadFromKcbl failed, invalid item in kcbl" },
        { "{ = LimitTypes\n LimitType = 1, A, 1\n}\n{ = PeriodTypes\n PeriodType = 7, Week, 7, 1\n}\n",
            "PPSettings::ReadFromKcbl failed, flags item missing" },
        { "{ = LimitTypes\n LimitType = 1, A, 1\n}\n{ = PeriodTypes\n PeriodType = 7, Week, 7, 1\n}\nFlags = 1, 1",
            "PPSettings::ReadFromKcbl failed, invalid flags item in kcbl" },
    };
    for (auto const& c : cases) {
        // A new sink for each case, so a message logged for an earlier one cannot satisfy this
        // check.
        ox::log::CaptureSink sink;
        CKCBL document;
        ASSERT_EQ(document.Import(c.text, -1), 1);
        PPSettings settings;
        EXPECT_FALSE(settings.ReadFromKcbl(document, false, false, false, true)) << c.text;
        EXPECT_TRUE(sink.Contains("groundwork.playerprotection: " + std::string(c.message))) << c.text;
    }

    // Empty limits are accepted; a failed read leaves the cursor where it can go on.
    CKCBL document;
    ASSERT_EQ(document.Import("{ = Limits\n}\n{ = NewLimits\n NewLimit = 1, 2, x\n}\nRealChk = maybe, 5", -1), 1);
    // Starts with one entry, so the empty list afterwards shows that reading replaces the old
    // content instead of adding to it.
    std::list<PPLimitSettings> limits { Limit("1", true) };
    EXPECT_TRUE(PPLimitSettings::ReadFromKcbl(document, limits));
    EXPECT_TRUE(limits.empty());
    std::list<PPNewLimit> requests;
    ox::log::CaptureSink sink;
    EXPECT_FALSE(PPNewLimit::ReadFromKcbl(document, requests));
    EXPECT_TRUE(sink.Contains("PPNewLimit::ReadFromKcbl failed, invalid item in kcbl"));
    bool has = false;
    uint32_t minutes = 0;
    // The word maybe is no truth value, so the item is found but refused. That differs from the
    // next call, where the item is absent and the message says missing.
    EXPECT_FALSE(PPSettings::ReadRealityCheckFromKcbl(document, has, minutes));
    EXPECT_TRUE(sink.Contains("PPSettings::ReadRealityCheckFromKcbl failed, invalid RealChk item in kcbl"));
    EXPECT_FALSE(PPSettings::ReadNewSessionLimitFromKcbl(document, minutes));
    EXPECT_TRUE(sink.Contains("PPSettings::ReadNewSessionLimitFromKcbl failed, NewSessLim item missing"));
}

TEST(PPSettings, ChangeRequests)
{
    CKCBL request;
    // The amount -1 has to be accepted as a request too, and it travels as plain -1 in the text
    // below.
    std::list<PPNewLimit> const limits { PPNewLimit(1, 7, xmoney("99.99")), PPNewLimit(2, 7, xmoney(-1)) };
    ASSERT_TRUE(PPNewLimit::WriteToKcbl(limits, request));
    ASSERT_TRUE(PPSettings::WriteNewSessionLimitToKcbl(90, request));
    ASSERT_TRUE(PPSettings::WriteNewRealityCheckToKcbl(true, request));
    // The items stand in the order of the three write calls, because each one appends to the same
    // document.
    EXPECT_EQ(request.ExportString(),
        "{ = NewLimits\n NewLimit = 1, 7, 99.99\n NewLimit = 2, 7, -1\n}\nNewSessLim = 90\nNewRealChk = TRUE\n");

    CKCBL received;
    ASSERT_EQ(received.Import(request.ExportString().c_str(), -1), 1);
    std::list<PPNewLimit> read;
    uint32_t minutes = 0;
    bool has = false;
    ASSERT_TRUE(PPNewLimit::ReadFromKcbl(received, read));
    EXPECT_EQ(read, limits);
    ASSERT_TRUE(PPSettings::ReadNewSessionLimitFromKcbl(received, minutes));
    EXPECT_EQ(minutes, 90u);
    ASSERT_TRUE(PPSettings::ReadNewRealityCheckFromKcbl(received, has));
    EXPECT_TRUE(has);
}

// The single-item readers search as the document is set: in restart mode 0
// (a received packet) they look from the cursor on, and they leave the mode
// alone, so that the caller's own searches still end at the chunk's end.
TEST(PPSettings, SingleItemReadersKeepTheRestartMode)
{
    CKCBL received;
    ASSERT_EQ(received.Import("NewSessLim = 5\nOther\nNewRealChk = TRUE\n", -1), 1);
    received.RestartMode(0);
    received.FirstItem();
    uint32_t minutes = 0;
    ASSERT_TRUE(PPSettings::ReadNewSessionLimitFromKcbl(received, minutes));
    EXPECT_EQ(minutes, 5u);
    // Moves on from NewSessLim, so that the last search of this test no longer has it ahead of the
    // cursor.
    received.NextItem(0);
    bool has = false;
    ASSERT_TRUE(PPSettings::ReadNewRealityCheckFromKcbl(received, has));
    EXPECT_TRUE(has);
    ox::log::CaptureSink sink;
    EXPECT_FALSE(PPSettings::ReadNewSessionLimitFromKcbl(received, minutes)); // behind the cursor
    EXPECT_TRUE(sink.Contains("PPSettings::ReadNewSessionLimitFromKcbl failed, NewSessLim item missing"));
}
