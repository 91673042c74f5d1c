#pragma once

#include "common/clientupdate/foldedname.h"
#include "common/clientupdate/normfilenames.h"

#include <cstdint>
#include <memory_resource>

// One file of a module: six have-flags (1 or 0), each guarding one value. A
// getter whose flag is not 1 logs and returns null or 0; a setter whose flag
// is not 1 logs and stores nothing, so a value is only ever set on purpose.
class CFVNormFile {
public:
    CFVNormFile() = default;
    // The names are kept in `names`, which must outlive the file (a module
    // list keeps the names of all its files in one store). A copy keeps its
    // names on the heap.
    explicit CFVNormFile(std::pmr::memory_resource* names)
        : m_names(names)
    {
    }
    CFVNormFile(CFVNormFile const&) = default;
    CFVNormFile& operator=(CFVNormFile const&) = default;
    virtual ~CFVNormFile() = default;

    void SetNormNameState(int32_t have) { m_haveNormName = have; }
    void SetNormFileSizeState(int32_t have) { m_haveNormFileSize = have; }
    void SetNormCRCState(int32_t have) { m_haveNormCRC = have; }
    void SetPackedNameState(int32_t have) { m_havePackedName = have; }
    void SetPackedFileSizeState(int32_t have) { m_havePackedFileSize = have; }
    void SetPackedCRCState(int32_t have) { m_havePackedCRC = have; }

    [[nodiscard]] int32_t HaveNormName() const { return m_haveNormName; }
    [[nodiscard]] int32_t HaveNormFileSize() const { return m_haveNormFileSize; }
    [[nodiscard]] int32_t HaveNormCRC() const { return m_haveNormCRC; }
    [[nodiscard]] int32_t HavePackedName() const { return m_havePackedName; }
    [[nodiscard]] int32_t HavePackedFileSize() const { return m_havePackedFileSize; }
    [[nodiscard]] int32_t HavePackedCRC() const { return m_havePackedCRC; }

    // Null pointers stay valid until the name is set again or the file goes.
    [[nodiscard]] char const* GetNormName() const;
    [[nodiscard]] uint32_t GetNormFileSize() const;
    [[nodiscard]] uint32_t GetNormCRC() const;
    [[nodiscard]] char const* GetPackedName() const;
    [[nodiscard]] uint32_t GetPackedFileSize() const;
    [[nodiscard]] uint32_t GetPackedCRC() const;

    int32_t SetNormName(char const* name);
    int32_t SetNormFileSize(uint32_t size);
    int32_t SetNormCRC(uint32_t crc);
    int32_t SetPackedName(char const* name);
    int32_t SetPackedFileSize(uint32_t size);
    int32_t SetPackedCRC(uint32_t crc);

    // The files on disk named by the two names (looked up like every CFile
    // path). The CRC forms write the CRC-32 into `crc` and return 1, or 0
    // when the name is not set or the file cannot be read.
    [[nodiscard]] int32_t RealFile_ExistsNormName() const;
    [[nodiscard]] int32_t Realfile_ExistsPackedName() const;
    int32_t RealFile_GetNormCRC(uint32_t& crc) const;
    int32_t RealFile_GetPackedCRC(uint32_t& crc) const;
    int32_t RealFile_GetPackedFileSize(uint32_t& size) const;

private:
    friend class CFVModule;
    friend class CFVModuleHandler;

    // The two names side by side and the flags and values packed behind
    // them: a large list holds tens of thousands of files, and a smaller
    // record keeps more of them in the caches.
    NormFileNames m_names;
    int32_t m_haveNormName { 0 };
    int32_t m_haveNormFileSize { 0 };
    uint32_t m_normFileSize { 0 };
    int32_t m_haveNormCRC { 0 };
    uint32_t m_normCRC { 0 };
    int32_t m_havePackedName { 0 };
    int32_t m_havePackedFileSize { 0 };
    uint32_t m_packedFileSize { 0 };
    int32_t m_havePackedCRC { 0 };
    uint32_t m_packedCRC { 0 };
    // Where the owning module's name indexes hold the file.
    FiledUnder m_filedNorm;
    FiledUnder m_filedPacked;
};
