#pragma once

#include "common/clientupdate/foldedname.h"
#include "common/clientupdate/fvmodule.h"
#include "common/clientupdate/modulelistentries.h"
#include "common/clientupdate/normfilestore.h"
#include "groundwork/container/llist.h"

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

class CKCBL;
class SFVersionDownloadItem;

// A module list in memory: normal and indirect modules with their files, the
// restart files, the download sites and the delta patches, read from and
// written into a KCBL document. Each list keeps its order and a cursor; the
// First/Exists/Next/Fetch families walk them and Fetch makes an entry current
// for the accessor families. Look-ups by name go through case-folded indexes,
// so a read of a large list stays linear.
//
// Results are 1 for success and 0 for failure; every failure logs one line to
// "clientupdate.modulehandler". Not locked: one thread per list.
class CFVModuleHandler {
public:
    CFVModuleHandler() = default;
    virtual ~CFVModuleHandler();
    CFVModuleHandler(CFVModuleHandler const&) = delete;
    CFVModuleHandler& operator=(CFVModuleHandler const&) = delete;

    // ---- the text form ----

    // Replaces the whole list by the document's content: the full form with
    // full 1, the short form with 0, whose default packed names end in ".kpk"
    // (kpk 1) or ".zpk". A failed read logs why and leaves the list empty.
    // Names that are absolute, carry a drive letter, a ".." component or a
    // control character fail the read.
    int32_t ReadModuleList(CKCBL& document, int32_t full, int32_t kpk);
    // Validates, empties the document and writes the list into it. A list
    // that fails validation is emptied and nothing is written.
    int32_t WriteModuleList(CKCBL& document, int32_t full);

    // ---- the whole list ----

    void KillAll();
    virtual int32_t ValidateModuleList();
    // The current module (indirect): every named file is used indirectly by
    // some normal module.
    virtual int32_t ValidateIndirectModule_CheckFilesUsed();
    // The current module (normal): every indirect file is held by some
    // indirect module.
    virtual int32_t ValidateNormalModule_CheckIndirectFilesExists();
    // Writes the current module at the document's cursor (for
    // WriteModuleList). Derived lists rely on its slot coming last.
    virtual int32_t WriteModuleList_ModuleInternal(CKCBL& document, int32_t full);
    // 1 when no normal name occurs twice over all modules; else logs the
    // duplicates and returns 0.
    int32_t CheckConsistency();
    // Chooses a delta patch for the local file `name` (as the list writes it)
    // whose CRC-32 is `crc`: the first BSDIFF40 entry for that exact name and
    // CRC whose patch ends in ".bsd" and whose source MD5 equals the file's.
    // A chosen patch becomes the item's packed file (name, size, CRC) and
    // `found` is 1. 1 also when none fits (`found` 0); 0 when the file's MD5
    // cannot be computed.
    int FindDeltaPatch(char const* name, uint32_t crc, SFVersionDownloadItem* item, int& found);

    [[nodiscard]] int32_t GetNumModules() const;
    [[nodiscard]] int32_t GetNumNormalFiles() const;
    [[nodiscard]] int32_t GetNumIndirectFiles() const;

    // ---- adding and removing (cursors are kept on their entries) ----

    int32_t AddModule(char const* name, char const* description, char const* className, char const* packedName,
        int32_t packedSize, uint32_t packedCRC, int32_t mode, int32_t forced);
    int32_t RemoveModule(char const* name, int32_t mode, int32_t forced);
    int32_t AddNormalFile(char const* moduleName, int32_t haveNormName, char const* normName, int32_t haveNormCRC,
        uint32_t normCRC, int32_t haveNormSize, uint32_t normSize, int32_t havePackedName, char const* packedName,
        int32_t havePackedCRC, uint32_t packedCRC, int32_t havePackedSize, uint32_t packedSize);
    int32_t RemoveNormalFile(char const* moduleName, int32_t haveNormName, char const* normName, int32_t havePackedName,
        char const* packedName);
    int32_t AddIndirectFile(char const* moduleName, char const* fileName);
    int32_t RemoveIndirectFile(char const* moduleName, char const* fileName);
    int32_t AddRestartFile(char const* file, char const* unpackName, int32_t fullRestart);
    void RemoveRestartFiles();
    // Exact (case-sensitive) match; the unpack name and flag go out.
    int32_t DoRestartFileExists(char const* file, std::string& unpackName, int32_t& fullRestart);
    int32_t AddFtpSite(char const* site, char const* login, char const* password, char const* subDir,
        int32_t connectTimeout, int32_t dataTimeout);
    void RemoveFtpSites();
    int AddPatchFile(int32_t type, char const* srcName, uint32_t srcCRC, char const* srcMD5, char const* patchName,
        uint32_t patchCRC, uint32_t patchSize);
    void RemovePatchFiles();

    // ---- look-ups ----

    // Normal modules first, then indirect ones (case-insensitive); the match
    // becomes current with its list's cursor on it.
    int32_t FindModule(char const* name);
    // A normal file of the current module by normal name (case-insensitive).
    int32_t FindFile(char const* name);

