/*
 * Keeps the modules of an update in two lists, normal and indirect, with one index by folded name,
 * and restart files, FTP sites and patches beside them. Callers position a list cursor, call a
 * Fetch method to make the entry current, and then read or change it through the CurrModule,
 * NormalFile and IndirectFile methods. A module carries its own file lists and name indexes, so
 * whatever adds, renames or removes a file has to keep list and index in step. The current
 * pointers own nothing and are reset by the methods that delete their entry. The validation
 * methods compare the two module lists by file name.
 */
#include "common/clientupdate/fvmodulehandler.h"

#include "common/clientupdate/foldedname.h"
#include "groundwork/log/log.h"

#include <cctype>
#include <map>
#include <new>
#include <vector>

namespace {

ox::log::Log const log("clientupdate.modulehandler");

// Removes `item` from `list` keeping the cursor on the entry it stood on; when
// that entry was the one removed, the cursor moves to its successor.
void Unlink(CLList& list, void* item)
{
    // IsItemInList leaves the cursor on the item it finds, which is the entry Delete then takes;
    // Push and Pop put the caller's position back afterwards. An item that is not in the list
    // changes nothing.
    list.Push();
    if (list.IsItemInList(item))
        list.Delete();
    list.Pop();
}

} // namespace

// The lists hold untyped pointers, so the entries have to be destroyed by calls that name their
// type.
CFVModuleHandler::~CFVModuleHandler() { KillAll(); }

// The order matters: the current pointers are cleared first, then the modules forget their stored
// files, then they are deleted, and the store goes last. Freeing the store earlier would leave the
// modules' destructors walking lists of dead nodes.
void CFVModuleHandler::KillAll()
{
    m_currentModule = nullptr;
    m_currentNormalFile = nullptr;
    m_currentIndirectFile = nullptr;
    m_currentNormalFileModule = nullptr;
    m_currentIndirectFileModule = nullptr;
    m_currentRestartFile = nullptr;
    m_currentFtpSite = nullptr;
    m_currentPatchFile = nullptr;
    m_restartFiles.KillAllData<SRestartFile>();
    m_ftpSites.KillAllData<SFtpSite>();
    m_patchFiles.KillAllData<SPatchFile>();
    // Every stored file goes with the store below.
    for (CLList const* list : { &m_normalModules, &m_indirectModules })
        for (CNode const* node = list->GetHeadNode(); node; node = node->next)
            static_cast<CFVModule*>(node->item)->ForgetStoredFiles();
    // The destructors find no stored normal files left, but still free the indirect files, which
    // come from the heap.
    m_normalModules.KillAllData<CFVModule>();
    m_indirectModules.KillAllData<CFVModule>();
    m_moduleIndex.Clear();
    m_fileStore.Release();
    m_fileNames.release();
}

// ---- counts ----

int32_t CFVModuleHandler::GetNumModules() const
{
    return m_normalModules.GetNumNodes() + m_indirectModules.GetNumNodes();
}

// Sums over both lists, as modules of either kind can hold normal files. Walking the nodes
// directly leaves the lists' cursors where callers put them.
int32_t CFVModuleHandler::GetNumNormalFiles() const
{
    int32_t count = 0;
    for (CLList const* list : { &m_normalModules, &m_indirectModules })
        for (CNode const* node = list->GetHeadNode(); node; node = node->next)
            count += static_cast<CFVModule const*>(node->item)->NormalFiles().GetNumNodes();
    return count;
}

int32_t CFVModuleHandler::GetNumIndirectFiles() const
{
    int32_t count = 0;
    // Indirect modules are left out, since AddIndirectFile accepts only modules of the normal
    // mode.
    for (CNode const* node = m_normalModules.GetHeadNode(); node; node = node->next)
        count += static_cast<CFVModule const*>(node->item)->IndirectFiles().GetNumNodes();
    return count;
}

// ---- modules ----

CFVModule* CFVModuleHandler::LookUp(char const* name) const
{
    // A null name finds nothing and logs nothing; the methods that add or remove files log their
    // own message when the result is null.
    if (!name)
        return nullptr;
    return m_moduleIndex.Find(name);
}

// Registers a new module at the end of the list its mode selects. The name has to be new across
// both lists, since one index covers them, and a mode other than 1 (normal) or 2 (indirect) is
// refused before anything is allocated. The module starts without files, and the current module
// stays as it was. Returns 1, or 0 after logging.
int32_t CFVModuleHandler::AddModule(char const* name, char const* description, char const* className,
    char const* packedName, int32_t packedSize, uint32_t packedCRC, int32_t mode, int32_t forced)
{
    if (!name)
        return log.Error("CFVModuleHandler::AddModule:Modulename cannot be NULL");
    if (m_moduleIndex.Contains(name))
        return log.Error("CFVModuleHandler::AddModule:Unable to add module, modulename already exists "
                         "(moduleName:%s moduleMode:%d forcedFlag:%d)",
            name, mode, forced);
    if (mode != CFVModule::kModeNormal && mode != CFVModule::kModeIndirect)
        return log.Error("CFVModuleHandler::AddModule:Unable to add module, unknown module type "
                         "(moduleName:%s moduleMode:%d forcedFlag:%d)",
            name, mode, forced);
    auto* module = new (std::nothrow) CFVModule;
    if (!module)
        return log.Error("CFVModuleHandler::AddModule: Unable to allocate memory");
    // Files added later take their nodes from the handler's store, which is why KillAll can drop
    // them through ForgetStoredFiles.
    module->m_fileStore = &m_fileStore;
    // Set before the Insert below, as the index files the module under this name.
    module->m_name = name;
    module->SetModDesc(description);
    module->SetModClassName(className);
    if (packedName)
        module->m_packedFileName = packedName;
    // The setter ignores a size of 0 or less, so a module added with -1 keeps its initial 0.
    module->SetModPackedFileSize(packedSize);
    module->m_packedFileCRC = packedCRC;
    module->m_mode = mode;
    module->m_forcedDownload = forced;
    CLList& list = mode == CFVModule::kModeNormal ? m_normalModules : m_indirectModules;
    // The index has not seen the module yet, so after a failed insertion deleting it is enough.
    if (!list.InsertLast(module)) {
        delete module;
        return log.Error("CFVModuleHandler::AddModule: Unable to allocate memory");
    }
    m_moduleIndex.Insert(module);
    return 1;
}

