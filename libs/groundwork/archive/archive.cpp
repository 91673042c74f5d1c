/*
 * Reads, writes and unpacks archives in which entries simply follow one another, each a small
 * header, a name and the stored bytes, with no directory at the end. For reading,
 * CreateSearchTable opens the archive if need be and walks it once to note where each entry's data
 * lies; GetFile depends on that table, while FileExists can also walk the file itself. For
 * writing, OpenNew starts an archive and AddFile appends one entry per call. ExtractArchive opens
 * a file of its own but shares the m_input and m_output buffers with the others: stored bytes are
 * read into m_input and Unpack turns them into m_output.
 */
#include "groundwork/archive/archive.h"

#include "groundwork/archive/extractpath.h"
#include "groundwork/compress/zzip.h"
#include "groundwork/core/memory.h"
#include "groundwork/file/file.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/file/folder.h"
#include "groundwork/file/pathtext.h"
#include "groundwork/file/scramble.h"
#include "groundwork/log/log.h"
#include "groundwork/text/xstring.h"
#include "platform/file/containedfile.h"
#include "platform/file/filesystem.h"
#include "platform/file/path.h"
#include "platform/file/relocation.h"
#include "platform/system/soundmemory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

ox::log::Log const log("file.archive");

// The file layer seeks with signed 32-bit offsets.
constexpr uint32_t kMaxArchiveSize = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
// The header has two bytes for the name length, so AddFile must refuse a name longer than 65535
// bytes.
constexpr uint32_t kMaxNameLength = std::numeric_limits<uint16_t>::max();
// The block compressor keeps this much room behind the data it works on, and
// takes blocks of at most 20 MiB.
constexpr uint32_t kBlockSpare = 32;
constexpr uint32_t kMaxBlockSize = 0x1400000;

// An LZSS stream codes at most 17 bytes in 17 bits, so it never expands to
// more than eight bytes per stored byte; a larger size field is a lie that
// would only make us allocate for it.
bool PlausibleLzssSize(uint32_t storedSize, uint32_t size) { return uint64_t { size } <= uint64_t { storedSize } * 8; }

// A block handed to the caller of GetFile, released by the function that
// matches its allocation until it is handed out.
class FileBlock {
public:
    // With plain memory a failed allocation leaves m_data null instead of throwing, which is why
    // GetFile tests Get() before it copies. A size of 0 still allocates one byte there.
    FileBlock(uint32_t size, bool milesMemory)
        : m_milesMemory(milesMemory)
    {
        if (milesMemory)
            m_data = static_cast<uint8_t*>(platform::AIL_mem_alloc_lock(size));
        else
            m_data = new (std::nothrow) uint8_t[size == 0 ? 1 : size];
    }
    ~FileBlock()
    {
        // This also runs after Release, with m_data null, so both release functions are called
        // with a null pointer whenever a block has been handed out.
        if (m_milesMemory)
            platform::AIL_mem_free_lock(m_data);
        else
            delete[] m_data;
    }
    // A copy would hold the same pointer and release the block a second time.
    FileBlock(FileBlock const&) = delete;
    FileBlock& operator=(FileBlock const&) = delete;

    [[nodiscard]] uint8_t* Get() const { return m_data; }
    // Ends the ownership: from here on the caller must free the block with the function that
    // matches milesMemory.
    uint8_t* Release() { return std::exchange(m_data, nullptr); }

private:
    uint8_t* m_data { nullptr };
    bool m_milesMemory;
};

bool ReadHeader(CFile const& file, SChunkHdr& header)
{
    uint8_t bytes[SChunkHdr::kSize];
    if (!file.Read(bytes, sizeof bytes))
        return false;
    header = SChunkHdr::Decode(bytes);
    return true;
}

// Reads the entry name; a zero byte inside it ends the name, as it would for
// any text of the system.
bool ReadName(CFile const& file, uint16_t length, std::string& name)
{
    name.assign(length, '\0');
    if (length != 0 && !file.Read(name.data(), length))
        return false;
    // Only the text is shortened, not what was read: a field of 5 bytes holding "ab", a zero and
    // "cd" gives "ab", yet all 5 bytes are consumed. Callers therefore advance by the header's
    // nameLength and never by name.size().
    name.resize(std::strlen(name.c_str()));
    return true;
}

