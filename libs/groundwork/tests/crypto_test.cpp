/*
 * Checks MD5, Blowfish and a big integer of selectable base against known answers. The MD5 and
 * Blowfish tests turn hexadecimal text into bytes with Hex, and the cipher tests form their 32-bit
 * halves with Word. Objects are reused on purpose, so state left from an earlier digest or key
 * would show. Blowfish needs Init with a key before it enciphers, and a big integer needs a base
 * before arithmetic has any effect; refused calls are checked through return values, unchanged
 * data and the captured log.
 */
#include "groundwork/crypto/biginteger.h"
#include "groundwork/crypto/blowfish.h"
#include "groundwork/crypto/md5.h"

#include "groundwork/log/capturesink.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Two digits make one byte, so "4EF9" gives 4E F9. A single digit left at the end is dropped, and
// a pair that doesn't start as a number makes std::stoi throw.
std::vector<uint8_t> Hex(std::string const& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Highest byte first, the order the published vectors are written in, whatever the host's own: FE
// DC BA 98 becomes 0xFEDCBA98. Four bytes must exist from `at` on.
uint32_t Word(std::vector<uint8_t> const& b, size_t at)
{
    return (uint32_t { b[at] } << 24) | (uint32_t { b[at + 1] } << 16) | (uint32_t { b[at + 2] } << 8) | b[at + 3];
}

TEST(CMD5, RfcTestSuite)
{
    struct Case {
        char const* text;
        char const* digest;
    } const cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a" },
    };
    // One object serves all the cases, so each call must start a fresh digest.
    CMD5 md5;
    for (auto const& c : cases) {
        // 32 hexadecimal digits and the terminating zero.
        char text[33];
        md5.DigestBase16(text, reinterpret_cast<uint8_t const*>(c.text), static_cast<uint32_t>(std::strlen(c.text)));
        EXPECT_STREQ(text, c.digest) << c.text;
        uint8_t binary[16];
        md5.DigestBinary(binary, reinterpret_cast<uint8_t const*>(c.text), static_cast<uint32_t>(std::strlen(c.text)));
        EXPECT_EQ(std::vector<uint8_t>(binary, binary + 16), Hex(c.digest)) << c.text;
    }
}

TEST(CMD5, FilesAndUUEncodedDigests)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    auto const folder = std::filesystem::temp_directory_path() / ("md5test" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto const path = folder / "Data.bin";
    std::string contents;
    // 10000 bytes are 156 whole 64-byte MD5 blocks and 16 bytes over, so both the block loop and
    // the final padding take part.
    for (int i = 0; i < 10000; ++i)
        contents += static_cast<char>('a' + i % 26);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before it is digested.
    std::ofstream(path, std::ios::binary) << contents;
    std::ofstream(folder / "empty.bin", std::ios::binary).flush();

    CMD5 md5;
    char fromFile[33];
    char fromBuffer[33];
    ASSERT_EQ(md5.DigestFile16(fromFile, path.c_str()), 1);
    md5.DigestBase16(fromBuffer, reinterpret_cast<uint8_t const*>(contents.data()), 10000);
    EXPECT_STREQ(fromFile, fromBuffer);
    ASSERT_EQ(md5.DigestFile16(fromFile, (folder / "empty.bin").c_str()), 1);
    EXPECT_STREQ(fromFile, "d41d8cd98f00b204e9800998ecf8427e");
    {
        ox::log::CaptureSink sink;
        EXPECT_EQ(md5.DigestFile16(fromFile, (folder / "missing.bin").c_str()), 0);
        EXPECT_TRUE(sink.Contains("CMD5::DigestFile16: Count not open: "));
    }
    std::filesystem::remove_all(folder);

    // The UU form of the digest of "abc" (90 01 50 98 ...): one line of 16 bytes.
    char* uu = md5.DigestUUEncode(reinterpret_cast<uint8_t const*>("abc"), 3);
    ASSERT_NE(uu, nullptr);
    // One length character, 24 characters for the 16 bytes (six groups of three bytes, the last
    // filled up, four characters each) and the line feed.
    EXPECT_EQ(std::strlen(uu), 26u);
    EXPECT_EQ(uu[0], static_cast<char>(16 + 32));
    EXPECT_EQ(uu[25], '\n');
    // The bytes 90 01 50 split into the 6-bit values 36, 0, 5 and 16; adding 32 to each gives "D",
    // a blank, "%" and "0". The "0" in front is the length, 16 + 32 = 48.
    EXPECT_EQ(std::string(uu, 5), "0D %0"); // a 6-bit 0 is a blank
    // The encoded text is allocated for the caller, who must release it as an array.
    delete[] uu;
}

