/*
 * Wraps a stdio stream with path relocation, byte-order conversion and an optional window of the
 * file. Open picks the path and settles `m_swap`, after which the typed reads and writes go
 * through ReadSwapped and WriteSwapped to Read and Write. The window shifts what Seek, GetPos and
 * GetSize count from, but it does not limit how far Read or Write may go. Reads, writes and seeks
 * on a closed file return 0 without a log line.
 */
#include "groundwork/file/file.h"

#include "groundwork/core/errortext.h"
#include "groundwork/file/byteorder.h"
#include "groundwork/file/folder.h"
#include "groundwork/log/log.h"
#include "platform/file/filesystem.h"
#include "platform/file/path.h"
#include "platform/file/relocation.h"
#include "platform/system/cformat.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

ox::log::Log const log("system.file");

constexpr int kMaxPrintLength = 10000;

// The first matching bit wins, so XFILE_READ with XFILE_WRITE opens for reading. Null, when no
// access bit is set, makes Open fail.
char const* ModeFor(int32_t flags)
{
    if (flags & XFILE_READ)
        return "rb";
    if (flags & XFILE_WRITE)
        return "wb";
    if (flags & XFILE_READWRITE)
        return "rb+";
    if (flags & XFILE_APPEND)
        return "a+";
    return nullptr;
}

FILE* OpenStream(std::string const& path, char const* mode)
{
    return std::fopen(platform::ResolvePath(path).c_str(), mode);
}

} // namespace

CFile::CFile()
    : m_relocate(platform::IsRelocationEnabled())
    , m_machineLittleEndian(GetByteSwapping() == BYTESWAPPING_LITTLEENDIAN)
{
}

CFile::~CFile() { Close(); }

bool CFile::Open(char const* name, int32_t flags)
{
    // Runs before the arguments are checked, so even a refused Open leaves the previous file
    // closed.
    Close();
    char const* mode = ModeFor(flags);
    if (!mode || !name || !*name)
        return false;
    // On a little-endian machine XFILE_BIGENDIAN turns swapping on and XFILE_LITTLEENDIAN leaves
    // it off. Without either flag, values keep the machine's order.
    if (flags & XFILE_LITTLEENDIAN)
        m_swap = !m_machineLittleEndian;
    else if (flags & XFILE_BIGENDIAN)
        m_swap = m_machineLittleEndian;
    else
        m_swap = false;

    std::string chosen = name;
    std::string relocated;
    // Absolute paths and those with a drive letter skip relocation, which leaves `relocated` empty
    // and the name as given.
    if (m_relocate && !platform::IsAbsolutePath(name) && !platform::HasDriveLetter(name)
        && !platform::RelocatePath(platform::NormalisePath(name), relocated))
        return log.Error("CFile::Open: Path leaves the relocation folder: %s", name);
    if (!relocated.empty()) {
        bool const relocatedExists = platform::FileExists(relocated);
        if (flags & XFILE_READ) {
            // Reading creates nothing.
            if (relocatedExists)
                chosen = relocated;
        } else if (flags & XFILE_WRITE) {
            xCreateDirsForFile(relocated);
            chosen = relocated;
        } else {
            xCreateDirsForFile(relocated);
            // The copy comes before the open because "rb+" needs an existing file and "a+" would
            // otherwise start an empty one.
            if (!relocatedExists && platform::FileExists(name))
                platform::CopyFile(name, relocated);
            chosen = relocated;
        }
    }
    m_stream = OpenStream(chosen, mode);

    if (!m_stream && (flags & XFILE_CREATEFOLDERS) && !(flags & XFILE_READ)) {
        if (!xCreateDirsForFile(name))
            return false;
        chosen = name;
        m_stream = OpenStream(chosen, mode);
    }
    if (!m_stream)
        return false;
    m_boundsStart = 0;
    m_boundsLength = 0;
    m_name = platform::ResolvePath(chosen);
    return true;
}

// Needs to follow Open, which clears the window. A length of 0 sets no upper end: XSEEK_END then
// goes to the real end of the file.
int32_t CFile::SetFileBounds(uint32_t start, uint32_t length)
{
    m_boundsStart = start;
    m_boundsLength = length;
    return 1;
}