std::string ExtensionOf(char const* path)
{
    // The extension arrives as a block that has to go back through String_Free, so it is copied
    // into a std::string first. A null result becomes empty text.
    char* extension = String_FileNameExtension(path);
    std::string text = extension ? extension : "";
    String_Free(extension);
    return text;
}

bool EndsWith(char const* text, char const* suffix)
{
    size_t const length = std::strlen(text);
    size_t const suffixLength = std::strlen(suffix);
    // The length test comes first because a suffix longer than the text would put the start of the
    // comparison before the text. Bytes are compared exactly, so ".KPK" does not end with ".kpk".
    return length >= suffixLength && std::memcmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

} // namespace

// Lays the fields out byte by byte, low byte first, so the format does not depend on the host's
// byte order or struct padding: stored size in bytes 0 to 3, size in 4 to 7, type in 8, name
// length in 9 and 10. A stored size of 0x00012345 becomes 45 23 01 00.
void SChunkHdr::Encode(uint8_t (&bytes)[kSize]) const
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(storedSize >> (8 * i));
        bytes[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    bytes[8] = type;
    bytes[9] = static_cast<uint8_t>(nameLength);
    bytes[10] = static_cast<uint8_t>(nameLength >> 8);
}

SChunkHdr SChunkHdr::Decode(uint8_t const (&bytes)[kSize])
{
    SChunkHdr header;
    for (int i = 0; i < 4; ++i) {
        // The OR needs both fields of the fresh header to start at zero. Each byte is widened to
        // uint32_t before the shift, since a byte of 0x80 or more shifted by 24 does not fit a
        // signed int.
        header.storedSize |= uint32_t { bytes[i] } << (8 * i);
        header.size |= uint32_t { bytes[4 + i] } << (8 * i);
    }
    header.type = bytes[8];
    header.nameLength = static_cast<uint16_t>(bytes[9] | (bytes[10] << 8));
    return header;
}

CArchive::CArchive()
    : m_lzss(std::make_unique<LZSS>())
    , m_zzip(std::make_unique<CZZip>())
{
}

CArchive::~CArchive() { Close(); }

int32_t CArchive::OpenWith(char const* name, int32_t flags, char const* method)
{
    if (m_file)
        return log.Error("CArchive::%s: An archive is open already: %s", method, name ? name : "(null)");
    m_file = std::make_unique<CFile>();
    if (!name || !m_file->Open(name, flags))
        return log.Error("CArchive::%s: Unable to open archive: %s", method, name ? name : "(null)");
    // Chooses the method AddFile tries first when asked to compress: LZSS (1) for a "zpk" archive,
    // the block compressor (2) for any other extension. Reading does not look at it; there each
    // entry's own type decides.
    m_compressionType = xStricmp(ExtensionOf(name).c_str(), "zpk") == 0 ? 1 : 2;
    return 1;
}

int32_t CArchive::Open(char const* name)
{
    // Read only: reading needs no write access, and a read-write open would
    // first copy an installed archive into the relocation folder.
    if (!OpenWith(name, XFILE_READ, "Open"))
        return 0;
    if (!m_file->GetSize(&m_size))
        return log.Error("CArchive::Open: Unable to take the size: %s", name);
    return 1;
}

int32_t CArchive::OpenNew(char const* name)
{
    // AddFile adds the bytes of every entry it writes to m_size and checks the sum against the
    // size limit, so a new archive has to count from zero.
    m_size = 0;
    return OpenWith(name, XFILE_WRITE, "OpenNew");
}

void CArchive::Close()
{
    if (m_file)
        m_file->Close();
    m_file.reset();
    m_size = 0;
    // The offsets in the table belong to the file just closed. With the table empty, GetFile
    // returns 0 until CreateSearchTable has run again.
    m_table.Clear();
}

void CArchive::FreeBuffers()
{
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity
    // of the largest entry handled so far.
    std::vector<uint8_t>().swap(m_input);
    std::vector<uint8_t>().swap(m_output);
}

