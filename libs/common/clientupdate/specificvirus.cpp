/*
 * Reads a whole file into memory and searches its raw bytes for a fixed table of patterns. Each
 * pattern is unscrambled only when its turn comes, and the search stops at the first hit. The
 * hit's display name is then unscrambled and handed over in a new buffer.
 */
#include "common/clientupdate/specificvirus.h"

#include "groundwork/file/file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Kept scrambled (each byte xor kKey) so that the library itself never
// carries a signature a scanner would flag.
constexpr uint8_t kKey = 0x5A;

// Lengths travel with the pointers because the scrambled arrays carry no terminator.
struct Signature {
    uint8_t const* bytes;
    size_t length;
    uint8_t const* name;
    size_t nameLength;
};

// "CASINO-TEST-INFECTOR-A", "-B", "-C" share "Casino.Test.Infector";
// "CASINO-TEST-OTHER-SIGN" is "Casino.Test.Other".
constexpr uint8_t kFirst[] = { 0x19, 0x1b, 0x09, 0x13, 0x14, 0x15, 0x77, 0x0e, 0x1f, 0x09, 0x0e, 0x77, 0x13, 0x14, 0x1c,
    0x1f, 0x19, 0x0e, 0x15, 0x08, 0x77, 0x1b };
constexpr uint8_t kSecond[] = { 0x19, 0x1b, 0x09, 0x13, 0x14, 0x15, 0x77, 0x0e, 0x1f, 0x09, 0x0e, 0x77, 0x13, 0x14,
    0x1c, 0x1f, 0x19, 0x0e, 0x15, 0x08, 0x77, 0x18 };
constexpr uint8_t kThird[] = { 0x19, 0x1b, 0x09, 0x13, 0x14, 0x15, 0x77, 0x0e, 0x1f, 0x09, 0x0e, 0x77, 0x13, 0x14, 0x1c,
    0x1f, 0x19, 0x0e, 0x15, 0x08, 0x77, 0x19 };
constexpr uint8_t kFourth[] = { 0x19, 0x1b, 0x09, 0x13, 0x14, 0x15, 0x77, 0x0e, 0x1f, 0x09, 0x0e, 0x77, 0x15, 0x0e,
    0x12, 0x1f, 0x08, 0x77, 0x09, 0x13, 0x1d, 0x14 };
constexpr uint8_t kInfectorName[] = { 0x19, 0x3b, 0x29, 0x33, 0x34, 0x35, 0x74, 0x0e, 0x3f, 0x29, 0x2e, 0x74, 0x13,
    0x34, 0x3c, 0x3f, 0x39, 0x2e, 0x35, 0x28 };
constexpr uint8_t kOtherName[]
    = { 0x19, 0x3b, 0x29, 0x33, 0x34, 0x35, 0x74, 0x0e, 0x3f, 0x29, 0x2e, 0x74, 0x15, 0x2e, 0x32, 0x3f, 0x28 };

// Table order decides which entry is reported when several occur in one file.
constexpr Signature kSignatures[] = {
    { kFirst, sizeof kFirst, kInfectorName, sizeof kInfectorName },
    { kSecond, sizeof kSecond, kInfectorName, sizeof kInfectorName },
    { kThird, sizeof kThird, kInfectorName, sizeof kInfectorName },
    { kFourth, sizeof kFourth, kOtherName, sizeof kOtherName },
};

// Applying the same xor twice restores a byte, so this one loop undoes the scrambling.
std::string Unscramble(uint8_t const* bytes, size_t length)
{
    std::string plain(length, '\0');
    for (size_t i = 0; i < length; ++i)
        plain[i] = static_cast<char>(bytes[i] ^ kKey);
    return plain;
}

} // namespace

int32_t IsSpecificVirus(char const* fileName, char*& displayName)
{
    // Set before any return, so a result of 0 leaves the caller a null pointer.
    displayName = nullptr;
    CFile file;
    uint32_t size = 0;
    if (!fileName || !file.Open(fileName, XFILE_READ) || !file.GetSize(&size))
        return 0;
    std::vector<char> content;
    // A file too big for the available memory counts as no match instead of throwing at the
    // caller.
    try {
        content.resize(size);
    } catch (std::bad_alloc const&) {
        return 0;
    }
    // An empty file skips the read and then fails the length test below for each signature.
    if (size > 0 && !file.Read(content.data(), size))
        return 0;
    for (auto const& signature : kSignatures) {
        std::string const pattern = Unscramble(signature.bytes, signature.length);
        if (content.size() < pattern.size())
            continue;
        // This compares bytes, so zeros inside a binary do not end the search.
        if (std::search(content.begin(), content.end(), pattern.begin(), pattern.end()) == content.end())
            continue;
        std::string const name = Unscramble(signature.name, signature.nameLength);
        // The extra byte holds the terminator: a 20-character name takes 21 bytes.
        displayName = new char[name.size() + 1];
        std::memcpy(displayName, name.c_str(), name.size() + 1);
        return 1;
    }
    return 0;
}
