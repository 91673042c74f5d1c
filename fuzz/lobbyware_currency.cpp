// Currency templates from a file and amounts: the input's first line holds the
// amounts' seed, the rest is cut at "|" into the eleven items of the currency
// format file. Whatever template passed the check must format every amount
// into at most 255 characters (255 more with the currency) without undefined
// behaviour.
#include "common/format/currencyformatxrs.h"
#include "groundwork/money/xmoney.h"
#include "support/scratchfolder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace {

void Setup()
{
    static bool const done = [] {
        fuzzsupport::EnterScratchFolder("currency");
        std::filesystem::create_directory("xrs");
        return true;
    }();
    (void)done;
}

// Quotes a value for the KCBL text, escaping what would end it.
std::string Quote(std::string_view value)
{
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '\n' || c == '\r' || c == '\0')
            continue;
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Setup();
    static common::CurrencyFormatXrs const pristine = common::CurrencyFormatXrs::Instance();
    std::string_view input(reinterpret_cast<char const*>(data), size);
    uint32_t seed = 0;
    for (size_t i = 0; i < input.size() && i < 4; ++i)
        seed = seed * 256u + static_cast<uint8_t>(input[i]);
    input.remove_prefix(std::min<size_t>(4, input.size()));
    char const* const items[] = { "CURRENCY_FORMAT", "SEPARATOR_1000", "SEPARATOR_FRACTION", "AMOUNT_FORMAT1",
        "AMOUNT_FORMAT2", "AMOUNT_FORMAT3", "CREDIT_FORMAT1", "CREDIT_FORMAT2", "INTEGER_AMOUNT_FORMAT1",
        "INTEGER_AMOUNT_FORMAT2", "INTEGER_AMOUNT_FORMAT3" };
    std::string text = "{ = CurrencyFormat\n";
    for (char const* item : items) {
        size_t const cut = input.find('|');
        text += std::string(item) + " = " + Quote(input.substr(0, cut)) + "\n";
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    }
    std::ofstream("xrs/config_currency_format.xrs", std::ios::binary | std::ios::trunc) << text << "}\n";

    common::CurrencyFormatXrs table = pristine;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> cents(-999999999999LL, 999999999999LL);
    for (int i = 0; i < 16; ++i) {
        int64_t const value = cents(random) >> (random() % 40);
        char amount[40];
        std::snprintf(amount, sizeof amount, "%s%lld.%02lld", value < 0 ? "-" : "",
            static_cast<long long>(std::llabs(value) / 100), static_cast<long long>(std::llabs(value) % 100));
        xmoney const money(amount);
        for (int flags = 0; flags < 4; ++flags)
            if (table.FormatAmountString(money, flags & 1, flags & 2).size() > 2 * common::CurrencyFormatXrs::kMaxText)
                std::abort();
        if (table.FormatCreditString(money).size() > common::CurrencyFormatXrs::kMaxText)
            std::abort();
    }
    return 0;
}
