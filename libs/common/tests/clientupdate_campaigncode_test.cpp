/*
 * Builds campaign codes with plain arithmetic and checks that the library validates and decodes
 * them. For the current form, MakeCode turns two texts and an optional id into 'Z'-ended fields
 * plus a check character, which ValidCampaignCode2 and DecodeCampaign must read back. For the
 * older form, the fixture writes a key file of digits, Scramble shifts a plain text by the same
 * digits, and Seal adds a check letter and then escapes. A reader has to undo those steps in the
 * opposite order.
 */
#include "common/clientupdate/campaignalphabets.h"
#include "common/clientupdate/campaigncode.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// A code generator written from the rules with plain 64-bit integers.
std::string ToBase(uint64_t value, char const* alphabet)
{
    uint64_t const base = std::strlen(alphabet);
    std::string digits;
    // The loop body runs once even for 0, which gives the first character of the alphabet instead
    // of an empty text.
    do {
        digits.insert(digits.begin(), alphabet[value % base]);
        value /= base;
    } while (value);
    return digits;
}

// Inverse of ToBase: with the alphabet "01" the text "101" runs through 1, 2 and 5. Each character
// must be in the alphabet, because a null from strchr is not caught here, and the number must fit
// 64 bits or it wraps.
uint64_t FromBase(std::string const& text, char const* alphabet)
{
    uint64_t value = 0;
    for (char c : text)
        value = value * std::strlen(alphabet) + static_cast<uint64_t>(std::strchr(alphabet, c) - alphabet);
    return value;
}

// Weights each character by its place, counted from 1, on top of the squared length, so swapping
// two different characters changes the sum. For "2Z" it is 4 + 1*50 + 2*90 = 234, and 234 % 31 =
// 17 picks the character at index 17.
char CheckCharacter(std::string const& body)
{
    int64_t sum = static_cast<int64_t>(body.size()) * static_cast<int64_t>(body.size());
    for (size_t k = 1; k <= body.size(); ++k)
        sum += static_cast<int64_t>(k) * body[k - 1];
    return campaign::kCodeAlphabet[static_cast<uint32_t>(sum) % 31u];
}

// field 1 a casino name, field 2 an id (0: none), field 3 a campaign name.
std::string MakeCode(std::string const& casino, uint64_t id, std::string const& name)
{
    std::string body = ToBase(FromBase(casino, campaign::kUpperTextAlphabet), campaign::kCodeAlphabet) + "Z";
    // An id of 0 drops the field together with its separator, leaving two separators instead of
    // three.
    if (id)
        body += ToBase(id, campaign::kCodeAlphabet) + "Z";
    body += ToBase(FromBase(name, campaign::kLowerTextAlphabet), campaign::kCodeAlphabet) + "Z";
    return body + CheckCharacter(body);
}

std::string Grouped(std::string const& code)
{
    std::string grouped;
    for (size_t i = 0; i < code.size(); ++i) {
        // Index 4 gets a "-" before it and index 8 a blank, in turn: "ABCDEFGHIJ" becomes
        // "ABCD-EFGH IJ".
        if (i && i % 4 == 0)
            grouped += i % 8 ? "-" : " ";
        grouped += code[i];
    }
    return grouped;
}

// Decode fills this by position, so the three strings must keep their order; swapping two would
// still compile.
struct Decoded {
    int result;
    std::string name;
    std::string code;
    std::string id;
};

Decoded Decode(std::string const& code, char const* keyFile = nullptr)
{
    char name[21];
    char text[31];
    char id[11];
    // Leaves no end byte in the buffer, so the name is readable only if DecodeCampaign writes one.
    // The strings below are built for a result of 0 too, which needs the three buffers ended on
    // failure as well.
    std::memset(name, 'x', sizeof(name));
    int const result = DecodeCampaign(code.c_str(), keyFile, name, text, id);
    return { result, name, text, id };
}

} // namespace