int32_t CFile::Read(void* buffer, uint32_t count) const
{
    if (!m_stream)
        return 0;
    if (count == 0)
        return 1;
    // A short read counts as failure, though the bytes that did arrive are already in `buffer`.
    size_t const got = std::fread(buffer, 1, count, m_stream);
    if (got == count)
        return 1;
    if (std::feof(m_stream))
        return log.Error("CFile::Read: End of file reached. File=%s", m_name.c_str());
    return log.Error(
        "CFile::Read: Read error in file %s. fread failed: %s", m_name.c_str(), GetOSErrnoString().c_str());
}

int32_t CFile::Write(void const* buffer, uint32_t count) const
{
    if (!m_stream)
        return 0;
    if (count == 0 || std::fwrite(buffer, 1, count, m_stream) == count)
        return 1;
    return log.Error(
        "CFile::Write: Write error in file %s. fwrite failed: %s", m_name.c_str(), GetOSErrnoString().c_str());
}

int32_t CFile::IsEndOfFile() const { return m_stream && std::feof(m_stream) ? 1 : 0; }

int32_t CFile::ReadByte(signed char* value) const
{
    if (!m_stream)
        return 0;
    // fgetc returns 0 to 255 for data, so a 0xFF byte is not taken for EOF. The plain end of the
    // file is not logged here, unlike in Read, and `value` keeps what it held.
    int const c = std::fgetc(m_stream);
    if (c == EOF) {
        if (std::ferror(m_stream))
            return log.Error(
                "CFile::ReadByte: Read error in file %s. fgetc failed: %s", m_name.c_str(), GetOSErrnoString().c_str());
        return 0;
    }
    *value = static_cast<signed char>(c);
    return 1;
}

int32_t CFile::WriteByte(signed char value) const
{
    if (!m_stream)
        return 0;
    if (std::fputc(static_cast<unsigned char>(value), m_stream) == EOF)
        return log.Error("Write error in file %s. fputc failed: %s", m_name.c_str(), GetOSErrnoString().c_str());
    return 1;
}

int32_t CFile::ReadSwapped(void* value, uint32_t size) const
{
    if (!m_stream)
        return 0;
    int32_t const result = Read(value, size);
    if (m_swap)
        ReverseBytes(value, size);
    return result;
}

int32_t CFile::WriteSwapped(void const* value, uint32_t size) const
{
    if (!m_stream)
        return 0;
    // Swaps a copy because the caller's value is const; the 8 bytes fit the largest type passed
    // in, a double.
    unsigned char copy[8];
    std::memcpy(copy, value, size);
    if (m_swap)
        ReverseBytes(copy, size);
    return Write(copy, size);
}

int32_t CFile::ReadWord(int16_t* value) const { return ReadSwapped(value, sizeof *value); }

int32_t CFile::WriteWord(int16_t value) const { return WriteSwapped(&value, sizeof value); }

int32_t CFile::ReadLong(int32_t* value) const { return ReadSwapped(value, sizeof *value); }

int32_t CFile::WriteLong(int32_t value) const { return WriteSwapped(&value, sizeof value); }

int32_t CFile::ReadFloat(float* value) const { return ReadSwapped(value, sizeof *value); }

int32_t CFile::WriteFloat(float value) const { return WriteSwapped(&value, sizeof value); }

int32_t CFile::ReadDouble(double* value) const { return ReadSwapped(value, sizeof *value); }

int32_t CFile::WriteDouble(double value) const { return WriteSwapped(&value, sizeof value); }

