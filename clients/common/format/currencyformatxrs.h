#pragma once

#include "groundwork/text/checkedformat.h"

#include <cstdint>
#include <string>

class xmoney;

namespace common {

// The currency format table of "xrs/config_currency_format.xrs": turns money
// amounts into screen texts, grouped by thousands with the configured
// separators, with or without two decimals and the currency, and credits
// with one decimal. The templates are printf-style texts of the file, each
// checked against the arguments it will get; one that does not fit is
// refused like a missing item. Loads itself on first use and retries on
// every call until a load succeeds. Main thread only.
class CurrencyFormatXrs {
public:
    static constexpr size_t kMaxText = 255;

    static CurrencyFormatXrs& Instance();
    CurrencyFormatXrs(CurrencyFormatXrs const&) = default;
    CurrencyFormatXrs& operator=(CurrencyFormatXrs const&) = default;
    virtual ~CurrencyFormatXrs() = default;

    std::string GetCurrencyFormatA();
    std::string GetCurrencySign();
    // The currency format with the amount text in its place.
    std::string AddCurrencyFormat(std::string const& amount);
    std::string FormatAmountString(xmoney const& amount, bool withCurrency, bool withDecimals);
    std::string FormatCreditString(xmoney const& amount);

private:
    struct Template {
        std::string text;
        CheckedFormat format;
    };

    CurrencyFormatXrs() = default;
    bool Load();
    // The millions as the first argument of a three-group template;
    // `written` keeps the text it may point to.
    CheckedFormat::Argument Millions(int64_t millions, std::string& written) const;

    bool m_loaded { false };
    Template m_currencyFormat;
    std::string m_currencySign;
    Template m_amountFormat[3];
    Template m_creditFormat[2];
    Template m_integerAmountFormat[3];
    std::string m_separator1000;
    std::string m_separatorFraction;
};

} // namespace common
