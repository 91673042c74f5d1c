/*
 * Converts between UTF-8 and zero-terminated arrays of int, one character at a time.
 * ConvertUTF8toUSC4Char is the decoder that the array conversion and the counting call in a loop,
 * passing a shared position until it reports a failure or the end. ConvertUSC4CharToUTF8 is the
 * encoder behind the other direction and behind the numeric HTML references. Both loops over the
 * decoder treat the end of the text and a faulty byte alike, since each gives -1.
 */
#include "groundwork/text/unicode.h"

#include <cstdint>
#include <cstdlib>

int GetStringLength(int const* text)
{
    int length = 0;
    if (text)
        while (text[length])
            ++length;
    return length;
}

bool IsStringEqual(int const* a, int const* b)
{
    // Two null pointers are equal; null and an empty string are not.
    if (!a || !b)
        return a == b;
    // The loop stops at the first difference or at the end of a. The values there match only when
    // both strings have ended.
    for (; *a && *a == *b; ++a, ++b) { }
    return *a == *b;
}

int ConvertUTF8toUSC4Char(std::string const& text, int& position)
{
    if (position < 0 || static_cast<size_t>(position) >= text.size())
        return -1;
    auto byte = [&text](int at) { return static_cast<unsigned char>(text[static_cast<size_t>(at)]); };
    unsigned const lead = byte(position++);
    if (lead < 0x80)
        return static_cast<int>(lead);

    int continuation = 0;
    unsigned value = 0;
    // Lowest second byte allowed. It is raised for the two lead bytes whose smaller second bytes
    // would spell a value that fits a shorter form.
    unsigned minimumSecond = 0x80;
    if ((lead & 0xE0) == 0xC0) {
        if ((lead & 0x1E) == 0)
            return -1; // 0xC0 and 0xC1 only make overlong forms
        continuation = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        continuation = 2;
        value = lead & 0x0F;
        // E0 A0 80 is 0x800, the first value that needs three bytes.
        if (lead == 0xE0)
            minimumSecond = 0xA0;
    } else if ((lead & 0xF8) == 0xF0) {
        continuation = 3;
        value = lead & 0x07;
        // F0 90 80 80 is 0x10000, the first value that needs four bytes.
        if (lead == 0xF0)
            minimumSecond = 0x90;
    } else {
        // A continuation byte without a lead, or 0xF8 and above.
        return -1;
    }
    for (int i = 0; i < continuation; ++i) {
        if (static_cast<size_t>(position) >= text.size())
            return -1;
        unsigned const next = byte(position);
        // The offending byte is not consumed, so a caller that goes on starts with it as a
        // possible lead byte.
        if ((next & 0xC0) != 0x80 || (i == 0 && next < minimumSecond))
            return -1;
        ++position;
        // Each continuation byte adds six bits: E2 82 AC goes 2, 130, 8364, which is 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    return static_cast<int>(value);
}

bool ConvertUSC4CharToUTF8(int character, std::string& out)
{
    if (character < 0 || character >= 0x110000)
        return false;
    auto const c = static_cast<unsigned>(character);
    // The limits are what 7, 11 and 16 payload bits can hold. 0xE9 takes two bytes: 0xC0 | 3 and
    // 0x80 | 0x29, so C3 A9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return true;
}

// `out` needs room for `max` ints, the final 0 included, so at most max - 1 characters are kept.
void ConvertUFT8StringToUCS4(std::string const& text, int* out, int max)
{
    if (max < 1)
        return;
    int position = 0;
    for (int i = 0; i < max; ++i) {
        int const character = ConvertUTF8toUSC4Char(text, position);
        // Catches both a failure (-1) and a NUL character, which would end the array anyway.
        if (character < 1) {
            if (out)
                out[i] = 0;
            return;
        }
        if (out)
            out[i] = character;
    }
    if (out)
        out[max - 1] = 0;
}

bool ConvertUCS2StringToUTF8(int const* text, std::string& out)
{
    if (!text)
        return true;
    // A value that cannot be encoded stops the conversion, and the characters before it stay in
    // `out`.
    for (; *text; ++text)
        if (!ConvertUSC4CharToUTF8(*text, out))
            return false;
    return true;
}

int GetStringUTF8Length(std::string const& text)
{
    int count = 0;
    int position = 0;
    // A NUL byte decodes to 0 and is counted, unlike in the array conversion.
    while (ConvertUTF8toUSC4Char(text, position) >= 0)
        ++count;
    return count;
}

std::string ConvertHTMLAnsiToUTF8(std::string const& text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // The length test comes first and keeps the index i + 1 inside the text.
        if (text.size() - i >= 4 && text[i] == '&' && text[i + 1] == '#') {
            size_t const end = text.find(';', i + 2);
            if (end == std::string::npos) {
                i += 3;
                continue;
            }
            std::string const number = text.substr(i + 2, end - i - 2);
            // atoi's value for out-of-range numbers is undefined; any of them fails.
            int64_t const value = std::strtoll(number.c_str(), nullptr, 10);
            // The range is checked before the cast to int, which could otherwise turn a huge
            // number into a valid character. "&#233;" gives 233 and appends C3 A9; a value that
            // fails ends the conversion with the text made so far.
            if (value < INT32_MIN || value > INT32_MAX || !ConvertUSC4CharToUTF8(static_cast<int>(value), out))
                return out;
            i = end + 1;
            continue;
        }
        out += text[i++];
    }
    return out;
}
