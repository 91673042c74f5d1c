/*
 * Rewrites text in two reversible steps. MapText permutes the byte values and adds escapes and
 * line markers; ReplaceWords then puts single bytes in place of the listed words, so decoding runs
 * RestoreWords first and UnmapText second. The word table is built with the same permutation, so
 * ReplaceWords finds its words only in mapped text, and a change to the mapping changes the coded
 * form of both steps.
 */
#include "groundwork/compress/zziptext.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zzip {
namespace {

    using Table = std::array<uint8_t, 256>;

    // Starts from the identity, so a value not named below maps to itself, then overrides single
    // values and ranges; 66 to 68 become 70 to 72, for example. The result must stay a
    // permutation, or two plain bytes would share a code and could not be told apart by Invert.
    constexpr Table MakeMapping()
    {
        Table map {};
        for (uint32_t i = 0; i < 256; ++i)
            map[i] = static_cast<uint8_t>(i);
        auto set = [&](uint32_t from, uint32_t to) { map[from] = static_cast<uint8_t>(to); };
        auto range = [&](uint32_t from, uint32_t last, uint32_t to) {
            for (uint32_t i = from; i <= last; ++i)
                set(i, to + (i - from));
        };
        set(10, 31), set(30, 96), set(31, 32), set(32, 10), set(35, 44), set(36, 59), set(37, 58), set(38, 63);
        set(44, 45), set(45, 35), set(58, 37), set(59, 36), set(61, 62), set(62, 61), set(63, 38);
        range(66, 68, 70), set(69, 66), set(70, 74), set(71, 73), set(72, 75), set(73, 67), range(74, 75, 83);
        set(76, 77), range(77, 78, 79), set(79, 68), range(80, 81, 81), set(82, 76), set(83, 78), set(84, 85);
        set(85, 69), set(86, 87), set(87, 86), set(96, 30);
        range(98, 100, 102), set(101, 98), set(102, 106), set(103, 105), set(104, 107), set(105, 99);
        range(106, 107, 115), set(108, 109), range(109, 110, 111), set(111, 100), range(112, 113, 113);
        set(114, 108), set(115, 110), set(116, 117), set(117, 101), set(118, 119), set(119, 118);
        // Moving 123 to 248 up by seven leaves 123 to 129 to the plain bytes 249 to 255, the same
        // values that serve as word codes.
        range(123, 248, 130), range(249, 255, 123);
        return map;
    }

    constexpr Table Invert(Table const& map)
    {
        Table inverse {};
        for (uint32_t i = 0; i < 256; ++i)
            inverse[map[i]] = static_cast<uint8_t>(i);
        return inverse;
    }

    constexpr bool IsPermutation(Table const& map)
    {
        std::array<bool, 256> seen {};
        for (uint8_t value : map) {
            if (seen[value])
                return false;
            seen[value] = true;
        }
        return true;
    }

    constexpr Table kMap = MakeMapping();
    constexpr Table kUnmap = Invert(kMap);
    static_assert(IsPermutation(kMap));

    constexpr uint8_t kEscape = 30; // plain value of the capital escape
    constexpr uint8_t kLineBreak = 10;
    constexpr uint8_t kMarker = 32; // plain value of the line-start marker
    constexpr uint8_t kCaseDistance = 32;

    // The escape value counts as a capital so that a plain 30 is written as a pair too (30, then
    // 62, before mapping) and is not taken for an escape when read back.
    constexpr bool IsCapital(uint8_t byte) { return (byte >= 'A' && byte <= 'Z') || byte == kEscape; }
    // The space is included because UnmapText drops one space after a line break: a real one needs
    // a marker before it to survive.
    constexpr bool StartsSmall(uint8_t byte) { return (byte >= 'a' && byte <= 'z') || byte == ' '; }

    // Words by their code; three-letter words are tried first.
    struct Word {
        std::array<uint8_t, 3> mapped;
        uint32_t length;
        uint8_t code;
    };