int32_t CArchive::SetCallback(ProgressCallback callback, int32_t intervalMs)
{
    m_callback = callback;
    // A negative interval is raised to 0 first, because the cast would turn -1 into 4294967295 ms.
    // The callback is kept here as well as in the LZSS coder, since Decompress and ExtractArchive
    // make the closing call for an entry themselves.
    m_lzss->SetCallback(callback, static_cast<uint32_t>(std::max(intervalMs, 0)));
    return 1;
}

// Walks the archive from header to header, skipping over the data, and succeeds only if the last
// entry ends exactly at the end of the file. An empty file therefore fails, as do stray bytes
// after the last entry. The name is used only when no archive is open yet.
int32_t CArchive::CreateSearchTable(char const* name)
{
    if (!m_file && !Open(name))
        return 0;
    char const* archiveName = m_file->GetFileName();
    if (!m_file->Seek(0, XSEEK_START))
        return log.Error("CArchive::CreateSearchTable Could not set pos for file \n");
    uint32_t size = 0;
    if (!m_file->GetSize(&size))
        return log.Error("CArchive::CreateSearchTable Could not GetSize\n");
    if (size > kMaxArchiveSize)
        return log.Error("CArchive::CreateSearchTable: Archive too large: %s", archiveName);

    // Filled on the side and swapped in at the end, so a damaged archive leaves the previous
    // m_table as it was.
    ArchiveSearchTable table;
    std::string entryName;
    uint32_t position = 0;
    for (;;) {
        SChunkHdr header;
        // Throughout the walk position never exceeds size, so the subtraction cannot wrap. Adding
        // instead could: a stored size of 0xFFFFFFF0 at position 100 would wrap to 84 and pass for
        // a small entry.
        if (size - position < SChunkHdr::kSize || !ReadHeader(*m_file, header))
            return log.Error("CArchive::CreateSearchTable: No entry header at %u: %s", position, archiveName);
        position += SChunkHdr::kSize;
        if (size - position < header.nameLength || !ReadName(*m_file, header.nameLength, entryName))
            return log.Error("CArchive::CreateSearchTable: Entry name cut off at %u: %s", position, archiveName);
        position += header.nameLength;
        if (size - position < header.storedSize)
            return log.Error(
                "CArchive::CreateSearchTable: Entry data cut off: %s in %s", entryName.c_str(), archiveName);
        // By now position has moved past the header and the name, so the offset recorded is that
        // of the first data byte, where GetFile seeks.
        table.Insert(
            entryName, ArchiveEntry { header.storedSize, header.size, header.type, header.nameLength, position });
        position += header.storedSize;
        if (position == size)
            break;
        // After an entry without data the file already stands at the next header. The cast cannot
        // overflow because size was held to kMaxArchiveSize above.
        if (header.storedSize != 0 && !m_file->Seek(static_cast<int32_t>(position), XSEEK_START))
            return log.Error("CArchive::CreateSearchTable Could not set pos for file \n");
    }
    m_table.Swap(table);
    m_size = size;
    log.Debug("CArchive::CreateSearchTable: Search table created for (%s)", archiveName);
    return 1;
}

bool CArchive::ExpandBlock(ArchiveEntry const& entry)
{
    // The size field sets the expander's buffer, so a lie must not make us
    // allocate more than one block can ever hold.
    if (entry.size > kMaxBlockSize || entry.storedSize == 0)
        return false;
    // Allocated with new[] and passed by address, since the expander may put another buffer in its
    // place; m_input could not be handed over like that.
    uint8_t* buffer = new (std::nothrow) uint8_t[size_t { entry.storedSize } + kBlockSpare];
    if (!buffer)
        return false;
    std::memcpy(buffer, m_input.data(), entry.storedSize);
    uint32_t length = entry.storedSize;
    int const expanded = m_zzip->ExpandBuffer(&buffer, length, entry.size);
    // The expander replaces the buffer with one of its own (also from new[]).
    std::unique_ptr<uint8_t[]> const owned(buffer);
    // The length goes in as the stored size and comes back as the expanded one. A block that does
    // not give exactly the size in its header counts as damaged.
    if (!expanded || length != entry.size)
        return false;
    m_output.assign(buffer, buffer + length);
    return true;
}

