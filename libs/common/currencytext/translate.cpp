/*
 * Writes money amounts as text in two steps. The number is formatted first, then placed into the
 * currency or cent pattern and appended to the text already in the caller's buffer. Parsed
 * patterns are kept between calls, and one that was refused makes Finish empty the output and
 * return false.
 */
#include "common/currencytext/translate.h"

#include "groundwork/log/log.h"
#include "groundwork/money/xmoney.h"

#include <cstring>

static ox::log::Log const log("game.general.translate");

namespace {
using Kind = CheckedFormat::Kind;
} // namespace

// The width of 2 pads a single digit with a space: 5 cents become " 5".
CTranslate::CTranslate() { (void)m_centsFormat.Parse("%2d", { Kind::Int }); }

void CTranslate::SetCurrency(char const* currencyPattern, char const* centPattern)
{
    m_currencyPattern = currencyPattern ? currencyPattern : "";
    m_centPattern = centPattern ? centPattern : "";
    (void)m_currencyFormat.Parse(m_currencyPattern, { Kind::String });
    (void)m_centFormat.Parse(m_centPattern, { Kind::String });
}

bool CTranslate::CreateCurrStr(char* out, char const* numberFormat, xmoney const& amount)
{
    return CreateCurrStr(out, kDefaultSize, numberFormat, amount);
}

bool CTranslate::CreateCentCurrStr(char* out, char const* numberFormat, xmoney const& amount)
{
    return CreateCentCurrStr(out, kDefaultSize, numberFormat, amount);
}

bool CTranslate::CreateCurrStr(char* out, size_t size, char const* numberFormat, xmoney const& amount)
{
    if (!out || size == 0)
        return log.Error("CTranslate::CreateCurrStr: No output");
    // Parsed again only when the format changed or the last parse was refused.
    if (!numberFormat || m_numberPattern != numberFormat || !m_numberFormat.IsValid()) {
        m_numberPattern = numberFormat ? numberFormat : "";
        if (!m_numberFormat.Parse(m_numberPattern, { Kind::Fixed })) {
            out[0] = '\0';
            return log.Error("CTranslate::CreateCurrStr: Refused number format: %s", m_numberPattern.c_str());
        }
    }
    // Digits past the second decimal are cut off first, so formatting cannot round them up: 1.999
    // shows as 1.99, not 2.00.
    xmoney cut = amount;
    cut.Truncate(2, xmoney::ROUND_TRUNCATE);
    std::string number;
    m_numberFormat.Format(number, { cut.ToDouble() }, size);
    return Finish(out, size, m_currencyFormat, number, "CreateCurrStr", m_currencyPattern.c_str());
}

bool CTranslate::CreateCentCurrStr(char* out, size_t size, char const* numberFormat, xmoney const& amount)
{
    // Zero, negative amounts and amounts from 1 upwards use the currency pattern; 0.25 goes on as
    // 25 cents.
    if (!m_useCent || amount < xmoney("0.01") || amount >= xmoney(1))
        return CreateCurrStr(out, size, numberFormat, amount);
    if (!out || size == 0)
        return log.Error("CTranslate::CreateCentCurrStr: No output");
    std::string cents;
    m_centsFormat.Format(cents, { (amount * 100).ToLong() }, size);
    return Finish(out, size, m_centFormat, cents, "CreateCentCurrStr", m_centPattern.c_str());
}

bool CTranslate::Finish(char* out, size_t size, CheckedFormat const& pattern, std::string const& number,
    char const* method, char const* patternText)
{
    // The buffer is input as well, so it must hold terminated text on entry, if only an empty one.
    size_t const entry = strnlen(out, size);
    if (entry == size) {
        out[0] = '\0';
        return log.Error("CTranslate::%s: The output's text has no end within %zu bytes", method, size);
    }
    if (!pattern.IsValid()) {
        out[0] = '\0';
        return log.Error("CTranslate::%s: Refused currency pattern: %s", method, patternText);
    }
    // With "Win: " in the buffer, the pattern "$%s" and the number "5.00", the result is "Win:
    // $5.00".
    std::string result(out, entry);
    pattern.Format(result, { number }, size);
    // One byte is needed for the terminator, so a buffer of 8 takes at most 7 characters. Longer
    // text is refused rather than cut, since a shortened amount would mislead.
    if (result.size() >= size) {
        out[0] = '\0';
        return log.Error("CTranslate::%s: The text does not fit %zu bytes: %s", method, size, result.c_str());
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return true;
}