TEST(CBlowfish, PublishedEcbVectors)
{
    struct Case {
        char const* key;
        char const* plain;
        char const* cipher;
    } const cases[] = {
        { "0000000000000000", "0000000000000000", "4EF997456198DD78" },
        { "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A" },
        { "3000000000000000", "1000000000000001", "7D856F9A613063F2" },
        { "1111111111111111", "1111111111111111", "2466DD878B963C9D" },
        { "0123456789ABCDEF", "1111111111111111", "61F9C3802281B096" },
        { "1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7" },
        { "FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D" },
        { "7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B" },
    };
    CBlowfish fish;
    for (auto const& c : cases) {
        auto const key = Hex(c.key);
        auto const plain = Hex(c.plain);
        auto const cipher = Hex(c.cipher);
        // The same object takes one key after another, so Init must replace the previous key
        // schedule completely.
        fish.Init(key.data(), static_cast<int32_t>(key.size()));
        uint32_t left = Word(plain, 0);
        uint32_t right = Word(plain, 4);
        // Both halves are changed in place, so the Decrypt below works on the cipher text just
        // checked and must bring back the plain text.
        fish.Encrypt(&left, &right);
        EXPECT_EQ(left, Word(cipher, 0)) << c.key;
        EXPECT_EQ(right, Word(cipher, 4)) << c.key;
        fish.Decrypt(&left, &right);
        EXPECT_EQ(left, Word(plain, 0)) << c.key;
        EXPECT_EQ(right, Word(plain, 4)) << c.key;
    }
}

TEST(CBlowfish, KeysOfEveryLength)
{
    // Prefixes of one key, enciphering FEDCBA9876543210.
    auto const key = Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    char const* const expected[] = { "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
        "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577",
        "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968",
        "79D9373A714CA34F", "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8",
        "10851C0E3858DA9F", "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080" };
    CBlowfish fish;
    // A prefix of n bytes belongs to expected[n - 1]. Lengths that aren't a multiple of four
    // matter here, because the key is then repeated from the middle of a 32-bit word.
    for (size_t length = 1; length <= key.size(); ++length) {
        fish.Init(key.data(), static_cast<int32_t>(length));
        uint32_t left = 0xFEDCBA98u;
        uint32_t right = 0x76543210u;
        fish.Encrypt(&left, &right);
        auto const cipher = Hex(expected[length - 1]);
        EXPECT_EQ(left, Word(cipher, 0)) << length;
        EXPECT_EQ(right, Word(cipher, 4)) << length;
    }
    // 56 bytes works; bytes past the 72nd never take part.
    std::vector<uint8_t> longKey(80);
    for (size_t i = 0; i < longKey.size(); ++i)
        longKey[i] = static_cast<uint8_t>(i * 7);
    uint32_t a = 1, b = 2, c = 1, d = 2;
    // Blowfish mixes the key into 18 subkeys of 4 bytes, 72 in all, so the 80-byte key with the
    // same first 72 bytes must encipher alike.
    fish.Init(longKey.data(), 72);
    fish.Encrypt(&a, &b);
    fish.Init(longKey.data(), 80);
    fish.Encrypt(&c, &d);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
    fish.Init(longKey.data(), 56);
    fish.Decrypt(&a, &b);

    ox::log::CaptureSink sink;
    CBlowfish unkeyed;
    // After a refused key the object has no schedule, and Encrypt must leave both halves as they
    // were.
    unkeyed.Init(nullptr, 8);
    uint32_t left = 5, right = 6;
    unkeyed.Encrypt(&left, &right);
    EXPECT_EQ(left, 5u);
    EXPECT_EQ(right, 6u);
    EXPECT_TRUE(sink.Contains("CBlowfish::Init: Empty key"));
}

TEST(CBlowfish, CbcModeBuiltOnTheBlock)
{
    auto const key = Hex("0123456789ABCDEFF0E1D2C3B4A59687");
    auto const iv = Hex("FEDCBA9876543210");
    std::vector<uint8_t> data(32, 0);
    // 28 characters and the terminating zero; the vector's own zeros fill up the 32 bytes, since
    // the loop below needs whole 8-byte blocks.
    std::memcpy(data.data(), "7654321 Now is the time for ", 29);
    auto const expected = Hex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");

    CBlowfish fish;
    fish.Init(key.data(), static_cast<int32_t>(key.size()));
    uint32_t chainLeft = Word(iv, 0);
    uint32_t chainRight = Word(iv, 4);
    for (size_t at = 0; at < data.size(); at += 8) {
        // Each plain block is xored with the cipher block before it, the first with the initial
        // vector, so one wrong block spoils the ones after it too.
        uint32_t left = Word(data, at) ^ chainLeft;
        uint32_t right = Word(data, at + 4) ^ chainRight;
        fish.Encrypt(&left, &right);
        EXPECT_EQ(left, Word(expected, at)) << at;
        EXPECT_EQ(right, Word(expected, at + 4)) << at;
        // The chain takes the enciphered halves, so this must come after Encrypt.
        chainLeft = left;
        chainRight = right;
    }
}

