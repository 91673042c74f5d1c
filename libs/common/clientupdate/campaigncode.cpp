/*
 * Checks and decodes two forms of campaign code. DecodeCampaign tries the current form first:
 * ValidCampaignCode2 splits the code at its separators and tests the check character, then
 * Reencode turns the fields from base 31 into hex or text through a big integer. Only when that
 * check fails and a key file is given does the older form get its turn: ValidCampaignCode1 undoes
 * the escapes and tests the check letter, and Unscramble1 shifts the symbols back with bytes of
 * the key file. No state is kept between calls, and log.Error doubles as the failing return value.
 */
#include "common/clientupdate/campaigncode.h"

#include "common/clientupdate/campaignalphabets.h"
#include "groundwork/crypto/biginteger.h"
#include "groundwork/file/file.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/log/log.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

ox::log::Log const log("common.campaign");

char* CopyText(std::string const& text)
{
    auto* copy = new (std::nothrow) char[text.size() + 1];
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// strchr also finds the closing NUL, so without the first test '\0' would count as a symbol.
bool InAlphabet(char const* alphabet, char c) { return c != '\0' && std::strchr(alphabet, c) != nullptr; }

// `digits` read in `from` and written in `to`; false (with `failure` naming
// the step) when a conversion step fails.
bool Reencode(std::string const& digits, char const* from, char const* to, std::string& out, char const* method)
{
    CBigInteger::CRep decode;
    if (!decode.Init(from))
        return log.Error("%s: Failed to init decode representation.", method);
    CBigInteger::CRep encode;
    if (!encode.Init(to))
        return log.Error("%s: Failed to init encode representation.", method);
    CBigInteger number;
    if (!number.Init(encode.GetBase(), decode, digits.c_str()))
        return log.Error("%s: Failed to init decode integer.", method);
    char* text = nullptr;
    if (!number.Convert(encode, text) || !text)
        return log.Error("%s: Failed to decode.", method);
    std::unique_ptr<char[]> owned(text);
    out = owned.get();
    return true;
}

bool EqualsNoCase(char const* a, char const* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // Equal only when both texts ended together; a mere prefix leaves one side at a character.
    return *a == *b;
}

} // namespace

int ValidCampaignCode2(char const* code, char const* expectedName, char*& field2, char*& field3)
{
    // The wishes must be read before the out variables are nulled, since the same variables carry
    // both.
    bool const wantField2 = field2 != nullptr;
    bool const wantField3 = field3 != nullptr;
    field2 = nullptr;
    field3 = nullptr;
    if (!code || std::strlen(code) > campaign::kMaxCodeLength)
        return 0;
    std::string clean;
    for (char const* p = code; *p; ++p)
        if (*p != ' ' && *p != '-')
            clean += *p;
    if (clean.empty())
        return 0;
    for (char c : clean)
        if (c != campaign::kSeparator && !InAlphabet(campaign::kCodeAlphabet, c))
            return 0;
    // Two separators mean field 1, field 3 and the check character; three put field 2 in between.
    // With the count settled here, the finds below cannot miss.
    auto const separators = std::count(clean.begin(), clean.end(), campaign::kSeparator);
    if ((separators != 2 && separators != 3) || clean[0] == campaign::kSeparator)
        return 0;

    size_t const end1 = clean.find(campaign::kSeparator);
    if (expectedName) {
        std::string name;
        if (!Reencode(clean.substr(0, end1), campaign::kCodeAlphabet, campaign::kUpperTextAlphabet, name,
                "ValidCampaignCode2"))
            return 0;
        if (name != expectedName)
            return 0;
    }
    size_t position = end1 + 1;
    if (separators == 3) {
        size_t const end2 = clean.find(campaign::kSeparator, position);
        if (end2 == position)
            return 0;
        if (wantField2)
            field2 = CopyText(clean.substr(position, end2 - position));
        position = end2 + 1;
    }
    size_t const end3 = clean.find(campaign::kSeparator, position);
    if (end3 == position)
        return 0;
    if (wantField3)
        field3 = CopyText(clean.substr(position, end3 - position));
    if (clean.size() - (end3 + 1) != 1)
        return 0;

    // The check covers everything before the last character, separators included: the length
    // squared plus each character's value times its position, counted from 1. For "2Z2ZE" the sum
    // is 16 + 50 + 180 + 150 + 360 = 756; 756 % 31 is 12, and symbol 12 (from 0) is 'E'.
    size_t const length = clean.size() - 1;
    int64_t sum = static_cast<int64_t>(length) * static_cast<int64_t>(length);
    for (size_t k = 1; k <= length; ++k)
        sum += static_cast<int64_t>(k) * static_cast<signed char>(clean[k - 1]);
    char const expected = campaign::kCodeAlphabet[static_cast<uint32_t>(sum) % 31u];
    return clean.back() == expected ? 1 : 0;
}

