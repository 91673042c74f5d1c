/*
 * Writes small configuration files, formats amounts and credits through the table that reads them,
 * and compares the texts, the currency sign and the logged errors. A table loads on its first use,
 * so a test first writes the file, then copies the unloaded table and then formats. The last test
 * covers the tag replacement functions, which need no file.
 */
#include "common/format/currencyformatxrs.h"
#include "common/format/tagreplace.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/money/xmoney.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

using common::CurrencyFormatXrs;

// The table as it is before any load, copied once: each test works on a
// fresh copy, since the process-wide one loads only once.
CurrencyFormatXrs const& Pristine()
{
    // The copy is made at the first call, so nothing may have used the shared table before then.
    static CurrencyFormatXrs const pristine = CurrencyFormatXrs::Instance();
    return pristine;
}

// The digit in a name counts the groups before the fraction: 1234.5 takes AMOUNT_FORMAT2 and
// becomes 1 , 234 . 50.
std::map<std::string, std::string> ExampleItems()
{
    return {
        { "CURRENCY_FORMAT", "%s EUR" },
        { "SEPARATOR_1000", "," },
        { "SEPARATOR_FRACTION", "." },
        { "AMOUNT_FORMAT1", "%d%s%02d" },
        { "AMOUNT_FORMAT2", "%d%s%03d%s%02d" },
        { "AMOUNT_FORMAT3", "%d%s%03d%s%03d%s%02d" },
        { "CREDIT_FORMAT1", "%d%s%d" },
        { "CREDIT_FORMAT2", "%d%s%03d%s%d" },
        { "INTEGER_AMOUNT_FORMAT1", "%d" },
        { "INTEGER_AMOUNT_FORMAT2", "%d%s%03d" },
        { "INTEGER_AMOUNT_FORMAT3", "%d%s%03d%s%03d" },
    };
}

class CurrencyFormat : public TempFolder {
protected:
    void Write(std::map<std::string, std::string> const& items)
    {
        // Values go in unescaped, so they must not hold a quote. The map sorts the items by name
        // in the file.
        std::string text = "{ = CurrencyFormat\n";
        for (auto const& [name, value] : items)
            text += name + " = \"" + value + "\"\n";
        Put(At("install/xrs/config_currency_format.xrs"), text + "}\n");
    }
};

} // namespace

TEST_F(CurrencyFormat, ExamplesOfTheExampleTemplates)
{
    Write(ExampleItems());
    CurrencyFormatXrs table = Pristine();
    struct Row {
        char const* amount;
        bool currency;
        bool decimals;
        char const* text;
    };
    // Surplus digits are cut, not rounded: 1234567.891 loses its fraction and stays at 567. A
    // value cut to zero loses its sign too. From 2500000000 on, the amounts exceed 32 bits and
    // need a fourth group, which no template offers, yet the separators must still be right.
    Row const rows[] = {
        { "1234567.891", false, true, "1,234,567.89" },
        { "1234567.891", false, false, "1,234,567" },
        { "-1234.5", false, true, "-1,234.50" },
        { "-1234.5", false, false, "-1,234" },
        { "-0.45", false, true, "-0.45" },
        { "-0.45", false, false, "0" },
        { "-1000.45", false, true, "-1,000.45" }, // one sign only
        { "-1000000.5", false, true, "-1,000,000.50" },
        { "5", false, true, "5.00" },
        { "1000", false, false, "1,000" },
        { "1234.5", true, true, "1,234.50 EUR" },
        { "2500000000", false, true, "2,500,000,000.00" },
        { "-2500000000.07", true, false, "-2,500,000,000 EUR" },
        { "9999999999.99", false, true, "9,999,999,999.99" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.amount);
        EXPECT_EQ(table.FormatAmountString(xmoney(row.amount), row.currency, row.decimals), row.text);
    }
    EXPECT_EQ(table.GetCurrencySign(), "EUR");
    EXPECT_EQ(table.GetCurrencyFormatA(), "%s EUR");
    // Credits keep one fraction digit and cut the rest, so 1234.56 ends in 5 and not in 6.
    EXPECT_EQ(table.FormatCreditString(xmoney("12.34")), "12.3");
    EXPECT_EQ(table.FormatCreditString(xmoney("1234.56")), "1,234.5");
    // There is no credit template for three groups. The single digit 8 passes through %02d and
    // comes out as 08.
    EXPECT_EQ(table.FormatCreditString(xmoney("1234567.8")), "1,234,567.08"); // the third amount format
}

