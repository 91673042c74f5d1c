/*
 * Looks up one section in a 64-bit ELF image held in memory, and loads whole files so that they
 * can be searched. FindElfSection checks the file header, locates the section headers and their
 * name table, then walks the headers until a name matches. Its numbers come through an
 * ImageReader, which knows the byte order and refuses places outside the image, so a header that
 * points too far ends in Malformed. The content handed back is a view, valid only while the caller
 * keeps the image's bytes.
 */
#include "tools/stagehand/elfsection.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace stagehand {

namespace {

    constexpr size_t kHeaderSize = 64;
    constexpr size_t kSectionHeaderSize = 64;
    constexpr uint32_t kNoBits = 8;
    // A name index of this value did not fit into its 16 bits; section 0 then holds the real one.
    constexpr uint16_t kExtendedIndex = 0xFFFF;

    // Reads integers of the image's byte order at checked places.
    class ImageReader {
    public:
        ImageReader(std::string_view image, bool bigEndian)
            : m_image(image)
            , m_big(bigEndian)
        {
        }

        bool Read(uint64_t offset, size_t width, uint64_t& value) const
        {
            // The offset is compared first so that the subtraction cannot wrap. With 100 bytes,
            // offset 96 and width 8, only 4 remain and the read fails.
            if (offset > m_image.size() || m_image.size() - offset < width)
                return false;
            value = 0;
            for (size_t i = 0; i < width; ++i) {
                // The most significant byte is taken first: the little-endian bytes 34 12 are read
                // at index 1, then 0, giving 0x1234.
                size_t const index = m_big ? i : width - 1 - i;
                value = (value << 8) | static_cast<unsigned char>(m_image[offset + index]);
            }
            return true;
        }

        bool Span(uint64_t offset, uint64_t size, std::string_view& span) const
        {
            if (offset > m_image.size() || m_image.size() - offset < size)
                return false;
            span = m_image.substr(offset, size);
            return true;
        }

    private:
        std::string_view m_image;
        bool m_big;
    };

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

} // namespace

ElfResult FindElfSection(std::string_view image, std::string_view name, std::string_view& content)
{
    content = {};
    if (image.size() < kHeaderSize
        || image.substr(0, 4)
            != "\x7f"
               "ELF"
        || image[4] != 2)
        return ElfResult::NotElf;
    if (image[5] != 1 && image[5] != 2)
        return ElfResult::NotElf;
    ImageReader const reader(image, image[5] == 2);
    uint64_t sectionOffset = 0;
    uint64_t entrySize = 0;
    uint64_t count = 0;
    uint64_t namesIndex = 0;
    if (!reader.Read(0x28, 8, sectionOffset) || !reader.Read(0x3A, 2, entrySize) || !reader.Read(0x3C, 2, count)
        || !reader.Read(0x3E, 2, namesIndex))
        return ElfResult::Malformed;
    if (sectionOffset == 0)
        return ElfResult::NoSection;
    if (entrySize < kSectionHeaderSize || sectionOffset > image.size())
        return ElfResult::Malformed;
    // Many sections: the real count and name index stand in section 0.
    if (count == 0 && !reader.Read(sectionOffset + 32, 8, count))
        return ElfResult::Malformed;
    if (namesIndex == kExtendedIndex && !reader.Read(sectionOffset + 40, 4, namesIndex))
        return ElfResult::Malformed;
    // A count that is still 0 fails here too, as no index lies below it, so `count - 1` further
    // down cannot wrap.
    if (count > image.size() / kSectionHeaderSize || namesIndex >= count)
        return ElfResult::Malformed;

    auto const header = [&](uint64_t index) { return sectionOffset + index * entrySize; };
    if (header(count - 1) > image.size())
        return ElfResult::Malformed;
    uint64_t namesOffset = 0;
    uint64_t namesSize = 0;
    std::string_view names;
    if (!reader.Read(header(namesIndex) + 24, 8, namesOffset) || !reader.Read(header(namesIndex) + 32, 8, namesSize)
        || !reader.Span(namesOffset, namesSize, names))
        return ElfResult::Malformed;

    for (uint64_t index = 0; index < count; ++index) {
        uint64_t nameOffset = 0;
        uint64_t type = 0;
        uint64_t offset = 0;
        uint64_t size = 0;
        if (!reader.Read(header(index), 4, nameOffset) || !reader.Read(header(index) + 4, 4, type)
            || !reader.Read(header(index) + 24, 8, offset) || !reader.Read(header(index) + 32, 8, size))
            return ElfResult::Malformed;
        // A header whose name lies outside the name table is passed over; the search goes on.
        if (nameOffset >= names.size())
            continue;
        std::string_view const sectionName = names.substr(nameOffset, names.substr(nameOffset).find('\0'));
        if (sectionName != name)
            continue;
        // A section of this type takes no bytes in the file, so it is found with empty content and
        // its offset is not checked.
        if (type == kNoBits)
            return ElfResult::Found;
        return reader.Span(offset, size, content) ? ElfResult::Found : ElfResult::Malformed;
    }
    return ElfResult::NoSection;
}

bool ReadWholeFile(std::string const& path, std::string& bytes, size_t maxSize)
{
    bytes.clear();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    auto const size = std::ftell(file.get());
    if (size < 0 || static_cast<size_t>(size) > maxSize) {
        // Keeps the errno of a failed ftell, and sets one for the size limit, which no call
        // reports.
        errno = size < 0 ? errno : EFBIG;
        return false;
    }
    if (std::fseek(file.get(), 0, SEEK_SET) != 0)
        return false;
    bytes.resize(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        // A file that shrank after ftell gives a short read, for which fread need not set errno.
        errno = EIO;
        return false;
    }
    return true;
}

} // namespace stagehand