// Destroys a module that stands in `list` and moves the handler's pointers off it. When it was the
// current module, the head of the same list becomes current, or none when that list is now empty:
// with A, B and C listed and B current, removing B makes A current. The other list is not
// consulted.
void CFVModuleHandler::DeleteModule(CLList& list, CFVModule* module)
{
    Unlink(list, module);
    // Has to happen while the module still exists, since its record of where it is filed lies
    // inside it.
    m_moduleIndex.Erase(module);
    if (m_currentModule == module)
        m_currentModule = static_cast<CFVModule*>(list.GetHeadNode() ? list.GetHeadNode()->item : nullptr);
    // The destructor frees the module's files, so a current file that belongs to it is dropped
    // here. A current file of another module stays.
    if (m_currentModule == module || m_currentNormalFileModule == module) {
        m_currentNormalFile = nullptr;
        m_currentNormalFileModule = nullptr;
    }
    if (m_currentModule == module || m_currentIndirectFileModule == module) {
        m_currentIndirectFile = nullptr;
        m_currentIndirectFileModule = nullptr;
    }
    delete module;
}

// Removes a module only when the name, mode and forced flag given by the caller agree with what is
// stored. Both lists are scanned instead of asking the index, which shows in which list the module
// stands and whether the name occurs twice. A refusal is logged and changes nothing.
int32_t CFVModuleHandler::RemoveModule(char const* name, int32_t mode, int32_t forced)
{
    if (!name)
        return log.Error("CFVModuleHandler::RemoveModule:Modulename cannot be NULL");
    // The index holds each name once (AddModule refuses a second), so a
    // module renamed into a clash is the only way to two matches.
    int32_t found = 0;
    // Holds the first match; later ones only raise the count, so two matches lead to a refusal and
    // not to the removal of the first.
    CFVModule* module = nullptr;
    CLList* foundIn = nullptr;
    for (CLList* list : { &m_normalModules, &m_indirectModules })
        for (CNode* node = list->GetHeadNode(); node; node = node->next) {
            auto* candidate = static_cast<CFVModule*>(node->item);
            if (FoldEqual {}(candidate->m_name, name)) {
                if (!module) {
                    module = candidate;
                    foundIn = list;
                }
                ++found;
            }
        }
    if (found == 0)
        return log.Error("CFVModuleHandler::RemoveModule:Module not found (moduleName: %s)", name);
    if (found > 1)
        return log.Error("CFVModuleHandler::RemoveModule:More than one module found (moduleName: %s  found %d modules)",
            name, found);
    // The mode is checked against the list and against the module's own field, as
    // CurrModule_SetMode changes the field without moving the module. A module added with mode 1
    // and then set to 2 is refused for either value: 1 fails on the field, 2 on the list.
    int32_t const listMode = foundIn == &m_normalModules ? CFVModule::kModeNormal : CFVModule::kModeIndirect;
    if (listMode != mode)
        return log.Error(
            "CFVModuleHandler::RemoveModule:Module found is other moduleMode than module wanted (moduleName: %s)",
            name);
    if (module->m_mode != mode)
        return log.Error("CFVModuleHandler::RemoveModule:Modmode is not correct (moduleName: %s)", name);
    if (module->m_forcedDownload != forced)
        return log.Error("CFVModuleHandler::RemoveModule:ForcedDownload is not correct (moduleName: %s)", name);
    DeleteModule(*foundIn, module);
    return 1;
}

// Makes the named module current. An unknown or null name gives 0 without a log entry and leaves
// the current module alone.
int32_t CFVModuleHandler::FindModule(char const* name)
{
    CFVModule* module = LookUp(name);
    if (!module)
        return 0;
    // The module's mode picks the list, and IsItemInList also moves that list's cursor onto the
    // module, so a following walk goes on from here. A module whose mode no longer fits its list
    // gives 0.
    CLList& list = module->m_mode == CFVModule::kModeNormal ? m_normalModules : m_indirectModules;
    if (!list.IsItemInList(module))
        return 0;
    m_currentModule = module;
    return 1;
}

// Makes a file of the current module current by its normal name; packed names are not searched.
// The index answers without moving the file list's cursor, so NormalFile_Next goes on from
// wherever the cursor stood and not from this file.
int32_t CFVModuleHandler::FindFile(char const* name)
{
    if (!m_currentModule || !name)
        return 0;
    CFVNormFile* found = m_currentModule->m_normNameIndex.Find(name);
    if (!found)
        return 0;
    m_currentNormalFile = found;
    // Remembered with the file, because the current module may change afterwards while the name
    // setters still need the owner's indexes.
    m_currentNormalFileModule = m_currentModule;
    return 1;
}

// ---- normal files ----

int32_t CFVModuleHandler::AddNormalFile(char const* moduleName, int32_t haveNormName, char const* normName,
    int32_t haveNormCRC, uint32_t normCRC, int32_t haveNormSize, uint32_t normSize, int32_t havePackedName,
    char const* packedName, int32_t havePackedCRC, uint32_t packedCRC, int32_t havePackedSize, uint32_t packedSize)
{
    // Checks the C string arguments, then hands over to AddNormalFileTo with no known module, so
    // the module is looked up by name. A have-flag counts as set only when it is exactly 1; at
    // least one of the two names must be flagged, and a flagged name must not be null.
    if (haveNormName != 1 && havePackedName != 1)
        return log.Error("CFVModuleHandler::AddNormalFile:Must specify normalname or packedname (moduleName: %s)",
            moduleName ? moduleName : "");
    if (!moduleName)
        return log.Error("CFVModuleHandler::AddNormalFile:Modulename cannot be NULL");
    if (haveNormName == 1 && !normName)
        return log.Error("CFVModuleHandler::AddNormalFile:haveNormName is specified by normName is invalid");
    if (havePackedName == 1 && !packedName)
        return log.Error("CFVModuleHandler::AddNormalFile:havePackedName is specified by packedName is invalid");
    // A name that is not flagged may be null; it becomes an empty text here, since a string_view
    // must not be made from a null pointer.
    return AddNormalFileTo(nullptr, moduleName, haveNormName, normName ? normName : "", haveNormCRC, normCRC,
        haveNormSize, normSize, havePackedName, packedName ? packedName : "", havePackedCRC, packedCRC, havePackedSize,
        packedSize);
}

// Makes room in both name indexes before `count` files are added, counting those already there:
// with 200 files present and 50 to come, each index reserves 250. It adds no files itself.
void CFVModuleHandler::ExpectNormalFiles(CFVModule& module, size_t count)
{
    size_t const total = static_cast<size_t>(module.m_normalFiles.GetNumNodes()) + count;
    module.m_normNameIndex.Reserve(total);
    module.m_packedNameIndex.Reserve(total);
}

