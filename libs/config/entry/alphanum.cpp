/*
 * Holds one scalar as raw text and converts it anew on each call, so reading never alters it. A
 * text that does not convert ends in a thrown std::string, which CArray and CChunk catch to add
 * the place of the value.
 */
#include "config/entry/alphanum.h"

#include "config/entry/configerror.h"
#include "config/entry/text.h"
#include "groundwork/money/xmoney.h"

namespace ox2::config {

void CAlphaNum::GetText(std::string& out) const
{
    out = m_text;
    text::ReplaceAll(out, "\n", "\\n");
}

bool CAlphaNum::IsSame(CValue const* other) const
{
    if (!other || other->GetType() != VALUE_SCALAR)
        return false;
    // The raw texts are compared, so 1 and 01 differ, and so do a quoted and an unquoted word.
    return text::EqualsNoCase(m_text, static_cast<CAlphaNum const*>(other)->m_text);
}

std::unique_ptr<CValue> CAlphaNum::Clone() const
{
    return std::make_unique<CAlphaNum>(m_text);
}

void CAlphaNum::GetDebugText(std::string& out) const
{
    out = "[" + m_text + "]";
}

bool CAlphaNum::ToBool() const
{
    // Quotes are part of the stored text, so "yes" written with quotes matches neither list and
    // throws.
    std::string const lower = text::ToLower(m_text);
    if (lower == "1" || lower == "yes" || lower == "true")
        return true;
    if (lower == "0" || lower == "no" || lower == "false")
        return false;
    ThrowConfigError("CAlphaNum::ToBool: Not a boolean value");
}

int32_t CAlphaNum::ToLong() const
{
    int32_t value = 0;
    if (!text::ScanInt32(m_text, value))
        ThrowConfigError("CAlphaNum::ToLong: Not a number in the 32-bit range");
    return value;
}

uint32_t CAlphaNum::ToULong() const
{
    uint32_t value = 0;
    if (!text::ScanUInt32(m_text, value))
        ThrowConfigError("CAlphaNum::ToULong: Not a number in the 32-bit range");
    return value;
}

double CAlphaNum::ToDouble() const
{
    double value = 0;
    if (!text::ScanDouble(m_text, value))
        ThrowConfigError("CAlphaNum::ToDouble: Not a number");
    return value;
}

void CAlphaNum::ToMoney(xmoney& out) const
{
    // The amount is checked in a local first, so out keeps its old value when this throws.
    xmoney const value(m_text);
    if (!value.IsValid())
        ThrowConfigError("CAlphaNum::ToMoney: Not a money amount");
    out = value;
}

void CAlphaNum::ToString(std::string& out) const
{
    out = m_text;
    // The quotes go first: "a\nb" has 6 characters, substr(1, 4) leaves a\nb, and the replacements
    // then turn \n into a line feed. A lone quote gives an empty text.
    if (!out.empty() && out.front() == '"')
        out = out.size() < 2 ? std::string() : out.substr(1, out.size() - 2);
    text::ReplaceAll(out, "\\\"", "\"");
    text::ReplaceAll(out, "\\n", "\n");
    text::ReplaceAll(out, "\\\\", "\\");
    text::ReplaceAll(out, "\\t", "\t");
}

} // namespace ox2::config
