#pragma once

// Helpers for std::string used across the system.

#include <string>

std::string MakeUpperCase(char const* s);
std::string MakeLowerCase(char const* s);
void MakeUpper(std::string& s);
void MakeLower(std::string& s);
// True when both are equal after lower-casing.
bool StrICmp(std::string const& a, std::string const& b);

// "Less than" without regard to case, for ordered containers.
struct NoCaseCompare {
    static bool nocase_compare(char a, char b);
    bool operator()(std::string const& a, std::string const& b) const;
};

// Replaces every occurrence of `from`, searching on after each inserted text;
// an empty `from` changes nothing.
void Replace(std::string& s, std::string const& from, std::string const& to);

// Remove leading or trailing spaces and tabs in place; a text made only of
// them is left unchanged.
void TrimLeft(std::string& s);
void TrimRight(std::string& s);
// Copies without the leading, trailing or both runs of characters of `set`;
// a text made only of such characters gives "".
std::string trimLeft(std::string const& s, std::string const& set);
std::string trimRight(std::string const& s, std::string const& set);
std::string trim(std::string const& s, std::string const& set);
// True when `s` is empty or only spaces (a tab counts as content).
bool empty(std::string const& s);

// Form encoding: ' ' becomes '+', letters and digits stay, every other byte
// becomes '%' and two lower-case hex digits.
std::string xURLEncode(char const* s);
std::string xURLEncode(std::string const& s);
// '+' becomes ' ', '%' and two hex digits become that byte. A '%' without two
// hex digits after it is kept as it is.
void xURLDecode(char* s);
std::string xURLDecode(std::string const& s);
