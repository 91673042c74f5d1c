#pragma once

#include "common/clientupdate/foldedname.h"
#include "common/clientupdate/fvindfile.h"
#include "common/clientupdate/fvnormfile.h"
#include "groundwork/container/llist.h"
#include "groundwork/value/date.h"

#include <cstdint>
#include <string>

class CFVModuleHandler;
class NormFileStore;

// One module of a module list: its data and the files it owns. The file
// lists keep their own cursors, which CFVModuleHandler's file families move.
class CFVModule {
public:
    static constexpr int32_t kModeNormal = 1;
    static constexpr int32_t kModeIndirect = 2;

    CFVModule() = default;
    // Copies the module's data; the copy starts without files and with today
    // as its new-game date.
    CFVModule(CFVModule const& other);
    CFVModule& operator=(CFVModule const&) = delete;
    virtual ~CFVModule();

    // Equal names (case-sensitive).
    bool operator==(CFVModule const& other) const { return m_name == other.m_name; }

    [[nodiscard]] char const* GetModName() const { return m_name.c_str(); }
    [[nodiscard]] char const* GetModDesc() const { return m_description.c_str(); }
    [[nodiscard]] char const* GetModClassName() const { return m_className.c_str(); }
    [[nodiscard]] char const* GetModPackedFileName() const { return m_packedFileName.c_str(); }
    [[nodiscard]] int32_t GetModPackedFileSize() const { return m_packedFileSize; }
    [[nodiscard]] uint32_t GetModPackedFileCRC() const { return m_packedFileCRC; }
    [[nodiscard]] int32_t GetModMode() const { return m_mode; }
    [[nodiscard]] int32_t GetModForceDownload() const { return m_forcedDownload; }
    [[nodiscard]] int32_t GetModValidState() const { return m_validState; }
    [[nodiscard]] int32_t GetGameMenuClickDontUseJoinTable() const { return m_menuFlag; }
    // True while today lies before the new-game date.
    [[nodiscard]] bool GetModNewGameUntil() const;
    [[nodiscard]] BDate const& GetModNewGameUntilDate() const { return m_newGameUntil; }

    void SetModName(char const* name) { m_name = name ? name : ""; }
    void SetModDesc(char const* description) { m_description = description ? description : ""; }
    void SetModClassName(char const* className) { m_className = className ? className : ""; }
    void SetModPackedFileName(char const* name) { m_packedFileName = name ? name : ""; }
    // Values of 0 or less are ignored.
    void SetModPackedFileSize(int32_t size)
    {
        if (size > 0)
            m_packedFileSize = size;
    }
    void SetModPackedFileCRC(uint32_t crc) { m_packedFileCRC = crc; }
    void SetModMode(int32_t mode) { m_mode = mode; }
    void SetModForceDownload(int32_t forced) { m_forcedDownload = forced; }
    void SetModValidState(int32_t state) { m_validState = state; }
    void SetGameMenuClickDontUseJoinTable(int32_t flag) { m_menuFlag = flag; }
    // Eight digits, year, month and day; a shorter text leaves the date.
    void SetModNewGameUntil(char const* date) { m_newGameUntil.SetDate(date); }

    // The owned files, in order; the items are CFVNormFile and CFVIndFile.
    // Change them through CFVModuleHandler, which keeps the name indexes.
    [[nodiscard]] CLList& NormalFiles() { return m_normalFiles; }
    [[nodiscard]] CLList& IndirectFiles() { return m_indirectFiles; }
    [[nodiscard]] CLList const& NormalFiles() const { return m_normalFiles; }
    [[nodiscard]] CLList const& IndirectFiles() const { return m_indirectFiles; }

private:
    friend class CFVModuleHandler;

    // Unlinks and destroys one of the module's normal files.
    void DeleteNormalFile(CFVNormFile* file);
    void FreeNormalFile(CNode* node);
    // Drops the normal files from the module without destroying them one by
    // one, when the store they came from is about to be freed whole (their
    // names live in its arena): tearing down a large list then does not walk
    // every file's cold record.
    void ForgetStoredFiles();

    // Where the normal files and their nodes come from; null: the heap.
    NormFileStore* m_fileStore { nullptr };
    CLList m_normalFiles;
    CLList m_indirectFiles;
    int32_t m_menuFlag { 0 };
    std::string m_name;
    std::string m_description;
    std::string m_className;
    std::string m_packedFileName;
    int32_t m_mode { 0 };
    int32_t m_forcedDownload { 0 };
    int32_t m_validState { 0 };
    int32_t m_packedFileSize { 0 };
    uint32_t m_packedFileCRC { 0 };
    BDate m_newGameUntil;

    static char const* NameOf(CFVModule const& module) { return module.m_name.c_str(); }
    // A name whose have-flag is off is no name: however the flag went off,
    // the file is found under it no longer.
    static char const* NormNameOf(CFVNormFile const& file)
    {
        return file.m_haveNormName == 1 ? file.m_names.Norm() : nullptr;
    }
    static char const* PackedNameOf(CFVNormFile const& file)
    {
        return file.m_havePackedName == 1 ? file.m_names.Packed() : nullptr;
    }
    static char const* IndirectNameOf(CFVIndFile const& file) { return file.m_fileName.c_str(); }

    // The files by name, so that the duplicate checks of a read do not walk
    // the file lists.
    FoldedIndex<CFVNormFile, &NormNameOf, &CFVNormFile::m_filedNorm> m_normNameIndex;
    FoldedIndex<CFVNormFile, &PackedNameOf, &CFVNormFile::m_filedPacked> m_packedNameIndex;
    FoldedIndex<CFVIndFile, &IndirectNameOf, &CFVIndFile::m_filed> m_indirectNameIndex;
    // Where the handler's module index holds the module.
    FiledUnder m_filed;
};
