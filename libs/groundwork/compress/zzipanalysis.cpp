/*
 * Scans a buffer once for byte counts, the longest run and two pattern counts, then classes it
 * from those numbers alone. The run flag is settled first and holds for short input too; the class
 * and the word flag need at least kContentTestSize bytes. The word flag is decided before the x86
 * test, which can replace the plain and full-alphabet classes but not text.
 */
#include "groundwork/compress/zzipanalysis.h"

#include "groundwork/compress/zzipformat.h"

#include <array>

namespace zzip {
namespace {

    constexpr uint32_t kLongRun = 514;
    constexpr uint32_t kMinWordText = 131073;
    constexpr uint32_t kFirstWordCode = 249;

} // namespace

Analysis Analyse(uint8_t const* data, uint32_t length)
{
    std::array<uint32_t, 256> histogram {};
    uint32_t pairs = 0; // "he"
    uint32_t calls = 0; // 0xE8 with a 0 four bytes later
    uint32_t run = 0;
    uint32_t longestRun = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t const byte = data[i];
        ++histogram[byte];
        if (i > 0 && byte == data[i - 1]) {
            ++run;
        } else {
            run = 1;
        }
        if (run > longestRun)
            longestRun = run;
        if (byte == 'h' && i + 1 < length && data[i + 1] == 'e')
            ++pairs;
        // Offset 4 is the top byte of a little-endian 32-bit operand, so a 0 there fits a short
        // forward call.
        if (byte == 0xE8 && i + 4 < length && data[i + 4] == 0)
            ++calls;
    }

    Analysis result;
    result.runs = longestRun >= kLongRun;
    if (length < kContentTestSize)
        return result;

    uint32_t present = 0;
    uint32_t largest = 0;
    uint32_t binary = 0;
    for (uint32_t value = 0; value < 256; ++value) {
        if (histogram[value] == 0)
            continue;
        ++present;
        largest = value;
        if (value <= 9 || value >= 128)
            binary += histogram[value];
    }
    if (present == 256)
        result.type = kTypeFullAlphabet;
    else if (largest >= 33 && binary < length / 16)
        result.type = kTypeText;

    bool highBytes = false;
    for (uint32_t value = kFirstWordCode; value < 256; ++value)
        highBytes = highBytes || histogram[value] != 0;
    // At the minimum of 131073 bytes the right side is 524292, so 525 pairs are needed; 64-bit
    // products keep long input from wrapping.
    result.words = result.type == kTypeText && length >= kMinWordText
        && uint64_t { pairs } * 1000 > uint64_t { length } * 4 && !highBytes;

    uint32_t const opcodes = histogram[0xE8];
    if ((result.type == kTypePlain || result.type == kTypeFullAlphabet) && opcodes > length / 128
        && calls * 6 > opcodes)
        result.type = kTypeX86;
    return result;
}

} // namespace zzip