int DecodeCampaign(char const* code, char const* keyFile, char* campaignName, char* campaignCode, char* campaignId)
{
    if (!campaignName || !campaignCode || !campaignId)
        return 0;
    std::memset(campaignName, 0, 21);
    std::memset(campaignCode, 0, 31);
    std::memset(campaignId, 0, 11);

    // Any non-null value asks for a field. ValidCampaignCode2 nulls both before its first return,
    // so the owners below never hold this marker, and they free the copies of a code that fails
    // later.
    char* field2 = reinterpret_cast<char*>(1);
    char* field3 = reinterpret_cast<char*>(1);
    int const valid = ValidCampaignCode2(code, nullptr, field2, field3);
    std::unique_ptr<char[]> ownedField2(field2);
    std::unique_ptr<char[]> ownedField3(field3);
    if (valid) {
        if (ownedField2) {
            std::string hex;
            if (!Reencode(ownedField2.get(), campaign::kCodeAlphabet, campaign::kHexAlphabet, hex, "DecodeCampaign"))
                return 0;
            // Keeps the last ten hex digits: "123456789ABCD" gives "456789ABCD". The zeroed buffer
            // supplies the NUL.
            std::string const id = hex.size() > 10 ? hex.substr(hex.size() - 10) : hex;
            std::memcpy(campaignId, id.c_str(), id.size());
        }
        if (!ownedField3)
            return 0;
        std::string name;
        if (!Reencode(ownedField3.get(), campaign::kCodeAlphabet, campaign::kLowerTextAlphabet, name, "DecodeCampaign"))
            return 0;
        std::memcpy(campaignName, name.c_str(), std::min<size_t>(name.size(), 20));
        return 1;
    }
    if (!keyFile)
        return 0;
    char* unescaped = nullptr;
    if (!ValidCampaignCode1(code, nullptr, unescaped) || !unescaped)
        return 0;
    std::unique_ptr<char[]> ownedUnescaped(unescaped);
    std::string text(ownedUnescaped.get());
    // Drops "-c", which the check has just proved to be there, so the size cannot wrap below zero.
    text.resize(text.size() - 2);
    if (!Unscramble1(keyFile, text))
        return 0;
    // Unscrambling leaves the dashes in place, so the groups can still be found: "LEAD-2-ABCD"
    // gives the name "LEAD" and type '2'. Type 2 also hands out the text itself; a type other than
    // 1 or 2 returns 0 with the name already written.
    size_t const dash = text.find('-');
    std::string const name = text.substr(0, std::min<size_t>(dash == std::string::npos ? text.size() : dash, 20));
    std::memcpy(campaignName, name.c_str(), name.size());
    char const type = dash != std::string::npos && dash + 1 < text.size() ? text[dash + 1] : '\0';
    if (type == '2')
        std::memcpy(campaignCode, text.c_str(), std::min<size_t>(text.size(), 30));
    return type == '1' || type == '2' ? 1 : 0;
}