// Does the work of adding a normal file. With `known` given the lookup is skipped and the module
// name serves for messages only. The argument and duplicate checks come before the allocation, so
// a refused file leaves list and indexes untouched. The file is then filled in, linked at the end
// of the list and filed under each name it has.
int32_t CFVModuleHandler::AddNormalFileTo(CFVModule* known, char const* moduleName, int32_t haveNormName,
    std::string_view normName, int32_t haveNormCRC, uint32_t normCRC, int32_t haveNormSize, uint32_t normSize,
    int32_t havePackedName, std::string_view packedName, int32_t havePackedCRC, uint32_t packedCRC,
    int32_t havePackedSize, uint32_t packedSize)
{
    if (haveNormName != 1 && havePackedName != 1)
        return log.Error(
            "CFVModuleHandler::AddNormalFile:Must specify normalname or packedname (moduleName: %s)", moduleName);
    std::string_view const fileName = haveNormName == 1 ? normName : packedName;
    CFVModule* const found = known ? known : LookUp(moduleName);
    if (!found)
        return log.Error("CFVModuleHandler::AddNormalFile:No module with the name %s was found (filename: %.*s)",
            moduleName, static_cast<int>(fileName.size()), fileName.data());
    CFVModule& module = *found;
    // Each flagged name is hashed once, and the value serves both the duplicate check and the
    // insertion. A name that is not flagged gets 0, which is not read later.
    size_t const normHash = haveNormName == 1 ? FoldHash {}(normName) : 0;
    size_t const packedHash = havePackedName == 1 ? FoldHash {}(packedName) : 0;
    // Names must be unique within the module, normal and packed names each in their own index. A
    // normal name that another module also holds is accepted here; CheckConsistency looks for
    // those. The names are views and need not end in a null character, so the messages print them
    // with their length.
    if (haveNormName == 1 && module.m_normNameIndex.Contains(normName, normHash))
        return log.Error(
            "CFVModuleHandler::AddNormalFile:File already exists (>normalname< filename: %.*s modulename: %s)",
            static_cast<int>(normName.size()), normName.data(), moduleName);
    if (havePackedName == 1 && module.m_packedNameIndex.Contains(packedName, packedHash))
        return log.Error(
            "CFVModuleHandler::AddNormalFile:File already exists (>packedname< filename: %.*s modulename: %s)",
            static_cast<int>(packedName.size()), packedName.data(), moduleName);

    // A module with a store gets node and file together from it; otherwise both come from the
    // heap. FreeNormalFile makes the same choice when it gives them back, so the store pointer
    // must not change while the module has files.
    CNode* node = module.m_fileStore ? module.m_fileStore->New() : CNode::Allocate(new (std::nothrow) CFVNormFile);
    // The heap way can yield a node without a file when the file's allocation failed; the node is
    // then released on its own.
    if (!node || !node->item) {
        if (node)
            CNode::Release(node);
        return log.Error("CFVModuleHandler::AddNormalFile: Unable to allocate memory");
    }
    auto* file = static_cast<CFVNormFile*>(node->item);
    // The flags are stored as given, even values other than 1, while the values below are copied
    // only for a flag of 1 and otherwise keep the new file's initial state.
    file->m_haveNormName = haveNormName;
    file->m_haveNormCRC = haveNormCRC;
    file->m_haveNormFileSize = haveNormSize;
    file->m_havePackedName = havePackedName;
    file->m_havePackedCRC = havePackedCRC;
    file->m_havePackedFileSize = havePackedSize;
    if (haveNormName == 1)
        file->m_names.SetNorm(normName);
    if (haveNormCRC == 1)
        file->m_normCRC = normCRC;
    if (haveNormSize == 1)
        file->m_normFileSize = normSize;
    if (havePackedName == 1)
        file->m_names.SetPacked(packedName);
    if (havePackedCRC == 1)
        file->m_packedCRC = packedCRC;
    if (havePackedSize == 1)
        file->m_packedFileSize = packedSize;
    module.m_normalFiles.InsertLast(node, 1);
    // Filed only after the names and flags are set, because the index reads both from the file.
    if (haveNormName == 1)
        module.m_normNameIndex.Insert(file, normHash);
    if (havePackedName == 1)
        module.m_packedNameIndex.Insert(file, packedHash);
    return 1;
}

// Removes the first file that matches a flagged name. Where both are flagged, a file that has a
// packed name is compared by that alone, and the normal name decides only for files without one. A
// file not found gives 0 without a log entry, unlike bad arguments or an unknown module.
int32_t CFVModuleHandler::RemoveNormalFile(
    char const* moduleName, int32_t haveNormName, char const* normName, int32_t havePackedName, char const* packedName)
{
    if (haveNormName != 1 && havePackedName != 1)
        return log.Error("CFVModuleHandler::RemoveNormalFile:Must specify normalname or packedname (moduleName: %s)",
            moduleName ? moduleName : "");
    if (!moduleName)
        return log.Error("CFVModuleHandler::RemoveNormalFile:Modulename cannot be NULL");
    if (haveNormName == 1 && !normName)
        return log.Error("CFVModuleHandler::RemoveNormalFile:haveNormName is specified by normName is invalid");
    if (havePackedName == 1 && !packedName)
        return log.Error("CFVModuleHandler::RemoveNormalFile:havePackedName is specified by packedName is invalid");
    char const* const fileName = haveNormName == 1 ? normName : packedName;
    CFVModule* module = LookUp(moduleName);
    if (!module)
        return log.Error("CFVModuleHandler::RemoveNormalFile:No module with the name %s was found (filename: %s)",
            moduleName, fileName);
    for (CNode* node = module->m_normalFiles.GetHeadNode(); node; node = node->next) {
        auto* file = static_cast<CFVNormFile*>(node->item);
        bool match = false;
        // Asked for normal a.dll and packed b.pak, the loop passes over a file a.dll packed as
        // c.pak, but takes a file a.dll that has no packed name.
        if (havePackedName == 1 && file->HavePackedName() == 1)
            match = FoldEqual {}(file->GetPackedName(), packedName);
        else if (haveNormName == 1 && file->HaveNormName() == 1)
            match = FoldEqual {}(file->GetNormName(), normName);
        if (!match)
            continue;
        // Taken out of the indexes first, as DeleteNormalFile frees the file and with it the
        // names.
        UnindexNormalFile(*module, *file);
        // Compared before the deletion, while the pointer still refers to a live file.
        bool const wasCurrent = m_currentNormalFile == file;
        module->DeleteNormalFile(file);
        // The first remaining file becomes current, together with its module; an emptied list
        // leaves both null.
        if (wasCurrent) {
            CNode const* head = module->m_normalFiles.GetHeadNode();
            m_currentNormalFile = head ? static_cast<CFVNormFile*>(head->item) : nullptr;
            m_currentNormalFileModule = m_currentNormalFile ? module : nullptr;
        }
        // Leaving at once matters: the node the loop stands on is gone, so its next pointer can no
        // longer be read.
        return 1;
    }
    return 0;
}

// Files the entry under each name whose flag is 1. After a change of name or flag it must follow a
// call of UnindexNormalFile, or the file would still be filed under its old state.
void CFVModuleHandler::IndexNormalFile(CFVModule& module, CFVNormFile& file)
{
    if (file.HaveNormName() == 1)
        module.m_normNameIndex.Insert(&file);
    if (file.HavePackedName() == 1)
        module.m_packedNameIndex.Insert(&file);
}