    constexpr Word MakeWord(std::string_view plain, uint8_t code)
    {
        Word word { {}, static_cast<uint32_t>(plain.size()), code };
        for (size_t i = 0; i < plain.size(); ++i)
            word.mapped[i] = kMap[static_cast<uint8_t>(plain[i])];
        return word;
    }

    constexpr std::array<Word, 7> kWords = {
        MakeWord("the", 129),
        MakeWord("you", 128),
        MakeWord("and", 126),
        MakeWord("for", 127),
        MakeWord("hav", 125),
        MakeWord("wa", 123),
        MakeWord("is", 124),
    };
    constexpr uint8_t kFirstCode = 123;
    constexpr uint8_t kLastCode = 129;

    constexpr std::array<Word, 7> WordsByCode()
    {
        std::array<Word, 7> byCode {};
        for (Word const& word : kWords)
            byCode[word.code - kFirstCode] = word;
        return byCode;
    }
    constexpr std::array<Word, 7> kWordsByCode = WordsByCode();

} // namespace

void MapText(uint8_t const* in, uint32_t length, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(length + length / 8 + 16);
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t const byte = in[i];
        bool const last = i + 1 == length;
        // "Be" becomes 96 (the mapped escape), 102 (the mapped b) and 98 (the mapped e). A last
        // byte can go without the escape because UnmapText takes an escape value with nothing
        // after it literally.
        if (IsCapital(byte) && !last) {
            out.push_back(kMap[kEscape]);
            out.push_back(kMap[static_cast<uint8_t>(byte + kCaseDistance)]);
        } else {
            out.push_back(kMap[byte]);
        }
        if (byte == kLineBreak && !last && StartsSmall(in[i + 1]))
            out.push_back(kMap[kMarker]);
    }
}

void UnmapText(uint8_t const* in, uint32_t length, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(length);
    bool afterLineBreak = false;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t const byte = kUnmap[in[i]];
        if (byte == kEscape && i + 1 < length) {
            // Taking the second byte of the pair here keeps it from being read as an escape or a
            // marker itself.
            out.push_back(static_cast<uint8_t>(kUnmap[in[++i]] - kCaseDistance));
            afterLineBreak = false;
        } else if (byte == kMarker && afterLineBreak) {
            // Only the first space after the break is the marker; clearing the flag keeps a second
            // one as text.
            afterLineBreak = false;
        } else {
            out.push_back(byte);
            afterLineBreak = byte == kLineBreak;
        }
    }
}

void ReplaceWords(uint8_t const* in, uint32_t length, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(length);
    uint32_t i = 0;
    // With four bytes left, a three-byte comparison stays inside the input, and since a step takes
    // at most three, the subtraction cannot wrap. A word that starts four bytes before the end is
    // still replaced: mapped "the " becomes 129 and the mapped space.
    while (length - i >= 4) {
        Word const* found = nullptr;
        for (Word const& word : kWords) {
            if (std::equal(word.mapped.begin(), word.mapped.begin() + word.length, in + i)) {
                found = &word;
                break;
            }
        }
        if (found) {
            out.push_back(found->code);
            i += found->length;
        } else {
            out.push_back(in[i++]);
        }
    }
    out.insert(out.end(), in + i, in + length);
}

Error RestoreWords(uint8_t const* in, uint32_t length, std::vector<uint8_t>& out, uint32_t limit)
{
    out.clear();
    out.reserve(std::min<uint64_t>(limit, uint64_t { length } * 3 / 2 + 16));
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t const byte = in[i];
        bool const isCode = byte >= kFirstCode && byte <= kLastCode;
        Word const* word = isCode ? &kWordsByCode[byte - kFirstCode] : nullptr;
        // Checked before the append, so out never grows past the limit: with 8 bytes held and a
        // limit of 10, code 129 needs 3 more and fails. The part restored so far stays in out.
        if (out.size() + (word ? word->length : 1) > limit)
            return kTooLarge;
        if (word)
            out.insert(out.end(), word->mapped.begin(), word->mapped.begin() + word->length);
        else
            out.push_back(byte);
    }
    return kOk;
}

} // namespace zzip