TEST_F(CurrencyFormat, TheSignLosesEveryBlank)
{
    for (char const* format : { "$  %s", "%s EUR ", "EUR%s" }) {
        auto items = ExampleItems();
        items["CURRENCY_FORMAT"] = format;
        Write(items);
        CurrencyFormatXrs table = Pristine();
        // The expected sign follows from whether the template holds a dollar character.
        EXPECT_EQ(table.GetCurrencySign(), std::string(format).find('$') != std::string::npos ? "$" : "EUR") << format;
    }
}

TEST_F(CurrencyFormat, MissingOrRefusedItemsFailTheLoadAndItIsTriedAgain)
{
    struct Row {
        char const* item;
        char const* value; // null: left out
    };
    // The item has to take exactly int, text, int, text, int. Other conversions would make printf
    // misread its arguments: %n writes through a pointer, %ld expects a wider number and %*d takes
    // an additional int.
    Row const rows[] = {
        { "CREDIT_FORMAT2", nullptr },
        { "CREDIT_FORMAT2", "%d%s%03d%s%n" },
        { "CREDIT_FORMAT2", "%d%s%03d%s%f" },
        { "CREDIT_FORMAT2", "%d%s%s%s%d" }, // %s where a %d belongs
        { "CREDIT_FORMAT2", "%d%s%03d%s" }, // one short
        { "CREDIT_FORMAT2", "%d%s%03d%s%d%d" }, // one over
        { "CREDIT_FORMAT2", "%d%s%03d%s%ld" },
        { "CREDIT_FORMAT2", "%d%s%*d%s%d" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(missing)");
        auto items = ExampleItems();
        if (row.value)
            items[row.item] = row.value;
        else
            items.erase(row.item);
        Write(items);
        CurrencyFormatXrs table = Pristine();
        // The sink must exist before the first format call, because that call does the loading and
        // logs the failure.
        ox::log::CaptureSink sink;
        EXPECT_EQ(table.FormatAmountString(xmoney("1234.5"), true, true), "1,234.50 EUR"); // read before it
        EXPECT_TRUE(sink.Contains("CurrencyFormatXrs::Load: Unable to retrieve item(CREDIT_FORMAT2)"));
        EXPECT_EQ(table.FormatAmountString(xmoney("1234.5"), false, false), ""); // not read
        // The failed loads have left lines in the sink, and the check at the end wants to see none
        // from the good load.
        sink.Clear();
        // The same table object is kept, so the next call shows that a failed load does not count
        // as loaded.
        Write(ExampleItems());
        EXPECT_EQ(table.FormatAmountString(xmoney("1234.5"), false, false), "1,234"); // read again
        EXPECT_TRUE(sink.Lines().empty());
    }
}

TEST_F(CurrencyFormat, AMissingFileLeavesEmptyTexts)
{
    // No file is written in this test, so the first call finds nothing to load.
    CurrencyFormatXrs table = Pristine();
    ox::log::CaptureSink sink;
    EXPECT_EQ(table.FormatAmountString(xmoney("5"), true, true), "");
    EXPECT_TRUE(sink.Contains("CurrencyFormatXrs::Load(): Failed to load (xrs/config_currency_format.xrs)"));
}

TEST(TagReplace, EveryKindOfValue)
{
    std::string text = "{id} and {id}";
    // The tag is given without braces, yet the braces disappear as well: a missing brace is added
    // before the search. The calls with "{f" and "g}" below check this for one side each.
    EXPECT_EQ(common::ReplaceIntegerTag(text, "id", -7), 2);
    EXPECT_EQ(text, "-7 and -7");
    text = "{n}{n}";
    // The search goes on behind the inserted value. Looking at it again would find the tag
    // forever.
    EXPECT_EQ(common::ReplaceStringTag(text, "{n}", "<{n}>"), 2); // the value holds the tag
    EXPECT_EQ(text, "<{n}><{n}>");
    text = "none";
    EXPECT_EQ(common::ReplaceStringTag(text, "x", "y"), 0);
    EXPECT_EQ(common::ReplaceStringTag(text, "", "y"), 0);
    EXPECT_EQ(text, "none");
    text = "{f}|{g}|{u}";
    EXPECT_EQ(common::ReplaceFloatTag(text, "{f", 2.5, 2), 1);
    // With no decimals 2.5 becomes 2 and not 3, since printf rounds an exact half to the even
    // digit.
    EXPECT_EQ(common::ReplaceFloatTag(text, "g}", 2.5, 0), 1);
    EXPECT_EQ(common::ReplaceUnsginedLongTag(text, "u", 4294967295u), 1);
    EXPECT_EQ(text, "2.50|2|4294967295");
}
