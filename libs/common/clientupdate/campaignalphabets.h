#pragma once

#include <cstdint>

// The fixed alphabets and constants of campaign codes. The code generator of
// the marketing side uses the same values; changing one makes every code
// issued so far unreadable.
namespace campaign {

// The current form: base-31 digits over letters and digits that cannot be
// misread (no I, O or Z), and the separator letter the alphabet lacks.
inline constexpr char kCodeAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXY";
inline constexpr char kSeparator = 'Z';
// The decoded texts: base 39. The zero digit comes first, so a leading
// symbol that would vanish in the conversion is one no name starts with.
inline constexpr char kUpperTextAlphabet[] = "_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.";
inline constexpr char kLowerTextAlphabet[] = "_0123456789abcdefghijklmnopqrstuvwxyz-.";
inline constexpr char kHexAlphabet[] = "0123456789ABCDEF";
inline constexpr uint32_t kMaxCodeLength = 100;

// The older form: a 36-symbol alphabet, the escape letter and the four
// selectors that stand for the escape letter itself, '0', 'O' and 'o'.
inline constexpr char kOldAlphabet[] = "7K2QW9M4XB1RT8E3VZ6N0CJ5GHYLAPSUDFIO";
inline constexpr char kEscape = 'X';
inline constexpr char kSelectors[4] = { 'A', 'B', 'C', 'D' };
inline constexpr char kEscaped[4] = { 'X', '0', 'O', 'o' };
// The key file of the older form: its exact size and where the key starts.
inline constexpr uint32_t kKeyFileSize = 16384;
inline constexpr uint32_t kKeyOffset = 1024;

static_assert(sizeof(kCodeAlphabet) - 1 == 31);
static_assert(sizeof(kUpperTextAlphabet) - 1 == 39 && sizeof(kLowerTextAlphabet) - 1 == 39);
static_assert(sizeof(kOldAlphabet) - 1 == 36);

} // namespace campaign