// Asks both indexes whatever the flags say now, so a flag changed since the file was filed cannot
// leave an entry behind.
void CFVModuleHandler::UnindexNormalFile(CFVModule& module, CFVNormFile& file)
{
    module.m_normNameIndex.Erase(&file);
    module.m_packedNameIndex.Erase(&file);
}

// ---- indirect files ----

int32_t CFVModuleHandler::AddIndirectFile(char const* moduleName, char const* fileName)
{
    // Adds a name to a module's indirect files. A module of another mode than normal is reported
    // as not found. Whether some indirect module holds the file is not asked here but in
    // ValidateNormalModule_CheckIndirectFilesExists, so the indirect modules may be added
    // afterwards.
    if (!moduleName)
        return log.Error("CFVModuleHandler::AddIndirectFile:Modulename cannot be NULL");
    if (!fileName)
        return log.Error("CFVModuleHandler::AddIndirectFile:Filename cannot be NULL (modulename: %s)", moduleName);
    CFVModule* module = LookUp(moduleName);
    if (!module || module->m_mode != CFVModule::kModeNormal)
        return log.Error("CFVModuleHandler::AddIndirectFile:No module with the name %s was found (filename:%s)",
            moduleName, fileName);
    if (module->m_indirectNameIndex.Contains(fileName))
        return log.Error("CFVModuleHandler::AddIndirectFile:File already exists (modulename: %s filename: %s)",
            moduleName, fileName);
    auto* file = new (std::nothrow) CFVIndFile;
    if (!file)
        return log.Error("CFVModuleHandler::AddIndirectFile: Unable to allocate memory");
    // The name goes in before the index sees the file; the result is not needed, as null was
    // refused above.
    file->SetFileName(fileName);
    if (!module->m_indirectFiles.InsertLast(file)) {
        delete file;
        return log.Error("CFVModuleHandler::AddIndirectFile: Unable to allocate memory");
    }
    module->m_indirectNameIndex.Insert(file);
    return 1;
}

// Removes the indirect file with the given folded name. Unlike RemoveNormalFile it logs an error
// when nothing matches, and a null file name ends there too, as the loop does not start.
int32_t CFVModuleHandler::RemoveIndirectFile(char const* moduleName, char const* fileName)
{
    if (!moduleName)
        return log.Error("CFVModuleHandler::RemoveIndirectFile:Modulename cannot be NULL");
    CFVModule* module = LookUp(moduleName);
    if (!module || module->m_mode != CFVModule::kModeNormal)
        return log.Error("CFVModuleHandler::RemoveIndirectFile:No module with the name %s was found (filename: %s)",
            moduleName, fileName ? fileName : "");
    for (CNode* node = fileName ? module->m_indirectFiles.GetHeadNode() : nullptr; node; node = node->next) {
        auto* file = static_cast<CFVIndFile*>(node->item);
        if (!FoldEqual {}(file->GetFileName(), fileName))
            continue;
        // The index entry and the list node go before the file, since both refer to it. Unlink
        // keeps the module's cursor usable for a caller in the middle of a walk.
        module->m_indirectNameIndex.Erase(file);
        Unlink(module->m_indirectFiles, file);
        // As with normal files, the first remaining entry takes the place of a current file that
        // goes away.
        if (m_currentIndirectFile == file) {
            CNode const* head = module->m_indirectFiles.GetHeadNode();
            m_currentIndirectFile = head ? static_cast<CFVIndFile*>(head->item) : nullptr;
            m_currentIndirectFileModule = m_currentIndirectFile ? module : nullptr;
        }
        delete file;
        return 1;
    }
    return log.Error("CFVModuleHandler::RemoveIndirectFile: Unable to find file to remove (module: %s, filename:%s)",
        moduleName, fileName ? fileName : "");
}

// ---- restart files, sites, patches ----

int32_t CFVModuleHandler::AddRestartFile(char const* file, char const* unpackName, int32_t fullRestart)
{
    // Both names are required, and a missing one gives 0 without a log entry. Repeated names are
    // accepted; DoRestartFileExists then answers with the entry added first.
    if (!file || !unpackName)
        return 0;
    auto* entry = new (std::nothrow) SRestartFile { file, unpackName, fullRestart };
    // Deleting a null entry does nothing, so one branch serves both a failed allocation and a
    // failed insertion.
    if (!entry || !m_restartFiles.InsertLast(entry)) {
        delete entry;
        return log.Error("CFVModuleHandler::AddRestartFile: Unable to allocate memory");
    }
    return 1;
}

// The current pointer is cleared with the list, as it would otherwise point at a freed entry.
// RemoveFtpSites and RemovePatchFiles follow the same order.
void CFVModuleHandler::RemoveRestartFiles()
{
    m_currentRestartFile = nullptr;
    m_restartFiles.KillAllData<SRestartFile>();
}

// Looks up a restart file by its exact name, letter case included, whereas modules and their files
// are found by folded name. The two results are written only when the file is found; otherwise
// they keep what the caller put in.
int32_t CFVModuleHandler::DoRestartFileExists(char const* file, std::string& unpackName, int32_t& fullRestart)
{
    if (!file)
        return 0;
    for (CNode const* node = m_restartFiles.GetHeadNode(); node; node = node->next) {
        auto const* entry = static_cast<SRestartFile const*>(node->item);
        if (entry->fileName == file) {
            unpackName = entry->unpackName;
            fullRestart = entry->fullRestart;
            return 1;
        }
    }
    return 0;
}

// Appends a site, storing a null text as empty. Nothing is compared with the sites already there,
// so the list keeps the order of the calls, repeats included.
int32_t CFVModuleHandler::AddFtpSite(char const* site, char const* login, char const* password, char const* subDir,
    int32_t connectTimeout, int32_t dataTimeout)
{
    auto* entry = new (std::nothrow) SFtpSite { site ? site : "", login ? login : "", password ? password : "",
        subDir ? subDir : "", connectTimeout, dataTimeout };
    if (!entry || !m_ftpSites.InsertLast(entry)) {
        delete entry;
        return log.Error("CFVModuleHandler::AddFtpSite: Unable to allocate memory");
    }
    return 1;
}

void CFVModuleHandler::RemoveFtpSites()
{
    m_currentFtpSite = nullptr;
    m_ftpSites.KillAllData<SFtpSite>();
}