    // ---- cursor families ----

    int32_t FirstNormalModule() { return m_normalModules.First(); }
    [[nodiscard]] int32_t ExistsNormalModule() const { return m_normalModules.Exists(); }
    int32_t NextNormalModule() { return m_normalModules.Next(); }
    int32_t FetchNormalModule();
    int32_t FirstIndirectModule() { return m_indirectModules.First(); }
    [[nodiscard]] int32_t ExistsIndirectModule() const { return m_indirectModules.Exists(); }
    int32_t NextIndirectModule() { return m_indirectModules.Next(); }
    int32_t FetchIndirectModule();

    int32_t NormalFile_First();
    int32_t NormalFile_Exists();
    int32_t NormalFile_Next();
    int32_t NormalFile_Fetch();
    int32_t IndirectFile_First();
    int32_t IndirectFile_Exists();
    int32_t IndirectFile_Next();
    int32_t IndirectFile_Fetch();

    int32_t FirstRestartFile() { return m_restartFiles.First(); }
    [[nodiscard]] int32_t ExistsRestartFile() const { return m_restartFiles.Exists(); }
    int32_t NextRestartFile() { return m_restartFiles.Next(); }
    int32_t FetchRestartFile();
    int32_t FirstFtpSite() { return m_ftpSites.First(); }
    [[nodiscard]] int32_t ExistsFtpSite() const { return m_ftpSites.Exists(); }
    int32_t NextFtpSite() { return m_ftpSites.Next(); }
    int32_t FetchFtpSite();
    int32_t FirstPatchFile() { return m_patchFiles.First(); }
    [[nodiscard]] int32_t ExistsPatchFile() const { return m_patchFiles.Exists(); }
    int32_t NextPatchFile() { return m_patchFiles.Next(); }
    int32_t FetchPatchFile();

    // ---- the current module (null or 0, logged, when none is current) ----

    [[nodiscard]] CFVModule* GetCurrModule() const { return m_currentModule; }
    char const* CurrModule_GetName();
    char const* CurrModule_GetDesc();
    int32_t CurrModule_GetMode();
    int32_t CurrModule_GetForceDownload();
    int32_t CurrModule_GetValidState();
    char const* CurrModule_GetClassName();
    char const* CurrModule_GetPackedFileName();
    int32_t CurrModule_GetPackedFileSize();
    uint32_t CurrModule_GetPackedFileCRC();
    int32_t CurrModule_SetName(char const* name);
    int32_t CurrModule_SetDesc(char const* description);
    int32_t CurrModule_SetClassName(char const* className);
    int32_t CurrModule_SetPackedFileName(char const* name);
    int32_t CurrModule_SetPackedFileSize(int32_t size);
    int32_t CurrModule_SetPackedFileCRC(uint32_t crc);
    int32_t CurrModule_SetMode(int32_t mode);
    int32_t CurrModule_SetForceDownload(int32_t forced);
    int32_t CurrModule_SetValidState(int32_t state);
    int32_t CurrModule_SetNewGameUntil(char const* date);

    // ---- the current normal file ----

    [[nodiscard]] CFVNormFile* GetCurrNormalFile() const { return m_currentNormalFile; }
    int32_t NormalFile_HaveNormalName();
    int32_t NormalFile_SetNormalNameState(int32_t have);
    char const* NormalFile_GetNormalName();
    int32_t NormalFile_SetNormalName(char const* name);
    int32_t NormalFile_HaveNormalCRC();
    int32_t NormalFile_SetNormalCRCState(int32_t have);
    uint32_t NormalFile_GetNormalCRC();
    int32_t NormalFile_SetNormalCRC(uint32_t crc);
    int32_t NormalFile_HaveNormalFileSize();
    int32_t NormalFile_SetNormalFileSizeState(int32_t have);
    uint32_t NormalFile_GetNormalFileSize();
    int32_t NormalFile_SetNormalFileSize(uint32_t size);
    int32_t NormalFile_HavePackedName();
    int32_t NormalFile_SetPackedNameState(int32_t have);
    char const* NormalFile_GetPackedName();
    int32_t NormalFile_SetPackedName(char const* name);
    int32_t NormalFile_HavePackedCRC();
    int32_t NormalFile_SetPackedCRCState(int32_t have);
    uint32_t NormalFile_GetPackedCRC();
    int32_t NormalFile_SetPackedCRC(uint32_t crc);
    int32_t NormalFile_HavePackedFileSize();
    int32_t NormalFile_SetPackedFileSizeState(int32_t have);
    uint32_t NormalFile_GetPackedFileSize();
    int32_t NormalFile_SetPackedFileSize(uint32_t size);
    int32_t NormalFile_RealFile_GetNormCRC(uint32_t& crc);
    int32_t NormalFile_Realfile_ExistsPackedName();
    int32_t NormalFile_RealFile_GetPackedCRC(uint32_t& crc);
    int32_t NormalFile_RealFile_GetPackedFileSize(uint32_t& size);

    // ---- the current indirect file ----

