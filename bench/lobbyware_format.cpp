// FormatAmountString (with currency and decimals) over 10,000 amounts of a
// fixed seed beside the same split and the same templates through snprintf.
// Both sides split the amount the same way; ours checks nothing at format
// time (the templates were checked once when loaded) and writes the numbers
// itself. Amounts stay within 32 bits, where snprintf's %d applies.
#include "common/format/currencyformatxrs.h"
#include "groundwork/money/xmoney.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/relocation.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<xmoney> const& Amounts()
{
    static std::vector<xmoney> const amounts = [] {
        std::mt19937 random(20261214);
        std::uniform_int_distribution<int64_t> cents(-200000000000LL, 200000000000LL);
        std::vector<xmoney> values;
        for (int i = 0; i < 10000; ++i) {
            int64_t const value = cents(random) >> (random() % 30); // all magnitudes
            char text[32];
            std::snprintf(text, sizeof text, "%s%lld.%02lld", value < 0 ? "-" : "",
                static_cast<long long>(std::llabs(value) / 100), static_cast<long long>(std::llabs(value) % 100));
            values.emplace_back(text);
        }
        return values;
    }();
    return amounts;
}

void Setup()
{
    // Removed at exit with the templates in it.
    static ScratchFolder const folder;
    static bool const done = [] {
        if (folder.Path().empty() || chdir(folder.Path().c_str()) != 0)
            std::abort();
        platform::SetRelocationEnabledForTesting(false);
        std::filesystem::create_directory("xrs");
        std::ofstream("xrs/config_currency_format.xrs")
            << "{ = CurrencyFormat\nCURRENCY_FORMAT = \"%s EUR\"\nSEPARATOR_1000 = \",\"\nSEPARATOR_FRACTION = \".\"\n"
               "AMOUNT_FORMAT1 = \"%d%s%02d\"\nAMOUNT_FORMAT2 = \"%d%s%03d%s%02d\"\n"
               "AMOUNT_FORMAT3 = \"%d%s%03d%s%03d%s%02d\"\nCREDIT_FORMAT1 = \"%d%s%d\"\nCREDIT_FORMAT2 = "
               "\"%d%s%03d%s%d\"\n"
               "INTEGER_AMOUNT_FORMAT1 = \"%d\"\nINTEGER_AMOUNT_FORMAT2 = \"%d%s%03d\"\n"
               "INTEGER_AMOUNT_FORMAT3 = \"%d%s%03d%s%03d\"\n}\n";
        return true;
    }();
    (void)done;
}

std::string PrintfFormat(xmoney const& amount);

// Both sides write the same text for every amount, checked once before timing.
bool SameTexts()
{
    static bool const same = [] {
        Setup();
        auto& table = common::CurrencyFormatXrs::Instance();
        for (auto const& amount : Amounts())
            if (table.FormatAmountString(amount, true, true) != PrintfFormat(amount))
                return false;
        return true;
    }();
    return same;
}

void BM_FormatAmountString(benchmark::State& state)
{
    if (!SameTexts()) {
        state.SkipWithError("FormatAmountString and snprintf write different texts");
        return;
    }
    auto& table = common::CurrencyFormatXrs::Instance();
    auto const& amounts = Amounts();
    for (auto _ : state)
        for (auto const& amount : amounts)
            benchmark::DoNotOptimize(table.FormatAmountString(amount, true, true));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(amounts.size()));
}
BENCHMARK(BM_FormatAmountString);

// The same split and templates written with snprintf, as a printf-based
// formatter would do it (amounts of a billion and more take a fourth group,
// as ours do).
std::string PrintfFormat(xmoney const& amount)
{
    int const n = amount.ToLong();
    int const b = n / 1000000000;
    int const m = (n / 1000000) % 1000;
    int const t = (n / 1000) % 1000;
    int const u = n % 1000;
    std::string const text = amount.ToString(-1, 2, xmoney::ROUND_TRUNCATE);
    size_t const point = text.find('.');
    int const f = point == std::string::npos ? 0 : std::atoi(text.c_str() + point + 1);
    char buffer[256];
    if (b != 0)
        std::snprintf(buffer, sizeof buffer, "%d%s%03d%s%03d%s%03d%s%02d", b, ",", b < 0 ? -m : m, ",",
            b < 0 ? -t : t, ",", b < 0 ? -u : u, ".", f);
    else if (m != 0)
        std::snprintf(
            buffer, sizeof buffer, "%d%s%03d%s%03d%s%02d", m, ",", m < 0 ? -t : t, ",", m < 0 ? -u : u, ".", f);
    else if (t != 0)
        std::snprintf(buffer, sizeof buffer, "%d%s%03d%s%02d", t, ",", t < 0 ? -u : u, ".", f);
    else
        std::snprintf(buffer, sizeof buffer, "%d%s%02d", u, ".", f);
    std::string plain = buffer;
    if (b == 0 && m == 0 && t == 0 && u == 0 && amount.ToDouble() < 0)
        plain = "-" + plain;
    char withCurrency[256];
    std::snprintf(withCurrency, sizeof withCurrency, "%s EUR", plain.c_str());
    return withCurrency;
}

void BM_SnprintfSameTemplates(benchmark::State& state)
{
    if (!SameTexts()) {
        state.SkipWithError("FormatAmountString and snprintf write different texts");
        return;
    }
    auto const& amounts = Amounts();
    for (auto _ : state)
        for (auto const& amount : amounts)
            benchmark::DoNotOptimize(PrintfFormat(amount));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(amounts.size()));
}
BENCHMARK(BM_SnprintfSameTemplates);

} // namespace