// Appends a patch entry without checking its arguments: null texts become empty, and 0 is returned
// only when the allocation or the insertion fails.
int CFVModuleHandler::AddPatchFile(int32_t type, char const* srcName, uint32_t srcCRC, char const* srcMD5,
    char const* patchName, uint32_t patchCRC, uint32_t patchSize)
{
    auto* entry = new (std::nothrow) SPatchFile;
    if (!entry)
        return log.Error("CFVModuleHandler::AddPatchFile: Unable to allocate memory");
    entry->type = type;
    entry->srcName = srcName ? srcName : "";
    entry->srcCRC = srcCRC;
    entry->srcMD5 = srcMD5 ? srcMD5 : "";
    // The MD5 text is kept in lower case, so 9AF0 is stored as 9af0. The cast to unsigned char is
    // needed because std::tolower is undefined for negative values other than EOF.
    for (char& c : entry->srcMD5)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    entry->patchName = patchName ? patchName : "";
    entry->patchCRC = patchCRC;
    entry->patchSize = patchSize;
    if (!m_patchFiles.InsertLast(entry)) {
        delete entry;
        return log.Error("CFVModuleHandler::AddPatchFile: Unable to allocate memory");
    }
    return 1;
}

void CFVModuleHandler::RemovePatchFiles()
{
    m_currentPatchFile = nullptr;
    m_patchFiles.KillAllData<SPatchFile>();
}

// ---- validation ----

// Folded names for the two checks: the normal names the indirect modules hold
// (`holdsAll` when one of their files has no normal name, which counts as
// holding every name), the indirect names the normal modules use, and the
// first module found in the wrong list.
struct CFVModuleHandler::ValidationIndex {
    FoldedNameSet held;
    bool holdsAll { false };
    // The first module in the indirect list that has another mode or has indirect files of its
    // own; null when there is none.
    CFVModule const* badIndirect { nullptr };
    FoldedNameSet used;
    // Set when a module in the normal list has another mode; which one is not kept.
    bool badNormal { false };
};

// Returns the index ValidateModuleList has put in place, or builds one into `local`, which the
// caller owns and has to keep alive while it uses the reference. A check called on its own thus
// builds its own index, while a run over the whole list builds just one.
CFVModuleHandler::ValidationIndex const& CFVModuleHandler::IndexForValidation(std::unique_ptr<ValidationIndex>& local)
{
    if (m_validation)
        return *m_validation;
    local = std::make_unique<ValidationIndex>();
    // The sum includes files without a normal name and names held more than once, so it is an
    // upper bound for the size of the set.
    size_t heldCount = 0;
    for (CNode const* node = m_indirectModules.GetHeadNode(); node; node = node->next)
        heldCount += static_cast<size_t>(static_cast<CFVModule const*>(node->item)->m_normalFiles.GetNumNodes());
    local->held.Reserve(heldCount);
    for (CNode const* node = m_indirectModules.GetHeadNode(); node; node = node->next) {
        auto const* indirect = static_cast<CFVModule const*>(node->item);
        // Only the first such module is kept, and the building goes on; logging is left to the
        // check that reads the index.
        if ((indirect->m_mode != CFVModule::kModeIndirect || indirect->m_indirectFiles.GetNumNodes() != 0)
            && !local->badIndirect)
            local->badIndirect = indirect;
        for (CNode const* fileNode = indirect->m_normalFiles.GetHeadNode(); fileNode; fileNode = fileNode->next) {
            auto const* file = static_cast<CFVNormFile const*>(fileNode->item);
            // A single file without a normal name is enough: from then on the first check accepts
            // every indirect name.
            if (file->HaveNormName() == 1)
                local->held.Insert(file->GetNormName());
            else
                local->holdsAll = true;
        }
    }
    for (CNode const* node = m_normalModules.GetHeadNode(); node; node = node->next) {
        auto const* normal = static_cast<CFVModule const*>(node->item);
        if (normal->m_mode != CFVModule::kModeNormal)
            local->badNormal = true;
        // Read from the module's name index and not from its list, so an indirect file missing
        // from the index would count as not used.
        normal->m_indirectNameIndex.ForEach([&](CFVIndFile const& file) { local->used.Insert(file.GetFileName()); });
    }
    return *local;
}

int32_t CFVModuleHandler::ValidateNormalModule_CheckIndirectFilesExists()
{
    // Checks that each indirect file of the current module is held by some indirect module. A
    // module without indirect files passes before the index is built, so a misplaced module in the
    // indirect list is not reported for it. The first missing file is logged and ends the check
    // with 0.
    CFVModule* module = NeedModule("ValidateNormalModule_CheckIndirectFilesExists");
    if (!module)
        return 0;
    if (module->m_indirectFiles.GetNumNodes() == 0)
        return 1;
    std::unique_ptr<ValidationIndex> local;
    ValidationIndex const& index = IndexForValidation(local);
    // Tested before the names: one wrong module in the indirect list fails this check for
    // whichever current module has indirect files.
    if (index.badIndirect)
        return log.Error("CFVModuleHandler::ValidateNormalModule_CheckIndirectFilesExists: module %s is in the "
                         "indirect module list but is not a valid indirect module",
            index.badIndirect->GetModName());
    for (CNode const* node = module->m_indirectFiles.GetHeadNode(); node; node = node->next) {
        auto const* file = static_cast<CFVIndFile const*>(node->item);
        // If the indirect modules hold x.dll and y.dll, a module that uses x.dll and z.dll fails
        // on z.dll, unless holdsAll is set.
        if (!index.holdsAll && !index.held.Contains(file->GetFileName()))
            return log.Error("CFVModuleHandler::ValidateNormalModule_CheckIndirectFilesExists: The indirect file %s in "
                             "module %s do not exist in any indirect module",
                file->GetFileName(), module->GetModName());
    }
    return 1;
}

// The opposite check: each named normal file of the current module must be used by at least one
// normal module. A module without normal files passes at once. That the current module is an
// indirect one is left to the caller.
int32_t CFVModuleHandler::ValidateIndirectModule_CheckFilesUsed()
{
    CFVModule* module = NeedModule("ValidateIndirectModule_CheckFilesUsed");
    if (!module)
        return 0;
    if (module->m_normalFiles.GetNumNodes() == 0)
        return 1;
    std::unique_ptr<ValidationIndex> local;
    ValidationIndex const& index = IndexForValidation(local);
    if (index.badNormal)
        return log.Error("CFVModuleHandler::ValidateIndirectModule_CheckFilesUsed: module is not marked as a normal "
                         "module (but is in the normal module list)");
    for (CNode const* node = module->m_normalFiles.GetHeadNode(); node; node = node->next) {
        auto const* file = static_cast<CFVNormFile const*>(node->item);
        // A file without a normal name has nothing to look up and is passed over.
        if (file->HaveNormName() == 1 && !index.used.Contains(file->GetNormName()))
            return log.Error(
                "CFVModuleHandler::ValidateIndirectModule_CheckFilesUsed: In indirect module %s file %s is "
                "not used indirectly anywhere",
                module->GetModName(), file->GetNormName());
    }
    return 1;
}