    char const* IndirectFile_GetName();
    int32_t IndirectFile_SetName(char const* name);
    // Deletes the entry under the indirect-file cursor of the current module.
    int32_t IndirectFile_Delete();

    // ---- the entries last fetched (one must have been fetched) ----

    char const* RestartFile_GetFileName() const { return m_currentRestartFile->fileName.c_str(); }
    char const* RestartFile_GetUnpackName() const { return m_currentRestartFile->unpackName.c_str(); }
    int32_t RestartFile_GetFullRestartFlag() const { return m_currentRestartFile->fullRestart; }
    char const* FtpSite_GetSiteName() const { return m_currentFtpSite->site.c_str(); }
    char const* FtpSite_GetLoginName() const { return m_currentFtpSite->loginName.c_str(); }
    char const* FtpSite_GetPassword() const { return m_currentFtpSite->password.c_str(); }
    char const* FtpSite_GetSubDir() const { return m_currentFtpSite->subDir.c_str(); }
    int32_t FtpSite_GetConnectTimeout() const { return m_currentFtpSite->connectTimeout; }
    int32_t FtpSite_GetDataTimeout() const { return m_currentFtpSite->dataTimeout; }
    int32_t PatchFile_GetPatchFileType() const { return m_currentPatchFile->type; }
    char const* PatchFile_GetSrcFileName() const { return m_currentPatchFile->srcName.c_str(); }
    uint32_t PatchFile_GetSrcCRC() const { return m_currentPatchFile->srcCRC; }
    char const* PatchFile_GetSrcMD5Hex() const { return m_currentPatchFile->srcMD5.c_str(); }
    char const* PatchFile_GetPatchFileName() const { return m_currentPatchFile->patchName.c_str(); }
    uint32_t PatchFile_GetPatchCRC() const { return m_currentPatchFile->patchCRC; }
    uint32_t PatchFile_GetPatchSize() const { return m_currentPatchFile->patchSize; }

    // The module lists themselves, for walks that must not move the cursors.
    [[nodiscard]] CLList const& NormalModules() const { return m_normalModules; }
    [[nodiscard]] CLList const& IndirectModules() const { return m_indirectModules; }
    // The download sites (SFtpSite pointers, owned by the list).
    [[nodiscard]] CLList& FtpSites() { return m_ftpSites; }

private:
    class Reader;
    struct ValidationIndex;

    // The names the two validation passes look up, gathered once per pass.
    [[nodiscard]] ValidationIndex const& IndexForValidation(std::unique_ptr<ValidationIndex>& local);

    // AddNormalFile into `known` when it is not null (the module of that
    // name): the reader finds each module once for all its files.
    // The names are not null where their flags are 1.
    int32_t AddNormalFileTo(CFVModule* known, char const* moduleName, int32_t haveNormName, std::string_view normName,
        int32_t haveNormCRC, uint32_t normCRC, int32_t haveNormSize, uint32_t normSize, int32_t havePackedName,
        std::string_view packedName, int32_t havePackedCRC, uint32_t packedCRC, int32_t havePackedSize,
        uint32_t packedSize);
    // Room in the module's name indexes for `count` more files.
    static void ExpectNormalFiles(CFVModule& module, size_t count);
    CFVModule* NeedModule(char const* operation) const;
    CFVNormFile* NeedNormalFile(char const* operation) const;
    // The module of that name (case-insensitive) in the index, or null.
    [[nodiscard]] CFVModule* LookUp(char const* name) const;
    static void IndexNormalFile(CFVModule& module, CFVNormFile& file);
    static void UnindexNormalFile(CFVModule& module, CFVNormFile& file);
    void DeleteModule(CLList& list, CFVModule* module);

    // The names of the normal files, released with the whole list by
    // KillAll: a large list is read without an allocation per name.
    std::pmr::monotonic_buffer_resource m_fileNames;
    // The normal files of every module, with their list nodes.
    NormFileStore m_fileStore { &m_fileNames };
    CLList m_normalModules; // CFVModule*, owned
    CLList m_indirectModules; // CFVModule*, owned
    CFVModule* m_currentModule { nullptr };
    CFVNormFile* m_currentNormalFile { nullptr };
    CFVIndFile* m_currentIndirectFile { nullptr };
    // The modules that hold the current files: the module cursor moves on
    // without them, and a renamed file is re-indexed in its own module.
    CFVModule* m_currentNormalFileModule { nullptr };
    CFVModule* m_currentIndirectFileModule { nullptr };
    CLList m_restartFiles; // SRestartFile*, owned
    CLList m_ftpSites; // SFtpSite*, owned
    CLList m_patchFiles; // SPatchFile*, owned
    SRestartFile* m_currentRestartFile { nullptr };
    SFtpSite* m_currentFtpSite { nullptr };
    SPatchFile* m_currentPatchFile { nullptr };

    // The modules of both lists by name (views into the modules' names).
    FoldedIndex<CFVModule, &CFVModule::NameOf, &CFVModule::m_filed> m_moduleIndex;
    // Set while ValidateModuleList runs.
    ValidationIndex const* m_validation { nullptr };
};