TEST(CampaignCode, CurrentFormValidatesAndDecodes)
{
    std::string const code = MakeCode("DIDIRU", 0x123456789ABCDEull, "summer.sale");
    struct Case {
        std::string text;
        int valid;
    };
    std::string badCheck = code;
    // A last '2' becomes '3' and anything else becomes '2', so the check character is wrong
    // whatever the code ended in.
    badCheck.back() = badCheck.back() == '2' ? '3' : '2';
    std::string const twoSeparators = MakeCode("DIDIRU", 0, "spring");
    Case const cases[] = {
        { code, 1 },
        { Grouped(code), 1 },
        { " " + code + " -", 1 },
        { twoSeparators, 1 },
        { badCheck, 0 },
        { code + "Z2", 0 }, // four separators
        { "Z" + code, 0 },
        { code.substr(0, code.size() - 1), 0 },
        { std::string(101 - code.size(), ' ') + code, 0 }, // 101 characters, blanks or not
        { std::string(100 - code.size(), ' ') + code, 1 },
        { "ABCZ1OZ2", 0 }, // 'O' is not in the alphabet
        { "", 0 },
    };
    for (Case const& c : cases) {
        char* field2 = nullptr;
        char* field3 = nullptr;
        EXPECT_EQ(ValidCampaignCode2(c.text.c_str(), nullptr, field2, field3), c.valid) << c.text;
    }

    // Starts as a non-null value to show that the call sets it. The unique_ptr below then frees it
    // with delete[], which is valid only for an array the call has put there.
    char* field2 = reinterpret_cast<char*>(1);
    char* field3 = nullptr;
    EXPECT_EQ(ValidCampaignCode2(code.c_str(), "DIDIRU", field2, field3), 1);
    std::unique_ptr<char[]> owned(field2);
    EXPECT_STREQ(owned.get(), ToBase(0x123456789ABCDEull, campaign::kCodeAlphabet).c_str());
    EXPECT_EQ(field3, nullptr);
    char* unused2 = nullptr;
    char* unused3 = nullptr;
    EXPECT_EQ(ValidCampaignCode2(code.c_str(), "DIDIRX", unused2, unused3), 0);
    // The casino name is compared with regard to case.
    EXPECT_EQ(ValidCampaignCode2(code.c_str(), "didiru", unused2, unused3), 0);

    Decoded const full = Decode(Grouped(code));
    EXPECT_EQ(full.result, 1);
    EXPECT_EQ(full.name, "summer.sale");
    EXPECT_EQ(full.id, "56789ABCDE"); // the last ten hexadecimal digits
    EXPECT_EQ(full.code, "");
    Decoded const noId = Decode(twoSeparators);
    EXPECT_EQ(noId.result, 1);
    EXPECT_EQ(noId.name, "spring");
    EXPECT_EQ(noId.id, "");
    Decoded const shortId = Decode(MakeCode("DIDIRU", 0xABC, "x"));
    EXPECT_EQ(shortId.id, "ABC");
    EXPECT_EQ(Decode(badCheck).result, 0);
}

