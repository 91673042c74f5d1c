/*
 * Turns a password into enciphered text and back. Encoding pads the password with zero bytes,
 * enciphers it with Blowfish, writes it as UU text and appends the MD5 digest of that text;
 * decoding undoes this from the end, checking the digest before anything is deciphered. Both
 * directions need the same key and report each refusal as an empty string.
 */
#include "common/player/storedpassword.h"

#include "groundwork/crypto/blowfish.h"
#include "groundwork/crypto/md5.h"
#include "groundwork/text/uucode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace common {

namespace {

    constexpr size_t kDigestLength = 32;

    // The byte order is spelled out, lowest byte first, so the text does not depend on the
    // machine: 01 02 00 00 reads as 0x0201.
    uint32_t ReadWord(uint8_t const* at)
    {
        return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16
            | static_cast<uint32_t>(at[3]) << 24;
    }

    void WriteWord(uint8_t* at, uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<uint8_t>(word >> (8 * i));
    }

    // En- or deciphers `blocks` whole blocks from the start of `data`.
    void Cipher(std::string const& key, uint8_t* data, size_t blocks, bool encrypt)
    {
        CBlowfish cipher;
        cipher.Init(reinterpret_cast<uint8_t const*>(key.data()), static_cast<int32_t>(key.size()));
        for (size_t block = 0; block < blocks; ++block) {
            uint8_t* const at = data + 8 * block;
            uint32_t left = ReadWord(at);
            uint32_t right = ReadWord(at + 4);
            if (encrypt)
                cipher.Encrypt(&left, &right);
            else
                cipher.Decrypt(&left, &right);
            WriteWord(at, left);
            WriteWord(at + 4, right);
        }
    }

    std::string Digest(char const* text, size_t length)
    {
        char digest[kDigestLength + 1] = {};
        CMD5().DigestBase16(digest, reinterpret_cast<uint8_t const*>(text), static_cast<uint32_t>(length));
        return std::string(digest, kDigestLength);
    }

} // namespace

std::string const& DefaultStoredPasswordKey()
{
    static std::string const key = [] {
        char const* const hex = "7c3e91d0a4f25b68e0137d9ac25f48b1963d0e7fa1c84b2d5e06f93a7b1c42d8e5f0a3968b2d7c14e9f3"
                                "6a05d28b4c71e3f09a6d52b8c4e1";
        auto const nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        std::string bytes;
        for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
            bytes += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
        return bytes;
    }();
    return key;
}

std::string EncodeStoredPassword(std::string const& password, std::string const& key)
{
    if (password.empty() || key.empty() || password.size() > kMaxStoredPasswordValue)
        return {};
    // Words: the length plus its remainder modulo 4, a quarter more, even.
    size_t const length = password.size();
    // For 5 characters a is 6, b is 7 and words is 8, so the buffer has 32 bytes, or 4 cipher
    // blocks. An even word count keeps the blocks whole, and at least one zero byte follows the
    // password, which decoding uses to find its end.
    size_t const a = length + length % 4;
    size_t const b = a + a / 4;
    size_t const words = b + b % 2;
    std::vector<uint8_t> buffer(4 * words, 0);
    std::memcpy(buffer.data(), password.data(), length);
    Cipher(key, buffer.data(), buffer.size() / 8, true);

    std::string text(8 * words + 33, '\0');
    uint32_t const written
        = UUEncode(reinterpret_cast<char const*>(buffer.data()), text.data(), static_cast<uint32_t>(buffer.size()));
    text.resize(written);
    text += Digest(text.data(), text.size());
    // Decoding refuses longer values, so a result over the limit could never be read back.
    if (text.size() > kMaxStoredPasswordValue)
        return {};
    return text;
}

std::string DecodeStoredPassword(std::string const& stored, std::string const& key)
{
    // At least two characters of UU text before the digest.
    if (stored.size() < kDigestLength + 2 || stored.size() > kMaxStoredPasswordValue || key.empty())
        return {};
    size_t const n = stored.size() - kDigestLength;
    if (Digest(stored.data(), n) != stored.substr(n))
        return {};

    // A UU line may claim up to 63 bytes whatever its length; what the text
    // claims beyond the room its own length gives is damage, not a password.
    std::vector<char> decoded(63 * (n + 1), 0);
    size_t const count = UUDecode(stored.data(), decoded.data(), static_cast<uint32_t>(n));
    if (count > n + n % 4)
        return {};
    decoded.resize(count);
    if (count > 3) {
        // The test for more than 3 bytes keeps count / 4 - 1 from wrapping below zero. A trailing
        // partial block stays as it is: for 12 bytes the first term gives 2 and the second 1, so
        // one block is deciphered.
        size_t const blocks = std::min(((count / 4) - 1) / 2 + 1, count / 8);
        Cipher(key, reinterpret_cast<uint8_t*>(decoded.data()), blocks, false);
    }
    std::string password(decoded.data(), decoded.size());
    // Cuts off the padding; without a zero byte find gives npos and the whole text is returned.
    return password.substr(0, password.find('\0'));
}

} // namespace common
