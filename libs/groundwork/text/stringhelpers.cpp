/*
 * Changes case, compares without case, replaces, trims and form-encodes byte strings. Case changes
 * and comparisons go through the two single-character helpers, one byte at a time under the
 * current C locale, so multi-byte characters are not treated as units. The in-place functions do
 * the work for the case-changing copies, and the string forms of the URL functions pass through
 * zero-terminated text, so they end at the first NUL.
 */
#include "groundwork/text/stringhelpers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// toupper is undefined for negative values other than EOF, so a plain char must become unsigned
// first.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Gives -1 for anything but a hex digit, the terminating NUL included; xURLDecode relies on that
// at the end of its text.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string MakeUpperCase(char const* s)
{
    std::string result = s ? s : "";
    MakeUpper(result);
    return result;
}

std::string MakeLowerCase(char const* s)
{
    std::string result = s ? s : "";
    MakeLower(result);
    return result;
}

void MakeUpper(std::string& s) { std::transform(s.begin(), s.end(), s.begin(), Upper); }

void MakeLower(std::string& s) { std::transform(s.begin(), s.end(), s.begin(), Lower); }

bool StrICmp(std::string const& a, std::string const& b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool NoCaseCompare::nocase_compare(char a, char b)
{
    // Comparing as unsigned puts bytes from 0x80 up after ASCII whether or not char is signed.
    // Folding to upper case decides where '_' falls: after the letters.
    return static_cast<unsigned char>(Upper(a)) < static_cast<unsigned char>(Upper(b));
}

bool NoCaseCompare::operator()(std::string const& a, std::string const& b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), nocase_compare);
}

void Replace(std::string& s, std::string const& from, std::string const& to)
{
    // An empty `from` is found at every position, so the loop would keep inserting.
    if (from.empty())
        return;
    // Searching on behind the inserted text lets `to` contain `from`: turning "a" into "aa" ends
    // after one pass over the text.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

void TrimLeft(std::string& s)
{
    size_t const first = s.find_first_not_of(" \t");
    if (first != std::string::npos)
        s.erase(0, first);
}

void TrimRight(std::string& s)
{
    size_t const last = s.find_last_not_of(" \t");
    if (last != std::string::npos)
        s.erase(last + 1);
}

std::string trimLeft(std::string const& s, std::string const& set)
{
    size_t const first = s.find_first_not_of(set);
    return first == std::string::npos ? std::string() : s.substr(first);
}

std::string trimRight(std::string const& s, std::string const& set)
{
    size_t const last = s.find_last_not_of(set);
    return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

std::string trim(std::string const& s, std::string const& set) { return trimLeft(trimRight(s, set), set); }

bool empty(std::string const& s) { return s.find_first_not_of(' ') == std::string::npos; }

std::string xURLEncode(char const* s)
{
    static char const digits[] = "0123456789abcdef";
    std::string result;
    if (!s)
        return result;
    // Three characters per byte is the worst case, so the result does not grow again.
    result.reserve(std::strlen(s) * 3);
    for (; *s; ++s) {
        auto const c = static_cast<unsigned char>(*s);
        if (c == ' ') {
            result += '+';
        } else if (std::isalnum(c)) {
            result += static_cast<char>(c);
        } else {
            // The high four bits come first: '/' is 0x2F and becomes "%2f".
            result += '%';
            result += digits[c >> 4];
            result += digits[c & 15];
        }
    }
    return result;
}

std::string xURLEncode(std::string const& s) { return xURLEncode(s.c_str()); }

// Works in place because the output never gets ahead of the input. in[2] is read only when in[1]
// is a hex digit, so a '%' at the end does not lead past the NUL. "%41" gives 4 * 16 + 1 = 65,
// 'A'.
void xURLDecode(char* s)
{
    if (!s)
        return;
    char* out = s;
    for (char const* in = s; *in; ++in) {
        if (*in == '+') {
            *out++ = ' ';
        } else if (*in == '%' && HexValue(in[1]) >= 0 && HexValue(in[2]) >= 0) {
            *out++ = static_cast<char>(HexValue(in[1]) * 16 + HexValue(in[2]));
            in += 2;
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
}

std::string xURLDecode(std::string const& s)
{
    std::string copy = s;
    xURLDecode(copy.data());
    // The buffer keeps its old size after decoding, so it is shortened to the new terminator. A
    // decoded "%00" ends the text here too.
    copy.resize(std::strlen(copy.c_str()));
    return copy;
}
