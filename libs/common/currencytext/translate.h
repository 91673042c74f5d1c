#pragma once

#include "groundwork/text/checkedformat.h"

#include <cstddef>
#include <string>

class xmoney;

// Writes a money amount as text with a currency around it, for the texts of
// game tables; amounts below one unit can be shown in cents with a pattern of
// their own.
//
// The patterns come from the game and the number format with each call, and
// none of them reaches the C library's formatter: a currency or cent pattern
// is taken only with exactly one "%s" (where the number goes) besides "%%",
// a number format only with exactly one fixed-point conversion ("%.2f",
// "%08.2f"). What the output holds on entry is kept, literally, in front of
// the result. A refused pattern, or a result that does not fit, leaves an
// empty output and one line on "game.general.translate".
class CTranslate {
public:
    // The output size of the forms without one.
    static constexpr size_t kDefaultSize = 100;

    CTranslate();

    void SetCurrency(char const* currencyPattern, char const* centPattern);
    void SetUseCent(bool useCent) { m_useCent = useCent; }

    // `out` holds a text on entry (at most kDefaultSize bytes with its end)
    // and receives that text followed by the amount, cut (not rounded) to two
    // decimals, in the number format, inside the currency pattern.
    bool CreateCurrStr(char* out, char const* numberFormat, xmoney const& amount);
    bool CreateCurrStr(char* out, size_t size, char const* numberFormat, xmoney const& amount);
    // With cents on, an amount from 0.01 up to below 1 goes into the cent
    // pattern as whole cents, right-aligned in two columns; anything else as
    // CreateCurrStr.
    bool CreateCentCurrStr(char* out, char const* numberFormat, xmoney const& amount);
    bool CreateCentCurrStr(char* out, size_t size, char const* numberFormat, xmoney const& amount);

private:
    bool Finish(char* out, size_t size, CheckedFormat const& pattern, std::string const& number, char const* method,
        char const* patternText);

    std::string m_currencyPattern;
    std::string m_centPattern;
    bool m_useCent { true };
    CheckedFormat m_currencyFormat;
    CheckedFormat m_centFormat;
    // The last number format, parsed once while callers keep passing it.
    std::string m_numberPattern;
    CheckedFormat m_numberFormat;
    CheckedFormat m_centsFormat;
};