TEST(CBigInteger, ConvertsBetweenAlphabets)
{
    CBigInteger::CRep hex;
    CBigInteger::CRep decimal;
    CBigInteger::CRep xyz;
    ASSERT_EQ(hex.Init("0123456789ABCDEF"), 1);
    ASSERT_EQ(decimal.Init("0123456789"), 1);
    ASSERT_EQ(xyz.Init("xyz"), 1);

    CBigInteger value;
    // The number is kept in its own base, lowest digit first, whatever alphabet it was read from:
    // FF is 255, stored in base 10 as 5, 5, 2.
    ASSERT_EQ(value.Init(10, hex, "FF"), 1);
    EXPECT_EQ(value.GetDigitCount(), 3u);
    EXPECT_EQ(value.GetDigit(0), 5u);
    EXPECT_EQ(value.GetDigit(1), 5u);
    EXPECT_EQ(value.GetDigit(2), 2u);
    char* text = nullptr;
    // Each successful Convert hands over a new array, so the text is deleted before the pointer is
    // used again.
    ASSERT_EQ(value.Convert(decimal, text), 1);
    EXPECT_STREQ(text, "255");
    delete[] text;
    ASSERT_EQ(value.Convert(hex, text), 1);
    EXPECT_STREQ(text, "FF");
    delete[] text;

    CBigInteger zero;
    zero.Init(7);
    ASSERT_EQ(zero.Convert(xyz, text), 1);
    // Zero is written as one digit, the first character of the alphabet, and not as an empty
    // string.
    EXPECT_STREQ(text, "x");
    delete[] text;

    // 40 hexadecimal digits through base 2^32 - 1 and back.
    char const* const big = "FEDCBA98765432100123456789ABCDEF0F1E2D3C";
    CBigInteger huge;
    // The largest base a 32-bit number can hold, where carries that don't get more than 32 bits
    // would be lost.
    ASSERT_EQ(huge.Init(0xFFFFFFFFu, hex, big), 1);
    CBigInteger again;
    // Changing to base 3 stretches the 160-bit value to 101 digits; converting back must give the
    // same text.
    ASSERT_EQ(again.Init(3, huge), 1);
    ASSERT_EQ(again.Convert(hex, text), 1);
    EXPECT_STREQ(text, big);
    delete[] text;

    CBigInteger product;
    product.Init(10, 12345);
    CBigInteger factor;
    factor.Init(16, 1000);
    // The operands have different bases, 10 and 16, and the product keeps its own. In steps: 12345
    // * 1000 = 12345000, plus 6 is 12345006, times 100000 is 1234500600000.
    product *= factor;
    product += 6;
    product *= 100000u;
    ASSERT_EQ(product.Convert(decimal, text), 1);
    EXPECT_STREQ(text, "1234500600000");
    delete[] text;
    product *= 0u;
    // Zero is held as no digits at all, and shifting it succeeds.
    EXPECT_EQ(product.GetDigitCount(), 0u);
    EXPECT_EQ(product.BaseShiftL(5), 1);
}

TEST(CBigInteger, RefusesBadBasesAlphabetsAndOverflow)
{
    ox::log::CaptureSink sink;
    CBigInteger::CRep rep;
    // An alphabet needs at least two characters, as a base below 2 can't write numbers.
    EXPECT_EQ(rep.Init("x"), 0);
    EXPECT_EQ(rep.Init(nullptr), 0);
    // After a refused Init the alphabet stays usable but empty: base 0, '0' for any digit asked
    // here, and 0 for any character.
    EXPECT_EQ(rep.GetBase(), 0u);
    EXPECT_EQ(rep.DigitToChar(3), '0');
    EXPECT_EQ(rep.CharToDigit('x'), 0u);

    CBigInteger value;
    EXPECT_EQ(value.Init(1), 0);
    EXPECT_EQ(value.Init(0, 5), 0);
    value += 3; // no base yet: logged, nothing happens
    EXPECT_EQ(value.GetDigitCount(), 0u);
    char* text = nullptr;
    // A failed Convert leaves the pointer null, so there is nothing to delete.
    EXPECT_EQ(value.Convert(rep, text), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(sink.Contains("CBigInteger::Init: Base below 2"));
    EXPECT_TRUE(sink.Contains("CBigInteger::CRep::Init"));

    CBigInteger::CRep binary;
    binary.Init("01");
    // 255 digits is the most a number can hold in its base; one more is refused instead of being
    // cut off.
    EXPECT_EQ(value.Init(2, binary, std::string(255, '1').c_str()), 1);
    EXPECT_EQ(value.Init(2, binary, std::string(256, '1').c_str()), 0);
    EXPECT_EQ(value.Init(2, binary, nullptr), 0);
    value.Init(2, 1);
    // 1 moved up by 254 places has 255 digits. The next shift must fail and leave the number as it
    // was.
    EXPECT_EQ(value.BaseShiftL(254), 1);
    EXPECT_EQ(value.BaseShiftL(1), 0);
    EXPECT_EQ(value.GetDigitCount(), 255u);
    CBigInteger copy;
    EXPECT_EQ(copy.Init(10, value), 1);
    CBigInteger toBinary;
    CBigInteger big;
    big.Init(10, value);
    big *= 4u;
    // The limit counts digits, not size: 2^254 * 4 = 2^256 takes 78 digits in base 10, but would
    // need 257 in base 2.
    EXPECT_EQ(toBinary.Init(2, big), 0);
}

} // namespace
