#pragma once

#include "config/entry/value.h"

#include <cstdint>
#include <string>

class xmoney;

namespace ox2::config {

// A scalar, kept exactly as written in the file (quotes and backslashes
// included); the conversions read it. Each conversion throws the library's
// error when the text does not convert.
class CAlphaNum final : public CValue {
public:
    explicit CAlphaNum(std::string text)
        : m_text(std::move(text))
    {
    }

    // The text with every line feed written as the two characters "\n".
    void GetText(std::string& out) const override;
    // Same type and equal text without regard to case.
    [[nodiscard]] bool IsSame(CValue const* other) const override;
    [[nodiscard]] int32_t GetType() const override { return VALUE_SCALAR; }
    [[nodiscard]] std::unique_ptr<CValue> Clone() const override;
    void GetDebugText(std::string& out) const override;

    [[nodiscard]] std::string const& GetRawText() const { return m_text; }

    // "1", "yes", "true" and "0", "no", "false", without regard to case.
    [[nodiscard]] bool ToBool() const;
    // A leading decimal number in the 32-bit range; trailing text is ignored.
    [[nodiscard]] int32_t ToLong() const;
    [[nodiscard]] uint32_t ToULong() const;
    [[nodiscard]] double ToDouble() const;
    // The money value of the text; throws when it is not a valid amount.
    void ToMoney(xmoney& out) const;
    // A quoted text loses its quotes; then \" \n \\ \t are unescaped, each
    // over the whole text and in that order.
    void ToString(std::string& out) const;

private:
    std::string m_text;
};

} // namespace ox2::config