// Compresses the first length bytes of data in place. The caller must have left the spare room
// behind them, as AddFile does for type 2. A false result tells AddFile to try LZSS instead, and
// length changes only on success.
bool CArchive::CompressBlock(std::vector<uint8_t>& data, uint32_t& length)
{
    if (length > kMaxBlockSize || data.size() < size_t { length } + m_zzip->ExtraBytesNeededForCompression())
        return false;
    // With the buffer kept, the block is written in place and the pointer stays.
    uint8_t* buffer = data.data();
    uint32_t compressed = length;
    // A different pointer would mean that the result is not in data, where the caller goes on to
    // read it.
    if (!m_zzip->CompressBuffer(&buffer, compressed, 1, 0) || buffer != data.data())
        return false;
    length = compressed;
    return true;
}

bool CArchive::Decompress(ArchiveEntry const& entry, char const* name)
{
    bool expanded = false;
    if (entry.type == 1) {
        // Checked before the output is allocated: 100 stored bytes may claim up to 800, and a
        // claim of 801 is refused.
        if (PlausibleLzssSize(entry.storedSize, entry.size)) {
            m_output.assign(entry.size, 0);
            uint32_t length = entry.size;
            // The length passes in the room available and is then compared with the header's size,
            // so a stream that stops early is an error and not a short file.
            expanded = m_lzss->ExpandBuffer(m_input.data(), entry.storedSize, m_output.data(), length, true)
                && length == entry.size;
        }
    } else if (entry.type == 2) {
        expanded = ExpandBlock(entry);
    }
    if (!expanded) {
        FreeBuffers();
        return log.Error("CArchive::GetFile Could not decompress file: %s\n", name);
    }
    // Closes the progress of this entry with both counts equal, measured in archive bytes: header,
    // name and stored data. Entries of type 0 do not come through here.
    if (m_callback) {
        uint32_t const bytes = SChunkHdr::kSize + entry.nameLength + entry.storedSize;
        m_callback(bytes, bytes, true);
    }
    return true;
}

// Turns the stored bytes in m_input into the file's bytes in m_output, for GetFile and
// ExtractArchive alike. The caller must have filled m_input with exactly entry.storedSize bytes.
bool CArchive::Unpack(ArchiveEntry const& entry, char const* name)
{
    // Handled before the type is looked at, because ExpandBlock refuses an entry without stored
    // bytes. The output is cleared since it may still hold the previous entry.
    if (entry.size == 0 && entry.storedSize == 0) {
        m_output.clear();
        return true;
    }
    switch (entry.type) {
    case 0:
        // GetFile later copies entry.size bytes out of m_output, so for a stored entry the two
        // sizes have to agree to keep that copy inside the buffer.
        if (entry.size != entry.storedSize)
            return log.Error("CArchive::GetFile: Stored entry of the wrong size: %s", name);
        // Swapping saves a copy but leaves older bytes in m_input, so that buffer must be sized
        // and filled anew before the next entry.
        m_output.swap(m_input);
        return true;
    case 1:
    case 2:
        return Decompress(entry, name);
    default:
        return log.Error("CArchive::GetFile: Unknown compression type %u: %s", unsigned { entry.type }, name);
    }
}

