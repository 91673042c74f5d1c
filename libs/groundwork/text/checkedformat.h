#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// printf-style templates that come from files (currency formats, message
// texts), checked against the arguments the code will pass and filled in
// without handing outside text to the C library's formatter. A template is
// accepted only when its conversions are exactly the expected kinds in
// order:
//   Int     "%d" with any of the flags '0', '-', '+' and blank and a width
//   String  "%s"
//   Fixed   "%f" with those flags, a width and a precision ("%08.2f")
// "%%" may stand anywhere. Widths are at most kMaxWidth and precisions at
// most kMaxPrecision; anything else ("%n", "%x", "%ld", a "*" width) is
// refused. The results are those of printf for the same template.
class CheckedFormat {
public:
    enum class Kind : uint8_t { Int, String, Fixed };

    // One value to put in; which member counts follows the kind.
    struct Argument {
        Argument(int64_t value)
            : kind(Kind::Int)
            , integer(value)
        {
        }
        Argument(int value)
            : Argument(static_cast<int64_t>(value))
        {
        }
        Argument(std::string_view value)
            : kind(Kind::String)
            , text(value)
        {
        }
        Argument(char const* value)
            : Argument(std::string_view(value ? value : ""))
        {
        }
        Argument(std::string const& value)
            : Argument(std::string_view(value))
        {
        }
        Argument(double value)
            : kind(Kind::Fixed)
            , real(value)
        {
        }

        // An Int whose digits are already written out (a number too wide for
        // one group, say, written with its own separators): the conversion
        // pads and signs it as it would the number.
        static Argument Written(std::string_view digits, bool negative)
        {
            Argument argument(negative ? -1 : 0);
            argument.text = digits;
            argument.written = true;
            return argument;
        }

        Kind kind;
        bool written { false };
        int64_t integer { 0 };
        std::string_view text;
        double real { 0.0 };
    };

    static constexpr int kMaxWidth = 255;
    static constexpr int kMaxPrecision = 20;

    CheckedFormat() = default;

    // Parses the template; false (and an empty, unusable format) when it
    // does not match `expected` exactly.
    [[nodiscard]] bool Parse(std::string_view pattern, std::initializer_list<Kind> expected);
    [[nodiscard]] bool Parse(std::string_view pattern, std::vector<Kind> const& expected);
    [[nodiscard]] bool IsValid() const { return m_valid; }

    // Appends the filled-in template to `out`, cut at `maxLength` characters
    // of `out`. False, appending nothing, when the format is not valid or the
    // arguments are not the kinds it was parsed for.
    bool Format(std::string& out, std::initializer_list<Argument> arguments, size_t maxLength) const;

    // Parse and Format in one: false for a refused template.
    static bool Apply(
        std::string_view pattern, std::initializer_list<Argument> arguments, std::string& out, size_t maxLength);

private:
    struct Piece {
        // Literal text (conversion none) or one conversion.
        std::string literal;
        bool conversion { false };
        Kind kind { Kind::Int };
        bool leftAlign { false };
        bool zeroPad { false };
        bool plus { false };
        bool blank { false };
        int width { 0 };
        int precision { 6 };
    };

    static void Pad(std::string& out, std::string_view sign, std::string_view digits, Piece const& piece);

    std::vector<Piece> m_pieces;
    std::vector<Kind> m_kinds;
    bool m_valid { false };
};
