#pragma once

#include "groundwork/archive/searchtable.h"
#include "groundwork/compress/lzss.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFile;
class CZZip;

// The header before each entry of an archive: 11 bytes, little-endian, no
// padding, followed by the name (no terminator) and the data.
struct SChunkHdr {
    static constexpr uint32_t kSize = 11;

    uint32_t storedSize { 0 };
    uint32_t size { 0 };
    // 0 stored, 1 LZSS stream, 2 block-compressed buffer.
    uint8_t type { 0 };
    uint16_t nameLength { 0 };

    void Encode(uint8_t (&bytes)[kSize]) const;
    static SChunkHdr Decode(uint8_t const (&bytes)[kSize]);
};

// The packed archives of the system (".zpk": LZSS entries; ".kpk" and every
// other extension: block-compressed entries with LZSS and storing as
// fallbacks). An archive is a plain sequence of entries with no index.
//
// Reading: CreateSearchTable, then GetFile and FileExists by name without
// regard to case. Writing: OpenNew, AddFile per entry, Close. ExtractArchive
// unpacks a whole archive file into a folder without touching the object's
// own archive. Results are 1 for success and 0 for failure.
class CArchive {
public:
    using ProgressCallback = void (*)(uint32_t done, uint32_t total, bool first);

    CArchive();
    ~CArchive();
    CArchive(CArchive const&) = delete;
    CArchive& operator=(CArchive const&) = delete;

    // Opens an archive for reading. Fails when one is open already; a failed
    // open keeps the object "open" (IsOpen) until Close.
    int32_t Open(char const* name);
    // Creates (or empties) an archive for AddFile.
    int32_t OpenNew(char const* name);
    void Close();

    // Opens `name` unless an archive is open, and indexes every entry. All or
    // nothing: an archive that is damaged anywhere gives 0 and no table.
    int32_t CreateSearchTable(char const* name);

    // The expanded bytes of the entry `name` (any letter case) in a new block
    // of `length` bytes: from the sound library's memory when `milesMemory`
    // is set (release with platform::AIL_mem_free_lock), else from new[]
    // (release with delete[]). The bytes are as stored: a scrambled entry
    // stays scrambled. 0 when the entry is missing or cannot be read.
    int32_t GetFile(char const* name, uint8_t*& data, int32_t& length, bool milesMemory);

    int32_t FileExists(char const* name);

    // Appends the file at `path` as entry `nameInArchive` (null: the path).
    // With `compress` the archive's compression is tried first; a file whose
    // path ends in ".kpk" or ".zpk" that is stored as it is gets marked as
    // block- or LZSS-compressed with `packedSize` as its expanded size.
    int32_t AddFile(char const* path, char const* nameInArchive, int compress, uint32_t packedSize);

    // Writes every entry of the archive file `archive` below `folder` (null:
    // the current directory), in archive order; a later entry of the same
    // name overwrites an earlier one. Entry names that would leave the folder
    // are refused, as is any entry that cannot be read or written: the walk
    // stops there with 0 and what was written before stays. With
    // `unscrambleAll` (or for paths containing ".ttf") scrambled entries are
    // written plain. `deleteArchive` deletes the archive after a full success;
    // `makeFolders` creates folders with CreateDirectory instead of the file
    // layer.
    int32_t ExtractArchive(
        char const* archive, char const* folder, int deleteArchive, int unscrambleAll, int makeFolders);

    // Progress after each expanded entry: (bytes of the entry in the archive)
    // as both done and total, first = true. Always 1.
    int32_t SetCallback(ProgressCallback callback, int32_t intervalMs);

    // Creates every missing folder of `path` ('/' separators) whose separator
    // stands at or after `start`. 0 when one cannot be made.
    int CreateDirectory(std::string path, unsigned int start);

    [[nodiscard]] int32_t IsOpen() const { return m_file ? 1 : 0; }
    [[nodiscard]] uint32_t GetSize() const { return m_size; }

private:
    int32_t OpenWith(char const* name, int32_t flags, char const* method);
    // Produces the entry's expanded bytes in m_output from its stored bytes
    // in m_input.
    bool Unpack(ArchiveEntry const& entry, char const* name);
    bool Decompress(ArchiveEntry const& entry, char const* name);
    bool ExpandBlock(ArchiveEntry const& entry);
    // Compresses `length` bytes of `data` (which has 32 spare bytes) with the
    // block compressor; false when it cannot.
    bool CompressBlock(std::vector<uint8_t>& data, uint32_t& length);
    void FreeBuffers();

    std::unique_ptr<CFile> m_file;
    uint32_t m_size { 0 };
    ProgressCallback m_callback { nullptr };
    std::vector<uint8_t> m_output;
    std::vector<uint8_t> m_input;
    ArchiveSearchTable m_table;
    uint8_t m_compressionType { 1 };
    // Large (the LZSS window and tree): kept off the stack of the owner.
    std::unique_ptr<LZSS> m_lzss;
    std::unique_ptr<CZZip> m_zzip;
};
