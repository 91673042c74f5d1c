/*
 * Reads a whole file into memory, unscrambles it if it is marked as scrambled, and drops a leading
 * UTF-8 byte order mark. ReadInto does the reading for both overloads; each passes a callback that
 * makes room in its own buffer, then trims that buffer to the length reported. The string overload
 * replaces its text, the other appends.
 */
#include "groundwork/resource/resourcefile.h"

#include "groundwork/file/file.h"
#include "groundwork/file/scramble.h"
#include "groundwork/resource/resourcetext.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Opens the file and hands its size to `room`, which returns where its bytes
// go (null when they cannot be had); reads them there and unscrambles them.
// The length of the text, marker cut off, or false.
template<typename Room> bool ReadInto(std::string const& name, size_t maxSize, Room room, size_t& length)
{
    CFile file;
    if (name.empty() || !file.Open(name.c_str(), XFILE_READ))
        return false;
    uint32_t size = 0;
    // Checked before room is called, so a file over the limit causes no allocation.
    if (!file.GetSize(&size) || size > maxSize)
        return false;
    char* const data = room(size);
    if (!data || (size > 0 && !file.Read(data, size)))
        return false;
    if (xIsCrypt(data, size)) {
        xDecrypt(data, size);
        size -= XCRYPT_MARKER_LENGTH;
    }
    length = size;
    return true;
}

bool StartsWithByteOrderMark(char const* text, size_t length)
{
    // Asks for at least one byte after the mark.
    return length >= 4 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0;
}

} // namespace

bool ReadResourceFile(std::string const& name, std::string& text, size_t maxSize)
{
    text.clear();
    auto const room = [&text](size_t size) -> char* {
        try {
            text.resize(size);
        } catch (std::bad_alloc const&) {
            return nullptr;
        }
        return text.data();
    };
    size_t length = 0;
    if (!ReadInto(name, maxSize, room, length))
        return false;
    text.resize(length);
    if (StartsWithByteOrderMark(text.data(), text.size()))
        text.erase(0, 3);
    return true;
}

bool ReadResourceFile(std::string const& name, ResourceText& text, size_t maxSize)
{
    size_t const start = text.Size();
    auto const room = [&text](size_t size) -> char* {
        try {
            return text.Extend(size);
        } catch (std::bad_alloc const&) {
            return nullptr;
        }
    };
    size_t length = 0;
    if (!ReadInto(name, maxSize, room, length)) {
        // Takes back what Extend added, so a failed read leaves the earlier text as it was.
        text.Truncate(start);
        return false;
    }
    text.Truncate(start + length);
    if (StartsWithByteOrderMark(text.Data() + start, length)) {
        char* const at = text.MutableData() + start;
        // The ranges overlap, hence memmove. With start 100 and length 10, seven bytes move from
        // 103 to 100 and the text ends at 107.
        std::memmove(at, at + 3, length - 3);
        text.Truncate(start + length - 3);
    }
    return true;
}
