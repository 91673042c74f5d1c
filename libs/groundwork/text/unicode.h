#pragma once

// UTF-8 and 32-bit character strings (arrays of int ended by 0).

#include <string>

int GetStringLength(int const* text);
bool IsStringEqual(int const* a, int const* b);

// Decodes the character at `position` and moves `position` past the bytes it
// used. -1 at or after the end, for a stray or invalid lead byte, an overlong
// form, or a missing continuation byte (`position` then stands after the bytes
// read so far).
int ConvertUTF8toUSC4Char(std::string const& text, int& position);
// Appends the UTF-8 form; false, appending nothing, for values outside
// 0 .. 0x10FFFF.
bool ConvertUSC4CharToUTF8(int character, std::string& out);
// Decodes up to `max` characters into `out` and ends them with 0 at the first
// character that does not decode to 1 or above; after `max` characters
// out[max - 1] becomes 0. A null `out` only decodes.
void ConvertUFT8StringToUCS4(std::string const& text, int* out, int max);
bool ConvertUCS2StringToUTF8(int const* text, std::string& out);
// Characters that decode from the start before the first failure.
int GetStringUTF8Length(std::string const& text);
// Turns "&#NNN;" references into UTF-8; other bytes are copied.
std::string ConvertHTMLAnsiToUTF8(std::string const& text);