// Runs the first check over the normal modules and the second over the indirect ones, and stops at
// the first failure, so one call logs one problem. Both checks work on the current module, which
// is therefore set for each step and put back at the end. The lists' cursors do not move.
int32_t CFVModuleHandler::ValidateModuleList()
{
    CFVModule* const saved = m_currentModule;
    std::unique_ptr<ValidationIndex> index;
    // Shared with the checks for the whole run. The modules must not change until it is cleared,
    // since the index would not show it.
    m_validation = &IndexForValidation(index);
    int32_t result = 1;
    for (CNode const* node = m_normalModules.GetHeadNode(); node && result; node = node->next) {
        m_currentModule = static_cast<CFVModule*>(node->item);
        result = ValidateNormalModule_CheckIndirectFilesExists();
    }
    // A failure above has set the result to 0, so this loop then does not start.
    for (CNode const* node = m_indirectModules.GetHeadNode(); node && result; node = node->next) {
        m_currentModule = static_cast<CFVModule*>(node->item);
        // Needed beside the index: badIndirect is reported only for a normal module that has
        // indirect files, so without one such a module would go unnoticed.
        if (m_currentModule->m_indirectFiles.GetNumNodes() != 0) {
            log.Error("CFVModuleHandler::ValidateModuleList: indirect module %s has indirect files",
                m_currentModule->GetModName());
            result = 0;
            break;
        }
        result = ValidateIndirectModule_CheckFilesUsed();
    }
    // Cleared before the local index is destroyed on return; otherwise a later check would read
    // freed memory.
    m_validation = nullptr;
    m_currentModule = saved;
    return result;
}

// Looks for normal names that occur more than once over the modules of both lists, and reports
// them in a single log entry. AddNormalFileTo already refuses a repeat inside one module, so what
// turns up here is mainly a name shared between modules. Returns 1 when there is no repeat,
// otherwise 0.
int32_t CFVModuleHandler::CheckConsistency()
{
    // Occurrences of each duplicated normal name, in the order the names
    // first occur; the report is the one a pairwise scan gives: a name met n
    // times counts n(n-1)/2 pairs and lists the module of each earlier
    // occurrence once per later one.
    struct Occurrences {
        std::string name;
        // Pointers to the modules' own names, usable because no module is changed or deleted
        // during the call.
        std::vector<char const*> modules;
    };
    std::vector<Occurrences> names;
    // Maps a name to its position in `names`; a position stays right when the vector grows, which
    // a pointer to the element would not.
    FoldedMap<size_t> byName;
    for (CLList const* list : { &m_normalModules, &m_indirectModules })
        for (CNode const* node = list->GetHeadNode(); node; node = node->next) {
            auto const* module = static_cast<CFVModule const*>(node->item);
            for (CNode const* fileNode = module->m_normalFiles.GetHeadNode(); fileNode; fileNode = fileNode->next) {
                auto const* file = static_cast<CFVNormFile const*>(fileNode->item);
                if (file->HaveNormName() != 1)
                    continue;
                // emplace either adds the name with the position it is about to get or finds the
                // earlier entry and leaves it unchanged, so `at->second` is the right position in
                // both cases.
                auto const [at, added] = byName.emplace(std::string_view(file->GetNormName()), names.size());
                if (added)
                    names.push_back({ file->GetNormName(), {} });
                names[at->second].modules.push_back(module->GetModName());
            }
        }
    std::string report;
    size_t listed = 0;
    bool more = false;
    for (Occurrences const& entry : names) {
        size_t const n = entry.modules.size();
        if (n < 2)
            continue;
        // At most 11 names are listed. A twelfth repeated name only sets `more`, so a report of
        // exactly 11 ends without the closing remark.
        if (listed == 11) {
            more = true;
            break;
        }
        report += entry.name;
        report += "\t\t\t(num:" + std::to_string(n * (n - 1) / 2) + " ";
        // Writes the module of the earlier occurrence for each pair. A name met in modules A, B
        // and C has n = 3, which gives num:3 and the list A A B; one met in A and B gives num:1
        // and A.
        for (size_t i = 0; i + 1 < n; ++i)
            for (size_t j = i + 1; j < n; ++j) {
                report += ' ';
                report += entry.modules[i];
            }
        report += ")\n";
        ++listed;
    }
    if (listed == 0)
        return 1;
    return log.Error(
        "More than one instance of the following files was found:\n%s%s.", report.c_str(), more ? "More..." : "");
}

// ---- cursors ----

int32_t CFVModuleHandler::FetchNormalModule()
{
    // Makes the module under the list's cursor current. With none there it gives 0 and the old
    // current module stays, so a loop has to test the result. The current files are not touched
    // and may belong to another module afterwards.
    auto* module = static_cast<CFVModule*>(m_normalModules.Get());
    if (!module)
        return 0;
    m_currentModule = module;
    return 1;
}

int32_t CFVModuleHandler::FetchIndirectModule()
{
    // Both module fetches set the same current module, so one made here replaces one made from the
    // normal list.
    auto* module = static_cast<CFVModule*>(m_indirectModules.Get());
    if (!module)
        return 0;
    m_currentModule = module;
    return 1;
}

CFVModule* CFVModuleHandler::NeedModule(char const* operation) const
{
    // The guard shared by the methods that work on the current module: it logs under the caller's
    // name, so on null the caller just returns its failure value.
    if (!m_currentModule)
        log.Error("CFVModuleHandler::%s: current module is not set", operation);
    return m_currentModule;
}

CFVNormFile* CFVModuleHandler::NeedNormalFile(char const* operation) const
{
    if (!m_currentNormalFile)
        log.Error("CFVModuleHandler::%s: current normal file is not set", operation);
    return m_currentNormalFile;
}

int32_t CFVModuleHandler::NormalFile_First()
{
    // First, Exists and Next touch only the cursor in the current module's file list; the current
    // file stays until NormalFile_Fetch takes the entry under the cursor. A walk therefore runs
    // First, then Fetch and Next for as long as Exists holds.
    CFVModule* module = NeedModule("NormalFile_First");
    return module ? module->m_normalFiles.First() : 0;
}

int32_t CFVModuleHandler::NormalFile_Exists()
{
    CFVModule* module = NeedModule("NormalFile_Exists");
    return module ? module->m_normalFiles.Exists() : 0;
}

int32_t CFVModuleHandler::NormalFile_Next()
{
    // The cursor belongs to the module, so changing the current module and coming back resumes the
    // walk where it stopped.
    CFVModule* module = NeedModule("NormalFile_Next");
    return module ? module->m_normalFiles.Next() : 0;
}

int32_t CFVModuleHandler::NormalFile_Fetch()
{
    CFVModule* module = NeedModule("NormalFile_Fetch");
    // With no entry under the cursor the current file stays what it was, and the 0 is not logged.
    if (!module || !module->m_normalFiles.Exists())
        return 0;
    m_currentNormalFile = static_cast<CFVNormFile*>(module->m_normalFiles.Get());
    m_currentNormalFileModule = module;
    return 1;
}

