/*
 * Turns the command line between its plain text, its packed form and a list of arguments. Pack
 * compresses the text together with its closing zero byte and writes the block as printable text
 * behind a "Z" and the length; Unpack undoes these steps in reverse and fills its output only
 * after the last check has passed. Join and Split do the same pairing for argument lists. No state
 * is kept between calls, so they may come in any order.
 */
#include "installer/startup/commandline.h"

#include "groundwork/compress/zzip.h"
#include "groundwork/core/memory.h"
#include "groundwork/text/uucode.h"

#include <cctype>
#include <cstring>
#include <memory>

namespace installer {

bool CommandLine::Unpack(std::string const& packed, std::string& plain)
{
    plain.clear();
    if (packed.size() < 5 || packed[0] != 'Z')
        return false;
    // Digits are taken from the left: "Z0012" runs through 0, 0, 1 and 12. Four digits end at
    // 9999, so the sum cannot overflow.
    uint32_t length = 0;
    for (size_t i = 1; i < 5; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(packed[i])))
            return false;
        length = length * 10 + static_cast<uint32_t>(packed[i] - '0');
    }
    std::string const text = packed.substr(5);
    // UUDecode may write up to 63 bytes per line it reads.
    size_t const room = (text.size() / 2 + 2) * 64;
    std::vector<char> decoded(room);
    uint32_t const size = UUDecode(text.c_str(), decoded.data(), static_cast<uint32_t>(text.size()));
    if (size == 0 || size > kMaxPackedBlock)
        return false;
    // The expander takes a new[] buffer and may replace it.
    auto* buffer = new uint8_t[size];
    std::memcpy(buffer, decoded.data(), size);
    uint32_t expanded = size;
    CZZip zip;
    int const ok = zip.ExpandBuffer(&buffer, expanded, length);
    // Ownership is taken only after the call, because the expander may have put another buffer in
    // place; from here each return frees it.
    std::unique_ptr<uint8_t[]> owner(buffer);
    if (!ok || expanded != length)
        return false;
    // The stated length includes the zero byte: "abc" is packed with 0004. Searching just the
    // expanded bytes keeps the assignment below inside the buffer.
    auto const* end = static_cast<uint8_t const*>(std::memchr(buffer, 0, expanded));
    if (!end)
        return false;
    plain.assign(reinterpret_cast<char const*>(buffer), static_cast<size_t>(end - buffer));
    return true;
}

std::vector<std::string> CommandLine::Split(std::string const& text)
{
    std::vector<std::string> arguments;
    size_t position = 0;
    size_t const length = text.size();
    while (position < length) {
        std::string argument;
        char const first = text[position];
        if (first == '"') {
            ++position;
            while (position < length && text[position] != '"')
                argument += text[position++];
            if (position < length)
                ++position; // the closing quote
        } else if (first == ' ') {
            ++position;
            continue;
        } else {
            // A quote stops the argument without being consumed, so the next round starts a quoted
            // one: a"b c"d gives a, b c and d.
            while (position < length && text[position] != ' ' && text[position] != '"')
                argument += text[position++];
            if (position < length && text[position] == ' ')
                ++position;
        }
        if (!argument.empty())
            arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string CommandLine::Join(int argc, char const* const* argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        // A null entry counts as empty text; the blank it may add is skipped by Split.
        std::string const argument = argv[i] ? argv[i] : "";
        if (!text.empty())
            text += ' ';
        text += argument.find(' ') == std::string::npos ? argument : "\"" + argument + "\"";
    }
    return text;
}

std::string CommandLine::Pack(std::string const& plain)
{
    uint32_t length = static_cast<uint32_t>(plain.size() + 1);
    if (length > 9999)
        return std::string();
    CZZip zip;
    auto* buffer = static_cast<uint8_t*>(xAllocMem(length + zip.ExtraBytesNeededForCompression()));
    if (!buffer)
        return std::string();
    std::memcpy(buffer, plain.c_str(), length);
    // Kept because the header needs the size before compression, while length then serves as the
    // size of the block to encode.
    uint32_t const plainLength = length;
    std::string packed;
    if (zip.CompressBuffer(&buffer, length, 1, 0) == 1) {
        std::vector<char> text(length * 2 + 64);
        uint32_t const written = UUEncode(reinterpret_cast<char const*>(buffer), text.data(), length);
        char digits[8];
        std::snprintf(digits, sizeof(digits), "%04u", plainLength);
        packed = std::string("Z") + digits + std::string(text.data(), written);
    }
    xFreeMem(buffer);
    return packed;
}

} // namespace installer
