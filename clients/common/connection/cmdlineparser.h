#pragma once

#include <cstdint>
#include <string>

namespace common {

// Reader of the settings text handed over on the command line: one block
// between "([" and "])" of entries "key=value,value,..." separated by ";",
// as in ([ServerProxy=1,0,p1 p2,443,1;UpProxy=0,0,,0,0]). A key matches
// exactly (no prefix, case-sensitive); values count from 0. Every reader
// returns false, leaving its output as it was, when the block, the entry
// or the value is not there; an empty value inside the block is there.
class CmdLineParser {
public:
    // Appends the value to `out` (it is not cleared first).
    static bool ConfigGetString(char const* text, char const* key, int index, std::string& out);
    // The value as a decimal number; true when it is not 0.
    static bool ConfigGetBool(char const* text, char const* key, int index, bool& out);
    // The value as a 32-bit decimal number (leading blanks and a sign allowed,
    // anything after the digits ignored); outside the 32-bit range it is not
    // a number.
    static bool ConfigGetLong(char const* text, char const* key, int index, int32_t& out);
};

// The decimal number at the start of `text` under the rules of
// ConfigGetLong; false when there is none.
bool ReadDecimal32(std::string const& text, int32_t& out);

} // namespace common
