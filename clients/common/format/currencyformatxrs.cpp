/*
 * Writes money amounts as text with templates and separators read from a resource file.
 * SplitAmount cuts an amount into groups of three digits, the Format methods choose a template by
 * the highest group in use, and AddCurrencyFormat wraps the finished number. The public methods
 * call Load first, so the file is read on first use, and after a failure the next call tries
 * again. Load checks each template against the argument kinds it will get, and the formatting code
 * relies on that.
 */
#include "common/format/currencyformatxrs.h"

#include "groundwork/log/log.h"
#include "groundwork/money/xmoney.h"
#include "groundwork/resource/resdata.h"

#include <algorithm>
#include <vector>

static ox::log::Log const log("common.currencyformatxrs");

namespace common {

namespace {

    constexpr char kFile[] = "xrs/config_currency_format.xrs";
    constexpr char kChunk[] = "CurrencyFormat";

    using Kind = CheckedFormat::Kind;
    constexpr Kind I = Kind::Int;
    constexpr Kind S = Kind::String;

    // An amount cut into groups of three digits: M millions (not reduced
    // further), T thousands, U units, all carrying the amount's sign, and the
    // fraction digits F (cut, not rounded). 64 bits, so that amounts beyond
    // the 32-bit range keep all their digits.
    struct Split {
        int64_t m;
        int64_t t;
        int64_t u;
        int64_t f;
    };

