#include "groundwork/value/base64.h"

#include <cstdint>

namespace Base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned kGroupsPerLine = 19;

// 0 to 63 for the alphabet, -1 for white space, -2 for anything else.
int Classify(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
        return -1;
    return -2;
}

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
    uint32_t group = 0;
    int collected = 0;
    unsigned int written = 0;
    auto put = [&](uint32_t byte) {
        if (written >= capacity)
            return false;
        out[written++] = static_cast<unsigned char>(byte);
        return true;
    };
    for (char c : text) {
        if (c == '=')
            break;
        int const value = Classify(static_cast<unsigned char>(c));
        if (value == -1)
            continue;
        if (value == -2)
            return B64_INVALID_INPUT;
        group = (group << 6) | static_cast<uint32_t>(value);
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
