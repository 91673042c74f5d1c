/*
 * Converts bytes to and from uuencoded lines. Both directions go line by line, with a length
 * character first and then groups of four characters for three bytes. That length, not the number
 * of characters, decides how many bytes of the last group are real.
 */
#include "groundwork/text/uucode.h"

namespace {

// Masks to six bits, so callers may pass shifted values with higher bits still set. The result
// runs from ' ' (0) to '_' (63).
char Encode(unsigned value) { return static_cast<char>((value & 0x3F) + 32); }

// The mask also makes '`' (96) decode to 0, the same as a space.
unsigned Decode(char c) { return (static_cast<unsigned>(static_cast<unsigned char>(c)) - 32u) & 0x3Fu; }

constexpr uint32_t kLineBytes = 45;
constexpr uint32_t kLineChars = 79;

} // namespace

// `target` needs 62 characters for each full line: the length, 60 for the data and the line feed.
uint32_t UUEncode(char const* source, char* target, uint32_t count)
{
    auto const* in = reinterpret_cast<unsigned char const*>(source);
    uint32_t written = 0;
    while (count > 0) {
        uint32_t const line = count < kLineBytes ? count : kLineBytes;
        target[written++] = Encode(line);
        for (uint32_t i = 0; i < line; i += 3) {
            unsigned const a = in[i];
            unsigned const b = i + 1 < line ? in[i + 1] : 0;
            unsigned const c = i + 2 < line ? in[i + 2] : 0;
            // "Cat" (43 61 74 in hex) splits into 16, 54, 5 and 52, written as "0V%T" after the
            // length character '#'.
            target[written++] = Encode(a >> 2);
            target[written++] = Encode((a << 4) | (b >> 4));
            target[written++] = Encode((b << 2) | (c >> 6));
            target[written++] = Encode(c);
        }
        target[written++] = '\n';
        in += line;
        count -= line;
    }
    return written;
}

uint32_t UUDecode(char const* source, char* target, uint32_t count)
{
    uint32_t read = 0;
    uint32_t written = 0;
    while (read < count) {
        // Take one line: up to its ending character or 79 characters.
        uint32_t const start = read;
        uint32_t length = 0;
        while (read < count && length < kLineChars) {
            char const c = source[read];
            if (c == '\r' || c == '\n' || c == '\0')
                break;
            ++read;
            ++length;
        }
        if (read < count)
            ++read; // the one ending character
        // Characters missing from a short line count as spaces and so as zero bits, which lets
        // lines decode whose trailing spaces were lost.
        auto at = [&](uint32_t i) { return i < length ? source[start + i] : ' '; };
        unsigned const bytes = Decode(at(0));
        if (bytes == 0)
            break;
        for (unsigned i = 0, in = 1; i < bytes; i += 3, in += 4) {
            unsigned const a = Decode(at(in));
            unsigned const b = Decode(at(in + 1));
            unsigned const c = Decode(at(in + 2));
            unsigned const d = Decode(at(in + 3));
            unsigned char const out[3] = { static_cast<unsigned char>((a << 2) | (b >> 4)),
                static_cast<unsigned char>((b << 4) | (c >> 2)), static_cast<unsigned char>((c << 6) | d) };
            // Drops the bytes that only completed the last group: a length of 4 takes three bytes
            // from the first group and one from the second.
            for (unsigned k = 0; k < 3 && i + k < bytes; ++k)
                target[written++] = static_cast<char>(out[k]);
        }
    }
    return written;
}