int32_t CFile::Seek(int32_t offset, int16_t origin) const
{
    if (!m_stream)
        return 0;
    bool const absolute = (origin & XSEEK_ABSOLUTE) != 0;
    // With start 100 and length 50, offset 5 from XSEEK_START goes to byte 105 and offset -10 from
    // XSEEK_END to byte 140. The 64-bit type keeps the sum of offset and bounds from overflowing.
    int64_t target = offset;
    int whence = SEEK_SET;
    if (origin & XSEEK_START) {
        if (!absolute)
            target += m_boundsStart;
    } else if (origin & XSEEK_CURRENT) {
        whence = SEEK_CUR;
    } else if (origin & XSEEK_END) {
        if (!absolute && m_boundsLength != 0)
            target += int64_t { m_boundsStart } + m_boundsLength;
        else
            whence = SEEK_END;
    }
    if (std::fseek(m_stream, static_cast<long>(target), whence) != 0)
        return log.Error("Seek error in file %s. fseek failed: %s", m_name.c_str(), GetOSErrnoString().c_str());
    return 1;
}

int32_t CFile::GetPos(uint32_t* position, int32_t flags) const
{
    if (!m_stream)
        return 0;
    long const at = std::ftell(m_stream);
    if (at < 0 || at > long { UINT32_MAX }) {
        // ftell did not fail here, so errno is set by hand to give the log line a fitting reason.
        if (at >= 0)
            errno = EOVERFLOW;
        return log.Error(
            "Unable to get the position in file %s. ftell failed: %s", m_name.c_str(), GetOSErrnoString().c_str());
    }
    uint32_t value = static_cast<uint32_t>(at);
    if (!(flags & XSEEK_ABSOLUTE))
        value -= m_boundsStart;
    *position = value;
    return 1;
}

int32_t CFile::GetSize(uint32_t* size) const
{
    if (!m_stream)
        return 0;
    // Measures by seeking to the end and back. Both positions count from the window start, so
    // `end` is the window length when one is set, and the return seek adds the start again.
    uint32_t here = 0;
    uint32_t end = 0;
    if (!GetPos(&here, 0) || !Seek(0, XSEEK_END) || !GetPos(&end, 0))
        return 0;
    if (!Seek(static_cast<int32_t>(here), XSEEK_START))
        return 0;
    *size = end;
    return 1;
}

int32_t CFile::ReadString(char* buffer, int32_t size) const
{
    if (!m_stream || !buffer || size < 1)
        return 0;
    // fgets stops after a newline, which it keeps, or after size - 1 characters. An empty line
    // thus gives 1, which tells it from the 0 at the end of the file.
    if (!std::fgets(buffer, size, m_stream))
        return 0;
    return static_cast<int32_t>(std::strlen(buffer));
}

int32_t CFile::Print(char const* format, ...) const
{
    if (!m_stream)
        return 0;
    std::vector<char> text(1024);
    va_list args;
    va_start(args, format);
    // The first formatting uses up `args`, so a copy is kept for a second pass.
    va_list again;
    va_copy(again, args);
    int length = platform::FormatInCLocale(text.data(), text.size(), format, args);
    va_end(args);
    // The terminator needs a place too: 1024 characters do not fit the first 1024 bytes and lead
    // to a buffer of 1025. Above the limit no second pass is made, as that text is not written.
    if (length >= 0 && length <= kMaxPrintLength && static_cast<size_t>(length) >= text.size()) {
        text.resize(static_cast<size_t>(length) + 1);
        length = platform::FormatInCLocale(text.data(), text.size(), format, again);
    }
    va_end(again);
    if (length < 0)
        return 0;
    if (length > kMaxPrintLength) {
        static char const marker[] = "**** STRING TO LONG ****\n";
        return Write(marker, sizeof marker - 1);
    }
    return Write(text.data(), static_cast<uint32_t>(length));
}

int32_t CFile::Flush() const
{
    if (!m_stream)
        return 0;
    if (std::fflush(m_stream) != 0)
        return log.Error(
            "CFile::Flush: Write error in file %s. fflush failed: %s", m_name.c_str(), GetOSErrnoString().c_str());
    return 1;
}

int CFile::Descriptor() const { return m_stream ? fileno(m_stream) : -1; }

void CFile::Close()
{
    if (!m_stream)
        return;
    if (std::fclose(m_stream) != 0)
        log.Error("Unable to close file %s. fclose failed: %s", m_name.c_str(), GetOSErrnoString().c_str());
    // Cleared even when fclose fails, since the stream may not be used again after that call.
    m_stream = nullptr;
    m_name.clear();
}