int32_t CFVModuleHandler::IndirectFile_First()
{
    // The indirect files have a list and cursor of their own, so this walk can run beside one over
    // the same module's normal files.
    CFVModule* module = NeedModule("IndirectFile_First");
    return module ? module->m_indirectFiles.First() : 0;
}

int32_t CFVModuleHandler::IndirectFile_Exists()
{
    CFVModule* module = NeedModule("IndirectFile_Exists");
    return module ? module->m_indirectFiles.Exists() : 0;
}

int32_t CFVModuleHandler::IndirectFile_Next()
{
    CFVModule* module = NeedModule("IndirectFile_Next");
    return module ? module->m_indirectFiles.Next() : 0;
}

int32_t CFVModuleHandler::IndirectFile_Fetch()
{
    CFVModule* module = NeedModule("IndirectFile_Fetch");
    if (!module || !module->m_indirectFiles.Exists())
        return 0;
    m_currentIndirectFile = static_cast<CFVIndFile*>(module->m_indirectFiles.Get());
    // IndirectFile_SetName relies on this owner to reach the right name index after the current
    // module has changed.
    m_currentIndirectFileModule = module;
    return 1;
}

int32_t CFVModuleHandler::FetchRestartFile()
{
    // Unlike the module fetches, this overwrites the pointer even when the cursor has no entry, so
    // afterwards no restart file is current. The site and patch fetches work the same way.
    m_currentRestartFile = static_cast<SRestartFile*>(m_restartFiles.Get());
    return m_currentRestartFile ? 1 : 0;
}

int32_t CFVModuleHandler::FetchFtpSite()
{
    m_currentFtpSite = static_cast<SFtpSite*>(m_ftpSites.Get());
    return m_currentFtpSite ? 1 : 0;
}

int32_t CFVModuleHandler::FetchPatchFile()
{
    m_currentPatchFile = static_cast<SPatchFile*>(m_patchFiles.Get());
    return m_currentPatchFile ? 1 : 0;
}

// ---- current module ----