int ValidCampaignCode1(char const* code, char const* expected, char*& unescaped)
{
    unescaped = nullptr;
    if (!code)
        return 0;
    if (expected && EqualsNoCase(code, expected))
        return 1;
    std::string text;
    for (char const* p = code; *p; ++p) {
        if (*p != campaign::kEscape) {
            text += *p;
            continue;
        }
        // "XB" becomes '0' and "XA" a plain 'X'. An 'X' at the end or before any other character
        // makes the code invalid.
        char const* selector = std::find(campaign::kSelectors, campaign::kSelectors + 4, p[1]);
        if (p[1] == '\0' || selector == campaign::kSelectors + 4)
            return 0;
        text += campaign::kEscaped[selector - campaign::kSelectors];
        ++p;
    }
    if (text.size() < 3 || text[text.size() - 2] != '-')
        return 0;
    // lead-T-AAAA[-AAAA]-c: split what comes before "-c" into its groups.
    std::vector<std::string> groups(1);
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == '-')
            groups.emplace_back();
        else
            groups.back() += text[i];
    }
    if (groups.size() != 3 && groups.size() != 4)
        return 0;
    if (groups[1].size() != 1 || groups[2].size() != 4 || (groups.size() == 4 && groups[3].size() != 4))
        return 0;
    // Sums the unescaped but still scrambled text, dashes included. For "A-1-AAAA-A" the bytes
    // before the last dash add up to 464; 464 % 256 is 208 and 208 % 26 is 0, hence 'A'. Leaving
    // out the step through 256 would give 22, a 'W'.
    uint32_t sum = 0;
    for (size_t i = 0; i + 2 < text.size(); ++i)
        sum += static_cast<unsigned char>(text[i]);
    if (text.back() != static_cast<char>('A' + (sum % 256) % 26))
        return 0;
    unescaped = CopyText(text);
    return unescaped ? 1 : 0;
}

int Unscramble1(char const* keyFile, std::string& text)
{
    if (!keyFile)
        return log.Error("Unscramble1: Missing parameters.");
    std::string const input = text;
    text.clear();
    uint32_t size = 0;
    if (!xFileSize(keyFile, &size) || size != campaign::kKeyFileSize)
        return log.Error("Unscramble1: Wrong file size.");
    CFile file;
    if (!file.Open(keyFile, XFILE_READ))
        return log.Error("Unscramble1: Unable to open file.");
    if (!file.Seek(campaign::kKeyOffset, XSEEK_START))
        return log.Error("Unscramble1: Seek to prime offset failed.");
    if (input.empty())
        return log.Error("Unscramble1: No data to unscramble.");
    std::string result(input.size(), '\0');
    uint32_t step = 0;
    // Runs from the last character to the first, because each scrambled symbol sets how many key
    // bytes are skipped before the one for the next symbol to its left. Dashes use up no key byte.
    // After a 'K' (75) handled at offset 1024, the next key byte is at 1100.
    for (size_t i = input.size(); i-- > 0;) {
        char const c = input[i];
        if (c == '-') {
            result[i] = c;
            continue;
        }
        char const* found = std::strchr(campaign::kOldAlphabet, c);
        if (c == '\0' || !found)
            return log.Error("Unscramble1: No symbol.");
        if (step != 0 && !file.Seek(static_cast<int32_t>(step), XSEEK_CURRENT))
            return log.Error("Unscramble1: Prime seek failed.");
        signed char byte = 0;
        if (!file.ReadByte(&byte))
            return log.Error("Unscramble1: Failed to read prime pos.");
        int const shift = static_cast<unsigned char>(byte) - '0';
        int const position = static_cast<int>(found - campaign::kOldAlphabet);
        // 'K' is symbol 1; with key byte '3' the shift is 3, and 1 - 3 = -2 wraps to 34, an 'I'.
        // Adding 36 is needed because % keeps the sign of a negative number.
        int const plain = ((position - shift) % 36 + 36) % 36;
        result[i] = campaign::kOldAlphabet[plain];
        step = static_cast<unsigned char>(c);
    }
    text = result;
    return 1;
}