// Looks the name up, reads the stored bytes, unpacks them and copies the result into a block the
// caller then owns. It needs a filled search table. On every failure data and length keep the
// values they had.
int32_t CArchive::GetFile(char const* name, uint8_t*& data, int32_t& length, bool milesMemory)
{
    if (!m_file || m_table.Empty() || !name)
        return 0;
    ArchiveEntry const* found = m_table.Find(name);
    if (!found)
        return 0;
    ArchiveEntry const entry = *found;
    // The length is handed out as an int32_t, so a size above 2147483647 could not be reported.
    if (entry.size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return log.Error("CArchive::GetFile: Entry too large: %s", name);
    if (!m_file->Seek(static_cast<int32_t>(entry.offset), XSEEK_START))
        return log.Error("CArchive::GetFile Could not set pos for file \n");
    m_input.assign(entry.storedSize, 0);
    if (!m_file->Read(m_input.data(), entry.storedSize)) {
        FreeBuffers();
        return log.Error("CArchive::GetFile Could not read data at %i \n", static_cast<int>(entry.offset));
    }
    if (!Unpack(entry, name)) {
        FreeBuffers();
        return 0;
    }
    // Allocated only once unpacking has succeeded, when the size in the header is known to match
    // the real data.
    FileBlock block(entry.size, milesMemory);
    if (!block.Get()) {
        FreeBuffers();
        return log.Error("CArchive::GetFile: Out of memory for %u bytes: %s", entry.size, name);
    }
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (entry.size != 0)
        std::memcpy(block.Get(), m_output.data(), entry.size);
    FreeBuffers();
    // Released only after the last failure exit; before that the FileBlock frees the memory on
    // return.
    data = block.Release();
    length = static_cast<int32_t>(entry.size);
    log.Debug("Successfully loaded (%s) from archive (%s).", name, m_file->GetFileName());
    return 1;
}

// Answers from the search table when there is one and otherwise walks the headers from the start,
// which moves the file position. A damaged entry met on the way ends the walk with 0.
int32_t CArchive::FileExists(char const* name)
{
    if (!m_file || !name)
        return 0;
    if (!m_table.Empty())
        return m_table.Find(name) ? 1 : 0;

    if (!m_file->Seek(0, XSEEK_START))
        return log.Error("CArchive::FileExists Could not set pos for file \n");
    uint32_t size = 0;
    if (!m_file->GetSize(&size))
        return log.Error("CArchive::FileExists Could not GetSize\n");
    std::string entryName;
    uint32_t position = 0;
    // Fewer bytes left than a header takes is the normal end of the walk. The limit on size keeps
    // the seek offset below within int32_t.
    while (size - position >= SChunkHdr::kSize && size <= kMaxArchiveSize) {
        SChunkHdr header;
        if (!ReadHeader(*m_file, header))
            return 0;
        position += SChunkHdr::kSize;
        if (size - position < header.nameLength || !ReadName(*m_file, header.nameLength, entryName))
            return 0;
        // The name is compared before the data length is checked, so a matching entry counts as
        // present even if its data is cut off.
        if (xStricmp(entryName.c_str(), name) == 0)
            return 1;
        position += header.nameLength;
        if (size - position < header.storedSize)
            return 0;
        position += header.storedSize;
        if (!m_file->Seek(static_cast<int32_t>(position), XSEEK_START))
            return 0;
    }
    return 0;
}

// Builds the entry in memory and appends it in one go. A type 2 archive tries the block
// compressor, then LZSS, then plain storage; a type 1 archive starts at LZSS. The stored,
// storedSize, size and type variables always describe the outcome of the last step taken.
int32_t CArchive::AddFile(char const* path, char const* nameInArchive, int compress, uint32_t packedSize)
{
    if (!m_file || !path)
        return 0;
    CFile source;
    if (!source.Open(path, XFILE_READ))
        return log.Error("CArchive::AddFile: Unable to open file: %s", path);
    uint32_t fileSize = 0;
    if (!source.GetSize(&fileSize))
        return log.Error("CArchive::AddFile: Unable to take the size: %s", path);
    FreeBuffers();

    uint8_t type = compress ? m_compressionType : 0;
    // An empty file is stored as it is: there is nothing to expand.
    if (fileSize == 0)
        type = 0;
    // The spare room is needed only by the block compressor, which works inside this buffer. The
    // data proper stays fileSize bytes long, so the later steps use fileSize and not
    // m_input.size().
    m_input.assign(size_t { fileSize } + (type == 2 ? kBlockSpare : 0), 0);
    if (fileSize != 0 && !source.Read(m_input.data(), fileSize))
        return log.Error("CArchive::AddFile: Unable to read file: %s", path);
    source.Close();

    uint8_t const* stored = m_input.data();
    uint32_t storedSize = fileSize;
    uint32_t size = fileSize;
    // The LZSS coder returns a block of its own that must be freed with xFreeMem, hence the custom
    // deleter.
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> packed(nullptr, [](uint8_t* block) { xFreeMem(block); });

    if (type == 2) {
        uint32_t length = fileSize;
        if (CompressBlock(m_input, length)) {
            stored = m_input.data();
            storedSize = length;
        } else {
            // Reached for instance by a file of more than 20 MiB, which CompressBlock turns down
            // before touching the data.
            type = 1;
        }
    }
    if (type == 1) {
        std::string const extension = ExtensionOf(path);
        // LZSS is tried only on files above 2048 bytes that have an extension other than mp3 or
        // jpg, two formats that are compressed already. A text file of exactly 2048 bytes is
        // stored plain.
        bool const worthIt = !extension.empty() && xStricmp(extension.c_str(), "mp3") != 0
            && xStricmp(extension.c_str(), "jpg") != 0 && fileSize > 2048;
        uint32_t length = fileSize;
        if (worthIt)
            packed.reset(m_lzss->CompressBuffer(m_input.data(), length));
        if (packed) {
            stored = packed.get();
            storedSize = length;
        } else {
            type = 0;
        }
    }
    if (type == 0) {
        stored = m_input.data();
        storedSize = size = fileSize;
        // A file packed before is stored as it is and expanded by readers.
        if (EndsWith(path, ".kpk")) {
            // Here packedSize is the expanded size, which only the caller knows. A 300-byte
            // "a.kpk" added with packedSize 1000 gets type 2, stored size 300 and size 1000, so
            // GetFile expands it to 1000 bytes.
            type = 2;
            size = packedSize;
        } else if (EndsWith(path, ".zpk")) {
            type = 1;
            size = packedSize;
        }
    }

    char const* name = nameInArchive ? nameInArchive : path;
    size_t const nameLength = std::strlen(name);
    if (nameLength > kMaxNameLength) {
        FreeBuffers();
        return log.Error("CArchive::AddFile: Entry name too long: %s", path);
    }
    // Summed in 64 bits so that a huge entry cannot wrap around and slip under the limit, beyond
    // which CreateSearchTable would refuse the archive.
    uint64_t const entryBytes = uint64_t { SChunkHdr::kSize } + nameLength + storedSize;
    if (m_size + entryBytes > kMaxArchiveSize) {
        FreeBuffers();
        return log.Error("CArchive::AddFile: Archive would grow too large: %s", path);
    }

    SChunkHdr const header { storedSize, size, type, static_cast<uint16_t>(nameLength) };
    uint8_t bytes[SChunkHdr::kSize];
    header.Encode(bytes);
    // The order is that of the format: header, name, data. The && chain stops at the first write
    // that fails, and m_size grows only when everything has gone out.
    bool const written = m_file->Write(bytes, sizeof bytes)
        && (nameLength == 0 || m_file->Write(name, static_cast<uint32_t>(nameLength)))
        && (storedSize == 0 || m_file->Write(stored, storedSize)) && m_file->Flush();
    // The stored pointer may point into packed or m_input, so neither can be freed before the
    // write is done.
    packed.reset();
    FreeBuffers();
    if (!written)
        return log.Error("CArchive::AddFile: Unable to write entry: %s", name);
    m_size += static_cast<uint32_t>(entryBytes);
    return 1;
}

// Creates the folders of a path one level at a time, since each needs its parent. What follows the
// last slash is taken as the file name: "a/b/c.txt" from 0 makes "a" and then "a/b".
int CArchive::CreateDirectory(std::string path, unsigned int start)
{
    for (size_t slash = path.find('/', start); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string const prefix = path.substr(0, slash);
        // A path that begins with a slash gives an empty first prefix, which is skipped.
        if (prefix.empty() || platform::FileExists(prefix) || platform::FolderExists(prefix))
            continue;
        if (!platform::CreateFolder(prefix))
            return log.Error("CArchive::CreateDirectory: Unable to create folder: %s", prefix.c_str());
    }
    return 1;
}

// Unpacks a whole archive in file order, without touching m_file or the search table. It stops at
// the first entry that fails; the files written before it stay on disk.
int32_t CArchive::ExtractArchive(
    char const* archive, char const* folder, int deleteArchive, int unscrambleAll, int /*makeFolders*/)
{
    CFile file;
    if (!archive || !file.Open(archive, XFILE_READ))
        return log.Error("CArchive::ExtractArchive Could not Open%s\n", archive ? archive : "(null)");
    uint32_t size = 0;
    if (!file.GetSize(&size))
        return log.Error("CArchive::ExtractArchive Could not GetSize\n");
    if (size > kMaxArchiveSize)
        return log.Error("CArchive::ExtractArchive: Archive too large: %s", archive);

    // Relative folders are relocated as the file layer would relocate the
    // entries' paths.
    std::string base = folder && *folder ? platform::NormalisePath(folder) : std::string(".");
    std::string relocated;
    if (platform::IsRelocationEnabled() && !platform::IsAbsolutePath(base)) {
        if (!platform::RelocatePath(base, relocated))
            return log.Error("CArchive::ExtractArchive: Folder leaves the relocation folder: %s", base.c_str());
        if (!relocated.empty())
            base = relocated;
    }
    if (!platform::FolderExists(base) && !xCreateDirsForFile(base + "/"))
        return log.Error("CArchive::ExtractArchive: Unable to create folder: %s", base.c_str());

    // Every break leads to the shared cleanup below, and the result stays 0 unless the walk ends
    // exactly at the end of the archive.
    int32_t result = 0;
    std::string entryName;
    std::string target;
    uint32_t position = 0;
    for (;;) {
        SChunkHdr header;
        if (size - position < SChunkHdr::kSize || !ReadHeader(file, header)) {
            log.Error("CArchive::ExtractArchive: No entry header at %u: %s", position, archive);
            break;
        }
        position += SChunkHdr::kSize;
        if (size - position < header.nameLength || !ReadName(file, header.nameLength, entryName)) {
            log.Error("CArchive::ExtractArchive: Entry name cut off at %u: %s", position, archive);
            break;
        }
        position += header.nameLength;
        // The name is judged before any data is read. Afterwards target serves only for messages
        // and the ".ttf" test; the write itself goes by base and entryName.
        if (!MakeExtractPath(folder, entryName, target)) {
            log.Error("CArchive::ExtractArchive: Entry name leaves the folder: %s", entryName.c_str());
            break;
        }

        // Checked before the resize, so a false size field cannot ask for more memory than the
        // archive has bytes left.
        if (size - position < header.storedSize) {
            log.Error("CArchive::ExtractArchive Could not read file\n");
            break;
        }
        // Read over whole: only growth needs filling, not every byte again.
        m_input.resize(header.storedSize);
        if (header.storedSize != 0 && !file.Read(m_input.data(), header.storedSize)) {
            log.Error("CArchive::ExtractArchive Could not read file\n");
            break;
        }
        position += header.storedSize;
        // The data is already in m_input and Unpack does not use the offset, so 0 will do.
        ArchiveEntry const entry { header.storedSize, header.size, header.type, header.nameLength, 0 };
        if (!Unpack(entry, entryName.c_str()))
            break;
        // Decompress makes this call itself for packed entries; without the type test they would
        // be reported twice.
        if (entry.type == 0 && m_callback) {
            uint32_t const bytes = SChunkHdr::kSize + entry.nameLength + entry.storedSize;
            m_callback(bytes, bytes, true);
        }

        uint32_t length = static_cast<uint32_t>(m_output.size());
        // Fonts are unscrambled even without unscrambleAll, but in both cases only if xIsCrypt
        // recognises the content. The whole length is decrypted first, and then the marker's
        // length is taken off the end so that it is not written to the file.
        if ((unscrambleAll || target.find(".ttf") != std::string::npos) && xIsCrypt(m_output.data(), length)) {
            xDecrypt(m_output.data(), length);
            length -= XCRYPT_MARKER_LENGTH;
        }
        // The folders of the name are made in any case (makeFolders only chose
        // how), and the file is made afresh without following any link.
        platform::ContainedWrite const written
            = platform::WriteNewFileBelow(base, entryName, m_output.data(), length);
        if (written == platform::ContainedWrite::BadName || written == platform::ContainedWrite::FolderFailed) {
            log.Error("CArchive::ExtractArchive: Unable to create the folders of %s", target.c_str());
            break;
        }
        if (written == platform::ContainedWrite::OpenFailed) {
            log.Error("CArchive::ExtractArchive: Unable to open file for writing: %s", target.c_str());
            break;
        }
        if (written != platform::ContainedWrite::Written) {
            log.Error("CArchive::ExtractArchive: Unable to write file: %s", target.c_str());
            break;
        }
        log.Debug("CArchive::ExtractArchive: File successfully extracted: %s\n", target.c_str());
        if (position == size) {
            result = 1;
            break;
        }
    }
    FreeBuffers();
    file.Close();
    // The archive is deleted only after every entry has been written, and only once its own handle
    // is closed.
    if (deleteArchive && result == 1)
        xFileDelete(archive);
    return result;
}
