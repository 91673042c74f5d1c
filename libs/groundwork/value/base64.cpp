#include "groundwork/value/base64.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned kGroupsPerLine = 19;

// What a character is worth when decoding: 0 to 63 for the alphabet, and
// above 63 a kind, so that one test on four looked-up values tells a group of
// four alphabet characters from everything else.
constexpr uint8_t kSpace = 64;
constexpr uint8_t kEnd = 128;
constexpr uint8_t kInvalid = 255;

constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> table {};
    table.fill(kInvalid);
    for (uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    for (unsigned char c : { ' ', '\t', '\n', '\r', '\v', '\f' })
        table[c] = kSpace;
    table['='] = kEnd;
    return table;
}

constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

} // namespace

B64_RETCODE Encode(unsigned char const* data, unsigned int length, std::string& out)
{
    out.clear();
    if (data == nullptr || length == 0)
        return B64_OK;
    out.reserve((length + 2) / 3 * 4 + (length / 57 + 1));
    unsigned groups = 0;
    for (unsigned int i = 0; i < length; i += 3) {
        unsigned const left = length - i;
        uint32_t block = static_cast<uint32_t>(data[i]) << 16;
        if (left > 1)
            block |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (left > 2)
            block |= data[i + 2];
        out += kAlphabet[(block >> 18) & 63];
        out += kAlphabet[(block >> 12) & 63];
        out += left > 1 ? kAlphabet[(block >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[block & 63] : '=';
        if (++groups == kGroupsPerLine) {
            out += '\n';
            groups = 0;
        }
    }
    return B64_OK;
}

B64_RETCODE Decode(std::string const& text, unsigned char* out, unsigned int& length)
{
    unsigned int const capacity = out != nullptr ? length : 0;
    length = 0;
    auto const* const in = reinterpret_cast<unsigned char const*>(text.data());
    size_t const size = text.size();
    uint32_t group = 0;
    int collected = 0;
    unsigned int written = 0;
    auto put = [&](uint32_t byte) {
        if (written >= capacity)
            return false;
        out[written++] = static_cast<unsigned char>(byte);
        return true;
    };
    size_t i = 0;
    while (i < size) {
        // Four alphabet characters that fit whole: the bulk of any text. The
        // rest (white space, '=', a bad character, a short buffer, a group
        // split by white space) goes one character at a time below.
        if (collected == 0) {
            while (size - i >= 4 && capacity - written >= 3) {
                uint32_t const a = kDecode[in[i]];
                uint32_t const b = kDecode[in[i + 1]];
                uint32_t const c = kDecode[in[i + 2]];
                uint32_t const d = kDecode[in[i + 3]];
                if ((a | b | c | d) > 63)
                    break;
                uint32_t const block = (a << 18) | (b << 12) | (c << 6) | d;
                out[written] = static_cast<unsigned char>(block >> 16);
                out[written + 1] = static_cast<unsigned char>(block >> 8);
                out[written + 2] = static_cast<unsigned char>(block);
                written += 3;
                i += 4;
            }
            if (i == size)
                break;
        }
        uint8_t const value = kDecode[in[i++]];
        if (value == kEnd)
            break;
        if (value == kSpace)
            continue;
        if (value == kInvalid)
            return B64_INVALID_INPUT;
        group = (group << 6) | value;
        if (++collected == 4) {
            if (!put(group >> 16) || !put((group >> 8) & 0xFF) || !put(group & 0xFF))
                return B64_BUFFER_TOO_SMALL;
            group = 0;
            collected = 0;
        }
    }
    // A last group of n characters holds n - 1 bytes.
    if (collected >= 2) {
        group <<= 6 * (4 - collected);
        if (!put(group >> 16) || (collected == 3 && !put((group >> 8) & 0xFF)))
            return B64_BUFFER_TOO_SMALL;
    }
    length = written;
    return B64_OK;
}

} // namespace Base64
