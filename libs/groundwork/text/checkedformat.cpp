/*
 * Turns a printf-style template into a list of literal and conversion pieces, then fills that list
 * with typed arguments, so the template itself never reaches a C formatting function. Parse must
 * succeed before Format does anything, and the kinds it records are what Format checks its
 * arguments against. Format builds a sign and digits for each number and leaves their placing to
 * Pad. Apply runs both steps once, taking the expected kinds from the arguments themselves.
 */
#include "groundwork/text/checkedformat.h"

#include <charconv>
#include <cmath>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to three digits; false for more, or for a value above `limit`.
bool ReadNumber(std::string_view pattern, size_t& at, int limit, int& value)
{
    value = 0;
    size_t digits = 0;
    while (at < pattern.size() && IsDigit(pattern[at])) {
        // The fourth digit is refused before it is added, so the value stays at 999 or below and
        // cannot overflow.
        if (++digits > 3)
            return false;
        value = value * 10 + (pattern[at++] - '0');
    }
    return value <= limit;
}

} // namespace

bool CheckedFormat::Parse(std::string_view pattern, std::initializer_list<Kind> expected)
{
    return Parse(pattern, std::vector<Kind>(expected));
}

bool CheckedFormat::Parse(std::string_view pattern, std::vector<Kind> const& expected)
{
    // A refused template may leave some pieces behind. m_valid stays false until the very end, and
    // that flag is what keeps Format from using them.
    m_pieces.clear();
    m_kinds.clear();
    m_valid = false;
    std::string literal;
    size_t at = 0;
    while (at < pattern.size()) {
        char const c = pattern[at++];
        if (c != '%') {
            literal += c;
            continue;
        }
        if (at < pattern.size() && pattern[at] == '%') {
            literal += '%';
            ++at;
            continue;
        }
        Piece piece;
        piece.conversion = true;
        // Flags may come in any order and may repeat. A leading '0' is taken here as a flag, so
        // "%08d" gives zeroPad and width 8.
        for (; at < pattern.size(); ++at) {
            char const flag = pattern[at];
            if (flag == '-')
                piece.leftAlign = true;
            else if (flag == '0')
                piece.zeroPad = true;
            else if (flag == '+')
                piece.plus = true;
            else if (flag == ' ')
                piece.blank = true;
            else
                break;
        }
        if (!ReadNumber(pattern, at, kMaxWidth, piece.width))
            return false;
        bool hasPrecision = false;
        if (at < pattern.size() && pattern[at] == '.') {
            ++at;
            hasPrecision = true;
            if (!ReadNumber(pattern, at, kMaxPrecision, piece.precision))
                return false;
        }
        if (at >= pattern.size())
            return false;
        char const type = pattern[at++];
        bool const flagged = piece.leftAlign || piece.zeroPad || piece.plus || piece.blank || piece.width > 0;
        if (type == 'd' && !hasPrecision)
            piece.kind = Kind::Int;
        else if (type == 's' && !hasPrecision && !flagged)
            piece.kind = Kind::String;
        else if (type == 'f')
            piece.kind = Kind::Fixed;
        else
            return false;
        // The size test comes first because it keeps the index inside `expected`. With one Int
        // expected, the second conversion of "%d %d" is refused here.
        if (m_kinds.size() >= expected.size() || expected[m_kinds.size()] != piece.kind)
            return false;
        // Literal text collected so far goes in before the conversion, so m_pieces keeps the order
        // of the template.
        if (!literal.empty()) {
            Piece text;
            text.literal = std::move(literal);
            m_pieces.push_back(std::move(text));
            literal.clear();
        }
        m_kinds.push_back(piece.kind);
        m_pieces.push_back(std::move(piece));
    }
    // The loop refuses surplus or wrong conversions; this refuses a template with too few.
    if (m_kinds.size() != expected.size())
        return false;
    if (!literal.empty()) {
        Piece text;
        text.literal = std::move(literal);
        m_pieces.push_back(std::move(text));
    }
    m_valid = true;
    return true;
}

void CheckedFormat::Pad(std::string& out, std::string_view sign, std::string_view digits, Piece const& piece)
{
    // The sign counts towards the width and stays in front of any zeros: -3.5 with "%08.2f" has
    // sign "-" and digits "3.50", 5 characters, so 3 zeros give "-0003.50". Left alignment is
    // tested first and therefore overrides zero padding.
    size_t const length = sign.size() + digits.size();
    size_t const fill = static_cast<size_t>(piece.width) > length ? static_cast<size_t>(piece.width) - length : 0;
    if (piece.leftAlign) {
        out.append(sign).append(digits).append(fill, ' ');
    } else if (piece.zeroPad) {
        out.append(sign).append(fill, '0').append(digits);
    } else {
        out.append(fill, ' ').append(sign).append(digits);
    }
}

// String arguments are only views, so their text must stay alive during the call and must not lie
// inside `out`, whose storage can move as it grows.
bool CheckedFormat::Format(std::string& out, std::initializer_list<Argument> arguments, size_t maxLength) const
{
    if (!m_valid || arguments.size() != m_kinds.size())
        return false;
    // All kinds are compared before the first append, so a mismatch leaves `out` as it was.
    size_t index = 0;
    for (auto const& argument : arguments)
        if (argument.kind != m_kinds[index++])
            return false;
    size_t const start = out.size();
    auto argument = arguments.begin();
    // Room for the longest fixed text of a double at the largest precision.
    char digits[400];
    for (auto const& piece : m_pieces) {
        if (!piece.conversion) {
            out += piece.literal;
            continue;
        }
        Argument const& value = *argument++;
        if (piece.kind == Kind::String) {
            out.append(value.text);
            continue;
        }
        std::string_view sign = piece.plus ? "+" : piece.blank ? " " : "";
        char* end = digits;
        if (piece.kind == Kind::Int) {
            // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude
            // 9223372036854775808 has no signed form.
            uint64_t magnitude
                = value.integer < 0 ? 0 - static_cast<uint64_t>(value.integer) : static_cast<uint64_t>(value.integer);
            if (value.integer < 0)
                sign = "-";
            // Here the integer is only -1 or 0 and carries the sign; the digits come from the
            // text.
            if (value.written) {
                Pad(out, sign, value.text, piece);
                continue;
            }
            end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
        } else {
            double real = value.real;
            // signbit also sees the minus of -0.0, which a comparison with 0 would miss, so "%.1f"
            // gives "-0.0".
            if (std::signbit(real)) {
                sign = "-";
                real = -real;
            }
            end = std::to_chars(digits, digits + sizeof digits, real, std::chars_format::fixed, piece.precision).ptr;
        }
        Pad(out, sign, std::string_view(digits, static_cast<size_t>(end - digits)), piece);
    }
    // The limit counts only what this call appended: with 2 characters already in `out` and a
    // limit of 3, up to 5 remain. A cut text still returns true.
    if (out.size() - start > maxLength)
        out.resize(start + maxLength);
    return true;
}

bool CheckedFormat::Apply(
    std::string_view pattern, std::initializer_list<Argument> arguments, std::string& out, size_t maxLength)
{
    std::vector<Kind> kinds;
    kinds.reserve(arguments.size());
    for (auto const& argument : arguments)
        kinds.push_back(argument.kind);
    CheckedFormat format;
    // The && keeps Format from running on a refused template, so `out` is then untouched.
    return format.Parse(pattern, kinds) && format.Format(out, arguments, maxLength);
}