namespace {

class OlderCampaignCode : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        m_key.resize(campaign::kKeyFileSize);
        // The i / 13 term keeps the digits from simply repeating every ten places, so reading from
        // an offset wrong by ten gives other shifts. Place 13 holds (91 + 1) % 10 = 2.
        for (size_t i = 0; i < m_key.size(); ++i)
            m_key[i] = static_cast<char>('0' + (i * 7 + i / 13) % 10);
        Put(At("key.bin"), m_key);
    }

    // Scrambles from the last character to the first, as the generator does.
    std::string Scramble(std::string const& plain) const
    {
        std::string out = plain;
        size_t position = campaign::kKeyOffset;
        uint32_t step = 0;
        for (size_t i = plain.size(); i-- > 0;) {
            // Dashes stay where they are and use up no key digit.
            if (plain[i] == '-')
                continue;
            // The distance to the next key digit is the code of the character just scrambled:
            // after an 'A' (65) the digit is taken 65 places further on. An unscrambler can follow
            // only by walking from the end as well.
            position += step;
            int const shift = m_key[position++] - '0';
            int const index = static_cast<int>(std::strchr(campaign::kOldAlphabet, plain[i]) - campaign::kOldAlphabet);
            out[i] = campaign::kOldAlphabet[(index + shift) % 36];
            step = static_cast<unsigned char>(out[i]);
        }
        return out;
    }

    static std::string Seal(std::string const& scrambled)
    {
        uint32_t sum = 0;
        for (char c : scrambled)
            sum += static_cast<unsigned char>(c);
        // The sum is cut to a byte before the 26 letters are applied, and the order matters: 300
        // gives 44, then 18 and 'S', while 300 % 26 would give 14 and 'O'. The letter is added
        // before escaping, so it may be escaped itself.
        std::string const text = scrambled + "-" + static_cast<char>('A' + (sum % 256) % 26);
        std::string escaped;
        for (char c : text) {
            char const* at = std::strchr("X0Oo", c);
            // Turns 'X', '0', 'O' and 'o' into "XA", "XB", "XC" and "XD". The test of c is needed
            // because strchr also finds the end byte of its text.
            escaped += at && c ? std::string("X") + "ABCD"[at - "X0Oo"] : std::string(1, c);
        }
        return escaped;
    }

    std::string m_key;
};

} // namespace

TEST_F(OlderCampaignCode, UnscramblesWithTheKeyFile)
{
    std::string const plain = "SPRING0-2-WXYZ-AB12";
    std::string const code = Seal(Scramble(plain));
    std::string const key = At("key.bin");

    char* unescaped = nullptr;
    ASSERT_EQ(ValidCampaignCode1(code.c_str(), nullptr, unescaped), 1);
    std::unique_ptr<char[]> owned(unescaped);
    // Two more than the plain text: the dash and check letter are still there, while the escapes
    // are undone.
    EXPECT_EQ(std::string(owned.get()).size(), plain.size() + 2);

    Decoded const decoded = Decode(code, key.c_str());
    EXPECT_EQ(decoded.result, 1);
    EXPECT_EQ(decoded.name, "SPRING0");
    EXPECT_EQ(decoded.code, plain);
    // Type 1 names a campaign without a code text; another type decodes to 0.
    EXPECT_EQ(Decode(Seal(Scramble("AUTUMN-1-ABCD")), key.c_str()).code, "");
    EXPECT_EQ(Decode(Seal(Scramble("AUTUMN-1-ABCD")), key.c_str()).result, 1);
    EXPECT_EQ(Decode(Seal(Scramble("AUTUMN-3-ABCD")), key.c_str()).result, 0);
    // Without a key file the older form is not read.
    EXPECT_EQ(Decode(code).result, 0);

    char* none = nullptr;
    // A code equal to the given name, apart from case, is accepted without the form check and
    // yields no array.
    EXPECT_EQ(ValidCampaignCode1("whatever", "WHATEVER", none), 1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ValidCampaignCode1((code + "B").c_str(), nullptr, none), 0);
    // The codes before the last dash add up to 566; 566 % 256 = 54 and 54 % 26 = 2, so only 'C'
    // would fit.
    EXPECT_EQ(ValidCampaignCode1("AB-C-DEFG-Q", nullptr, none), 0); // wrong check
    EXPECT_EQ(ValidCampaignCode1("ABXE-C", nullptr, none), 0); // bad escape

    ox::log::CaptureSink sink;
    Put(At("short.bin"), "0123");
    std::string text = "ABC";
    EXPECT_EQ(Unscramble1(At("short.bin").c_str(), text), 0);
    EXPECT_TRUE(sink.Contains("Unscramble1: Wrong file size."));
    // A character outside the alphabet fails the call and empties the text, so no half-unscrambled
    // result is left behind.
    text = "a?c";
    EXPECT_EQ(Unscramble1(key.c_str(), text), 0);
    EXPECT_TRUE(sink.Contains("Unscramble1: No symbol."));
    EXPECT_EQ(text, "");
}