#define CURRENT_MODULE_GET(Name, Type, Getter)                                                                         \
    Type CFVModuleHandler::CurrModule_Get##Name()                                                                      \
    {                                                                                                                  \
        CFVModule* module = NeedModule("CurrModule_Get" #Name);                                                        \
        return module ? module->Getter() : static_cast<Type>(0);                                                       \
    }
// Without a current module the getters log and give null or 0, so a 0 may be a stored value or a
// missing module. The texts point into the module and last until that text is changed or the
// module is deleted.
CURRENT_MODULE_GET(Name, char const*, GetModName)
CURRENT_MODULE_GET(Desc, char const*, GetModDesc)
CURRENT_MODULE_GET(Mode, int32_t, GetModMode)
CURRENT_MODULE_GET(ForceDownload, int32_t, GetModForceDownload)
CURRENT_MODULE_GET(ValidState, int32_t, GetModValidState)
CURRENT_MODULE_GET(ClassName, char const*, GetModClassName)
CURRENT_MODULE_GET(PackedFileName, char const*, GetModPackedFileName)
CURRENT_MODULE_GET(PackedFileSize, int32_t, GetModPackedFileSize)
CURRENT_MODULE_GET(PackedFileCRC, uint32_t, GetModPackedFileCRC)
#undef CURRENT_MODULE_GET

#define CURRENT_MODULE_SET(Name, Type, Setter)                                                                         \
    int32_t CFVModuleHandler::CurrModule_Set##Name(Type value)                                                         \
    {                                                                                                                  \
        CFVModule* module = NeedModule("CurrModule_Set" #Name);                                                        \
        if (!module)                                                                                                   \
            return 0;                                                                                                  \
        module->Setter(value);                                                                                         \
        return 1;                                                                                                      \
    }
CURRENT_MODULE_SET(Desc, char const*, SetModDesc)
CURRENT_MODULE_SET(ClassName, char const*, SetModClassName)
CURRENT_MODULE_SET(PackedFileName, char const*, SetModPackedFileName)
CURRENT_MODULE_SET(PackedFileSize, int32_t, SetModPackedFileSize)
CURRENT_MODULE_SET(PackedFileCRC, uint32_t, SetModPackedFileCRC)
CURRENT_MODULE_SET(Mode, int32_t, SetModMode)
CURRENT_MODULE_SET(ForceDownload, int32_t, SetModForceDownload)
CURRENT_MODULE_SET(ValidState, int32_t, SetModValidState)
CURRENT_MODULE_SET(NewGameUntil, char const*, SetModNewGameUntil)
#undef CURRENT_MODULE_SET

int32_t CFVModuleHandler::CurrModule_SetName(char const* name)
{
    // Written out and not generated like the other setters, because a rename also touches the
    // module index. A null name gives 0 without a log entry of its own.
    CFVModule* module = NeedModule("CurrModule_SetName");
    if (!module || !name)
        return 0;
    // Finding the module itself is no clash: the new name may differ from the old one only in ways
    // the folding ignores.
    CFVModule const* clash = m_moduleIndex.Find(name);
    if (clash && clash != module)
        return log.Error("CFVModuleHandler::CurrModule_SetName: modulename already exists (moduleName:%s)", name);
    // Out under the old name, back in under the new one. Changing m_name while the module is filed
    // would leave its entry under a name it no longer has.
    m_moduleIndex.Erase(module);
    module->m_name = name;
    m_moduleIndex.Insert(module);
    return 1;
}

// ---- current normal file ----

#define NORMAL_FILE_VALUE(Name, Type, Have, SetState, Get, Set)                                                        \
    int32_t CFVModuleHandler::NormalFile_Have##Name()                                                                  \
    {                                                                                                                  \
        CFVNormFile* file = NeedNormalFile("NormalFile_Have" #Name);                                                   \
        return file ? file->Have() : 0;                                                                                \
    }                                                                                                                  \
    Type CFVModuleHandler::NormalFile_Get##Name()                                                                      \
    {                                                                                                                  \
        CFVNormFile* file = NeedNormalFile("NormalFile_Get" #Name);                                                    \
        return file ? file->Get() : static_cast<Type>(0);                                                              \
    }
// For each value one method returns the have-flag and another the value itself. Without a current
// file both log and give 0 or null, so a flag of 0 does not show that a file is current.
NORMAL_FILE_VALUE(NormalName, char const*, HaveNormName, SetNormNameState, GetNormName, SetNormName)
NORMAL_FILE_VALUE(NormalCRC, uint32_t, HaveNormCRC, SetNormCRCState, GetNormCRC, SetNormCRC)
NORMAL_FILE_VALUE(NormalFileSize, uint32_t, HaveNormFileSize, SetNormFileSizeState, GetNormFileSize, SetNormFileSize)
NORMAL_FILE_VALUE(PackedName, char const*, HavePackedName, SetPackedNameState, GetPackedName, SetPackedName)
NORMAL_FILE_VALUE(PackedCRC, uint32_t, HavePackedCRC, SetPackedCRCState, GetPackedCRC, SetPackedCRC)
NORMAL_FILE_VALUE(
    PackedFileSize, uint32_t, HavePackedFileSize, SetPackedFileSizeState, GetPackedFileSize, SetPackedFileSize)
#undef NORMAL_FILE_VALUE

#define NORMAL_FILE_NUMBER_SET(Name, SetState, Set)                                                                    \
    int32_t CFVModuleHandler::NormalFile_Set##Name##State(int32_t have)                                                \
    {                                                                                                                  \
        CFVNormFile* file = NeedNormalFile("NormalFile_Set" #Name "State");                                            \
        if (!file)                                                                                                     \
            return 0;                                                                                                  \
        file->SetState(have);                                                                                          \
        return 1;                                                                                                      \
    }                                                                                                                  \
    int32_t CFVModuleHandler::NormalFile_Set##Name(uint32_t value)                                                     \
    {                                                                                                                  \
        CFVNormFile* file = NeedNormalFile("NormalFile_Set" #Name);                                                    \
        return file ? file->Set(value) : 0;                                                                            \
    }
NORMAL_FILE_NUMBER_SET(NormalCRC, SetNormCRCState, SetNormCRC)
NORMAL_FILE_NUMBER_SET(NormalFileSize, SetNormFileSizeState, SetNormFileSize)
NORMAL_FILE_NUMBER_SET(PackedCRC, SetPackedCRCState, SetPackedCRC)
NORMAL_FILE_NUMBER_SET(PackedFileSize, SetPackedFileSizeState, SetPackedFileSize)
#undef NORMAL_FILE_NUMBER_SET

// The name setters take the file out of its module's indexes while its names
// change, and put it back under the new ones.
#define NORMAL_FILE_NAME_SET(Name, SetState, Set)                                                                      \
    int32_t CFVModuleHandler::NormalFile_Set##Name##State(int32_t have)                                                \
    {                                                                                                                  \
        CFVNormFile* file = NeedNormalFile("NormalFile_Set" #Name "State");                                            \
        if (!file)                                                                                                     \
            return 0;                                                                                                  \
        UnindexNormalFile(*m_currentNormalFileModule, *file);                                                          \
        file->SetState(have);                                                                                          \
        IndexNormalFile(*m_currentNormalFileModule, *file);                                                            \
        return 1;                                                                                                      \
    }                                                                                                                  \
    int32_t CFVModuleHandler::NormalFile_Set##Name(char const* name)                                                   \
    {                                                                                                                  \
        CFVNormFile* file = NeedNormalFile("NormalFile_Set" #Name);                                                    \
        if (!file)                                                                                                     \
            return 0;                                                                                                  \
        UnindexNormalFile(*m_currentNormalFileModule, *file);                                                          \
        int32_t const result = file->Set(name);                                                                        \
        IndexNormalFile(*m_currentNormalFileModule, *file);                                                            \
        return result;                                                                                                 \
    }
NORMAL_FILE_NAME_SET(NormalName, SetNormNameState, SetNormName)
NORMAL_FILE_NAME_SET(PackedName, SetPackedNameState, SetPackedName)
#undef NORMAL_FILE_NAME_SET

int32_t CFVModuleHandler::NormalFile_RealFile_GetNormCRC(uint32_t& crc)
{
    // With no current file this returns 0 and leaves `crc` as it was, so the result has to be
    // tested before the value is used. The packed CRC and size methods below behave alike.
    CFVNormFile* file = NeedNormalFile("NormalFile_RealFile_GetNormCRC");
    return file ? file->RealFile_GetNormCRC(crc) : 0;
}

int32_t CFVModuleHandler::NormalFile_Realfile_ExistsPackedName()
{
    // A 0 can also mean that no file is current; the log entry tells that case apart.
    CFVNormFile* file = NeedNormalFile("NormalFile_Realfile_ExistsPackedName");
    return file ? file->Realfile_ExistsPackedName() : 0;
}

int32_t CFVModuleHandler::NormalFile_RealFile_GetPackedCRC(uint32_t& crc)
{
    CFVNormFile* file = NeedNormalFile("NormalFile_RealFile_GetPackedCRC");
    return file ? file->RealFile_GetPackedCRC(crc) : 0;
}

int32_t CFVModuleHandler::NormalFile_RealFile_GetPackedFileSize(uint32_t& size)
{
    CFVNormFile* file = NeedNormalFile("NormalFile_RealFile_GetPackedFileSize");
    return file ? file->RealFile_GetPackedFileSize(size) : 0;
}

// ---- current indirect file ----

char const* CFVModuleHandler::IndirectFile_GetName()
{
    // The text returned points into the file and lasts until the file is renamed or deleted.
    if (!m_currentIndirectFile) {
        log.Error("CFVModuleHandler::IndirectFile_GetName: current indirect file is not set");
        return nullptr;
    }
    return m_currentIndirectFile->GetFileName();
}

int32_t CFVModuleHandler::IndirectFile_SetName(char const* name)
{
    if (!m_currentIndirectFile)
        return log.Error("CFVModuleHandler::IndirectFile_SetName: current indirect file is not set");
    // SetFileName logs the null and returns 0. Handing it over before the index is touched keeps
    // the file filed under its old name.
    if (!name)
        return m_currentIndirectFile->SetFileName(name);
    // The module the file was fetched from, which need not be the current one any more.
    CFVModule& module = *m_currentIndirectFileModule;
    module.m_indirectNameIndex.Erase(m_currentIndirectFile);
    m_currentIndirectFile->SetFileName(name);
    module.m_indirectNameIndex.Insert(m_currentIndirectFile);
    return 1;
}

// Deletes the file under the cursor of the current module's indirect list, which is not
// necessarily the one fetched last. A cursor without an entry is logged and gives 0.
int32_t CFVModuleHandler::IndirectFile_Delete()
{
    CFVModule* module = NeedModule("IndirectFile_Delete");
    if (!module)
        return 0;
    auto* file = static_cast<CFVIndFile*>(module->m_indirectFiles.Get());
    if (!file)
        return log.Error("CFVModuleHandler::IndirectFile_Delete: no indirect file under the cursor");
    // Index and list let go of the file before it is destroyed, as both refer to it.
    module->m_indirectNameIndex.Erase(file);
    module->m_indirectFiles.Delete();
    delete file;
    // Cleared whichever file was current, so IndirectFile_Fetch has to be called before the next
    // IndirectFile_GetName or IndirectFile_SetName.
    m_currentIndirectFile = nullptr;
    m_currentIndirectFileModule = nullptr;
    return 1;
}