    // Division and remainder cut toward zero, so each group keeps the sign: -1234567 gives -1,
    // -234 and -567. The fraction is read from the truncated text and loses its leading zeros: .07
    // becomes 7, so any zero padding is up to the template. A text without a point leaves it 0.
    Split SplitAmount(xmoney const& amount, int32_t digits)
    {
        int64_t const n = amount.ToInt64();
        Split split { n / 1000000, (n / 1000) % 1000, n % 1000, 0 };
        std::string const text = amount.ToString(-1, digits, xmoney::ROUND_TRUNCATE);
        size_t const point = text.find('.');
        if (point != std::string::npos)
            for (size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
                split.f = split.f * 10 + (text[i] - '0');
        return split;
    }

} // namespace

CurrencyFormatXrs& CurrencyFormatXrs::Instance()
{
    static CurrencyFormatXrs instance;
    return instance;
}

bool CurrencyFormatXrs::Load()
{
    // Set only at the very end, so a load that stopped halfway is repeated in full.
    if (m_loaded)
        return true;
    CResData resources;
    if (!resources.Load(kFile))
        return log.Error("CurrencyFormatXrs::Load(): Failed to load (%s)", kFile);
    if (!resources.EnterChunk(kChunk, false))
        return log.Error("CurrencyFormatXrs::Load: unable to enter chunk (%s)", kChunk);

    // Exactly one of `target` and `plain` is set in each row; `kinds` matters only for a template.
    struct Item {
        char const* name;
        Template* target; // or
        std::string* plain;
        std::vector<Kind> kinds;
    };
    // The kinds must list the arguments in the order in which the Format calls below pass them.
    // AMOUNT_FORMAT3, for example, gets millions, separator, thousands, separator, units, fraction
    // separator and fraction. A change on one side needs the same change on the other.
    Item const items[] = {
        { "CURRENCY_FORMAT", &m_currencyFormat, nullptr, { S } },
        { "SEPARATOR_1000", nullptr, &m_separator1000, {} },
        { "SEPARATOR_FRACTION", nullptr, &m_separatorFraction, {} },
        { "AMOUNT_FORMAT1", &m_amountFormat[0], nullptr, { I, S, I } },
        { "AMOUNT_FORMAT2", &m_amountFormat[1], nullptr, { I, S, I, S, I } },
        { "AMOUNT_FORMAT3", &m_amountFormat[2], nullptr, { I, S, I, S, I, S, I } },
        { "CREDIT_FORMAT1", &m_creditFormat[0], nullptr, { I, S, I } },
        { "CREDIT_FORMAT2", &m_creditFormat[1], nullptr, { I, S, I, S, I } },
        { "INTEGER_AMOUNT_FORMAT1", &m_integerAmountFormat[0], nullptr, { I } },
        { "INTEGER_AMOUNT_FORMAT2", &m_integerAmountFormat[1], nullptr, { I, S, I } },
        { "INTEGER_AMOUNT_FORMAT3", &m_integerAmountFormat[2], nullptr, { I, S, I, S, I } },
    };
    for (auto const& item : items) {
        resources.FirstItem();
        char const* value = resources.FindItem(item.name) ? resources.GetString(0) : nullptr;
        if (!value)
            return log.Error("CurrencyFormatXrs::Load: Unable to retrieve item(%s)", item.name);
        // Separators are passed as string arguments and not used as templates, so they need no
        // check.
        if (item.plain) {
            *item.plain = value;
            continue;
        }
        // A template that would read other arguments than it gets counts as
        // missing: it must not reach a formatter.
        CheckedFormat format;
        if (!format.Parse(value, item.kinds))
            return log.Error("CurrencyFormatXrs::Load: Unable to retrieve item(%s)", item.name);
        // The text is kept beside the parsed form because GetCurrencyFormatA returns it and the
        // currency sign is derived from it.
        item.target->text = value;
        item.target->format = std::move(format);
    }
    if (!resources.ExitChunk())
        return log.Error("CurrencyFormatXrs::Load: Unable to leave KCBL data chunk\n");

    // The sign is what remains of the currency template without its placeholder and spaces: "$ %s"
    // becomes "$ " and then "$".
    m_currencySign = m_currencyFormat.text;
    size_t const placeholder = m_currencySign.find("%s");
    if (placeholder != std::string::npos)
        m_currencySign.erase(placeholder, 2);
    std::erase(m_currencySign, ' ');
    m_loaded = true;
    return true;
}

std::string CurrencyFormatXrs::GetCurrencyFormatA()
{
    Load();
    return m_currencyFormat.text;
}

std::string CurrencyFormatXrs::GetCurrencySign()
{
    Load();
    return m_currencySign;
}

// Expects a number already formatted as text; FormatAmountString calls it as its last step.
std::string CurrencyFormatXrs::AddCurrencyFormat(std::string const& amount)
{
    Load();
    std::string text;
    m_currencyFormat.format.Format(text, { amount }, kMaxText);
    return text;
}

// `written` is the caller's storage for the grouped text. For -1234 the magnitude 1234 is split
// into 1 and 234 and joined by the separator, and the minus travels apart as the second argument
// of Written. Load must have run, since this uses a template.
CheckedFormat::Argument CurrencyFormatXrs::Millions(int64_t millions, std::string& written) const
{
    // A thousand millions and more do not fit one group of the templates:
    // the millions are grouped with the integer template of two groups.
    if (millions > -1000 && millions < 1000)
        return CheckedFormat::Argument(millions);
    int64_t const magnitude = millions < 0 ? -millions : millions;
    written.clear();
    m_integerAmountFormat[1].format.Format(written, { magnitude / 1000, m_separator1000, magnitude % 1000 }, kMaxText);
    return CheckedFormat::Argument::Written(written, millions < 0);
}

std::string CurrencyFormatXrs::FormatAmountString(xmoney const& amount, bool withCurrency, bool withDecimals)
{
    Load();
    Split const s = SplitAmount(amount, 2);
    std::string const& sep = m_separator1000;
    std::string const& point = m_separatorFraction;
    std::string text;
    std::string millions;
    if (withDecimals) {
        // Only the leading group may show the sign, so the groups after it are made positive:
        // -1234567.89 passes -1, 234, 567 and 89. Without the flip each group would bring its own
        // minus.
        if (s.m != 0)
            m_amountFormat[2].format.Format(text,
                { Millions(s.m, millions), sep, s.m < 0 ? -s.t : s.t, sep, s.m < 0 ? -s.u : s.u, point, s.f },
                kMaxText);
        else if (s.t != 0)
            m_amountFormat[1].format.Format(text, { s.t, sep, s.t < 0 ? -s.u : s.u, point, s.f }, kMaxText);
        else
            m_amountFormat[0].format.Format(text, { s.u, point, s.f }, kMaxText);
        // No group carries the sign of an amount between -1 and 0.
        if (s.m == 0 && s.t == 0 && s.u == 0 && amount.ToDouble() < 0)
            text = "-" + text;
        // The minus is put in front after the formatter applied its limit, so the length has to be
        // cut again.
        if (text.size() > kMaxText)
            text.resize(kMaxText);
    } else {
        if (s.m != 0)
            m_integerAmountFormat[2].format.Format(
                text, { Millions(s.m, millions), sep, s.m < 0 ? -s.t : s.t, sep, s.m < 0 ? -s.u : s.u }, kMaxText);
        else if (s.t != 0)
            m_integerAmountFormat[1].format.Format(text, { s.t, sep, s.t < 0 ? -s.u : s.u }, kMaxText);
        else
            m_integerAmountFormat[0].format.Format(text, { s.u }, kMaxText);
    }
    // The currency is added last, so a minus stands inside the currency template, next to the
    // number.
    return withCurrency ? AddCurrencyFormat(text) : text;
}

// Credits show one fraction digit, cut and not rounded: 1234.56 gives 1, 234 and 5. There are only
// two credit templates, so from a million up the amount template of three groups serves, with the
// same seven arguments as in FormatAmountString.
std::string CurrencyFormatXrs::FormatCreditString(xmoney const& amount)
{
    Load();
    Split const s = SplitAmount(amount, 1);
    std::string text;
    std::string millions;
    if (s.m > 0)
        m_amountFormat[2].format.Format(text,
            { Millions(s.m, millions), m_separator1000, s.t, m_separator1000, s.u, m_separatorFraction, s.f },
            kMaxText);
    else if (s.t > 0)
        m_creditFormat[1].format.Format(text, { s.t, m_separator1000, s.u, m_separatorFraction, s.f }, kMaxText);
    else
        m_creditFormat[0].format.Format(text, { s.u, m_separatorFraction, s.f }, kMaxText);
    return text;
}

} // namespace common
