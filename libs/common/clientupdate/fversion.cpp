/*
 * Checks installed files against a server module list, downloads or marks what differs, and keeps
 * the local list and module statuses in step. FVersion_ValidateFiles takes the update lock, loads
 * both lists and runs one or two passes over them. An online run begins with a pass that books
 * downloads and hands them to CUpdateDownloadPhase; the second pass, or the single offline one,
 * checks again and stores the statuses. Run calls CheckModule, which calls CheckFile to compare
 * server list, local list and disk for one file. The run state and the local document carry
 * results from pass to pass.
 */
#include "common/clientupdate/fversion.h"

#include "common/clientupdate/diskinventory.h"
#include "common/clientupdate/fversioncallbacks.h"
#include "common/clientupdate/fvindfile.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/fvnormfile.h"
#include "common/clientupdate/gamestxtcfvmodule.h"
#include "common/clientupdate/installtransaction.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "common/clientupdate/serverlistcheck.h"
#include "common/clientupdate/updatedownloadphase.h"
#include "common/clientupdate/updatelock.h"
#include "groundwork/checksum/crc32.h"
#include "groundwork/container/node.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "platform/file/atomicreplace.h"
#include "platform/system/errortext.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

ox::log::Log const log("clientupdate.fversion");

// One listed game module in a pass.
struct StatusEntry {
    // Borrowed from the list of games, which must outlive the pass.
    GamestxtCFVModule const* module;
    GameStatus current;
    // Starts as installed, so a module ends the pass as installed unless CheckFile finds a file of
    // it that needs work.
    GameStatus next { GAME_INSTALLED };
    // Scratch value for the file being checked: CheckFile sets it anew on each entry before
    // reading it.
    bool usesFile { false };
};

// The status of a module with a bad file. One that was not fully installed goes back to
// uninstalled; the others become dirty. It depends only on the status read at the start of the
// pass, so applying it again for further files changes nothing.
GameStatus Dirtied(GameStatus current)
{
    return current == GAME_UNINSTALLED || current == GAME_INSTALLING ? GAME_UNINSTALLED : GAME_DIRTY;
}

// Files whose CRC is checked on disk even when the lists agree: programs,
// libraries, "so" and extension-less names, and resource files.
bool IsCheckedOnDisk(char const* name)
{
    std::string const text = name;
    size_t const slash = text.find_last_of("/\\");
    size_t const dot = text.rfind('.');
    // A dot before the last slash belongs to a folder: in "bin.d/tool" the dot is at 3 and the
    // slash at 5, so the name has no extension and is checked.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return true;
    char const* extension = text.c_str() + dot + 1;
    return strcasecmp(extension, "dll") == 0 || strcasecmp(extension, "exe") == 0 || strcasecmp(extension, "xrs") == 0
        || strcasecmp(extension, "so") == 0;
}

bool ModuleNamesIndirectFile(CFVModule const* module, char const* file)
{
    // Null is accepted so that the result of NormalModuleNamed can be passed straight in; a module
    // that is not in the list names no file.
    if (!module)
        return false;
    for (CNode* node = module->IndirectFiles().GetHeadNode(); node; node = node->next)
        if (strcasecmp(static_cast<CFVIndFile const*>(node->item)->GetFileName(), file) == 0)
            return true;
    return false;
}

CFVModule* NormalModuleNamed(CFVModuleHandler const& list, char const* name)
{
    // Module names are compared with their case here, while file names in this code are compared
    // without it.
    for (CNode* node = list.NormalModules().GetHeadNode(); node; node = node->next)
        if (strcmp(static_cast<CFVModule*>(node->item)->GetModName(), name) == 0)
            return static_cast<CFVModule*>(node->item);
    return nullptr;
}

// One pass over the lists and the disk.
class CFVersionPass {
public:
    CFVersionPass(CKCBL& serverDocument, CKCBL& localDocument, CServerListCheck const& check, bool firstPass,
        SFVersionRunState& state, int onlyListed, int installAll, BList<GamestxtCFVModule>* games, int kpkPacking,
        std::string writeRoot, bool keepStatuses = false)
        : m_serverDocument(serverDocument)
        , m_localDocument(localDocument)
        , m_check(check)
        , m_firstPass(firstPass)
        , m_state(state)
        , m_onlyListed(onlyListed)
        , m_installAll(installAll)
        , m_games(games)
        , m_kpkPacking(kpkPacking)
        , m_writeRoot(std::move(writeRoot))
        , m_keepStatuses(keepStatuses)
    {
    }

    int32_t Run();

private:
    // Needs a non-null m_games; FVersion_ValidateFiles puts its own list there when the caller
    // gave none.
    bool IsListed(char const* name) const
    {
        for (GamestxtCFVModule* module : *m_games)
            if (strcmp(module->GetModName(), name) == 0)
                return true;
        return false;
    }
    // Ends the pass after an error in the file checks.
    int32_t FailChecks(char const* line)
    {
        // CheckEnd is called here because Run returns at once when a check fails and never reaches
        // its own call. The 0 lets a caller report and leave in one statement.
        log.Error("%s", line);
        fversion::CheckEnd()();
        return 0;
    }
    // Both return 0 only when the whole pass must end. A file that differs is no failure: it sets
    // needsWork, which they never clear, so one bad file is enough to mark the module.
    int32_t CheckModule(CFVModule* module, bool indirect, bool& needsWork);
    int32_t CheckFile(CFVModule* module, bool indirect, CFVNormFile const& file, bool& needsWork);

    CKCBL& m_serverDocument;
    CKCBL& m_localDocument;
    CServerListCheck const& m_check;
    bool m_firstPass;
    // Shared by both passes: the second one learns from it which restart files the first has
    // unpacked.
    SFVersionRunState& m_state;
    int m_onlyListed;
    int m_installAll;
    BList<GamestxtCFVModule>* m_games;
    int m_kpkPacking;
    std::string m_writeRoot;
    bool m_keepStatuses;

    CFVModuleHandler m_server;
    // Working copy of the local list. CheckFile edits it, and Run writes it back to
    // m_localDocument only when the pass succeeds.
    CFVModuleHandler m_local;
    CDiskInventory m_inventory;
    std::vector<StatusEntry> m_statuses;
    // Downloads booked by CheckFile, in the first pass only; Run moves them into the download
    // phase.
    std::vector<std::unique_ptr<SFVersionDownloadItem>> m_booked;
};

int32_t CFVersionPass::Run()
{
    // Taken once per pass, so the second pass sees the files that the first one installed.
    m_inventory.BuildForCurrentFolder();
    CKCBLModStatus* const status = CKCBLModStatus::Instance();
    // The statuses are read before any check, since Dirtied works from the old value. Modules with
    // an empty name are left out.
    for (GamestxtCFVModule* module : *m_games)
        if (*module->GetModName())
            m_statuses.push_back({ module, status->GetFlagForThisModule(module->GetModName()) });
    // Describes this pass alone from here on. It becomes 1 when a file or the local list proves
    // wrong, and after the last pass it helps decide whether the local list is saved.
    m_state.secondPassNeeded = 0;

    if (!fversion::ValidateCallbacks())
        return log.Error("ValidateCallbacks failed.");
    // Only the first pass downloads, so an offline run does without the online callbacks.
    if (m_firstPass && !fversion::ValidateOnlineCallbacks())
        return log.Error("ValidateCallbacks failed.");

    fversion::LoadStart()();
    if (!m_server.ReadModuleList(m_serverDocument, 1, m_kpkPacking)) {
        // Each way out after LoadStart calls LoadEnd, so the two callbacks stay paired on failure
        // too.
        fversion::LoadEnd()();
        return log.Error("Could not ReadModuleList for servermap");
    }
    if (!m_local.ReadModuleList(m_localDocument, 1, m_kpkPacking)) {
        fversion::LoadEnd()();
        return log.Error("Could not ReadModuleList for localfilemap");
    }
    fversion::LoadEnd()();

    // Modules known only to the server are added to the local list without files, so that
    // CheckFile has a module to add its entries to. Their files are then missing from the local
    // list and count as different.
    for (CLList const* modules : { &m_server.NormalModules(), &m_server.IndirectModules() }) {
        bool const indirect = modules == &m_server.IndirectModules();
        for (CNode* node = modules->GetHeadNode(); node; node = node->next) {
            auto const* module = static_cast<CFVModule const*>(node->item);
            if (m_local.FindModule(module->GetModName()))
                continue;
            char const* const packed = *module->GetModPackedFileName() ? module->GetModPackedFileName() : nullptr;
            if (!m_local.AddModule(module->GetModName(), module->GetModDesc(), module->GetModClassName(), packed,
                    indirect ? -1 : module->GetModPackedFileSize(), indirect ? 0 : module->GetModPackedFileCRC(),
                    module->GetModMode(), module->GetModForceDownload()))
                return log.Error("localFilemap.AddModule failed.");
        }
    }

    int const total = static_cast<int>(m_games->GetCount()) + m_server.IndirectModules().GetNumNodes();
    if (!fversion::CheckStartModules()(total))
        return log.Error("sysFunc_CheckStart function failed");

    int checked = 0;
    for (CLList const* modules : { &m_server.NormalModules(), &m_server.IndirectModules() }) {
        bool const indirect = modules == &m_server.IndirectModules();
        if (indirect)
            log.Info("Validate files: Switching from normal modules to indirect modules.\n");
        for (CNode* node = modules->GetHeadNode(); node; node = node->next) {
            auto* module = static_cast<CFVModule*>(node->item);
            // Indirect modules are not filtered here; CheckFile passes over those of their files
            // that no listed game module names.
            if (indirect) {
                log.Info("Validate files: Checking module %s (indirect module).\n", module->GetModName());
            } else if ((module->GetModForceDownload() && !m_onlyListed) || IsListed(module->GetModName())) {
                log.Info("Validate files: Checking module %s.\n", module->GetModName());
            } else {
                log.Info("Validate files: Skipping module %s.\n", module->GetModName());
                continue;
            }
            bool needsWork = false;
            if (!CheckModule(module, indirect, needsWork))
                return 0;
            if (needsWork) {
                if (!indirect) {
                    // An indirect module has no status of its own; CheckFile has already marked
                    // the game modules that use its file.
                    for (auto& entry : m_statuses)
                        if (strcmp(entry.module->GetModName(), module->GetModName()) == 0)
                            entry.next = Dirtied(entry.current);
                    log.Info("Validate files: setting module  %s to GAME_DIRTY.\n", module->GetModName());
                }
                m_state.secondPassNeeded = 1;
            }
            // Skipped modules do not advance the count, because the loop continues before this
            // line.
            fversion::CheckProgressModuleDone()(++checked, total);
        }
    }
    if (!fversion::CheckEnd()())
        return log.Error("sysFunc_CheckEnd function failed");

    // The first pass stores no statuses: what it downloads may still mend a module, and the second
    // pass judges the result. If the phase fails, the local document is left as this pass found
    // it.
    if (m_firstPass) {
        CUpdateDownloadPhase phase(m_server, m_check, m_games, m_installAll, m_writeRoot, m_state);
        if (!phase.Run(std::move(m_booked)))
            return 0;
    } else {
        for (auto const& entry : m_statuses) {
            // Reported once for each forced module that still needs work, even when the statuses
            // themselves are kept.
            if (entry.next != GAME_INSTALLED && entry.module->GetModForceDownload())
                fversion::MissingCriticalFiles()();
            // After a rolled-back install the statuses stay as they were.
            if (m_keepStatuses)
                continue;
            if (!status->SetFlagForThisModule(entry.module->GetModName(), entry.next))
                return log.Error("SetFlagForThisModule function failed: Unable to change");
        }
    }
    // Updates the document in memory only. The second pass reads its local list from there, and
    // FVersion_ValidateFiles writes it to disk.
    if (!m_local.WriteModuleList(m_localDocument, 1))
        return log.Error("FVersion: Unable to write the local list");
    return 1;
}

int32_t CFVersionPass::CheckModule(CFVModule* module, bool indirect, bool& needsWork)
{
    // A module without files succeeds with a count of 0. The first failing file ends the loop, and
    // the remaining files are not looked at.
    int const files = module->NormalFiles().GetNumNodes();
    fversion::CheckStartFiles()(files);
    int handled = 0;
    for (CNode* node = module->NormalFiles().GetHeadNode(); node; node = node->next) {
        if (!CheckFile(module, indirect, *static_cast<CFVNormFile const*>(node->item), needsWork))
            return 0;
        fversion::CheckProgressFileDone()(++handled, files);
    }
    return 1;
}

int32_t CFVersionPass::CheckFile(CFVModule* module, bool indirect, CFVNormFile const& file, bool& needsWork)
{
    char const* const moduleName = module->GetModName();
    // Such a file counts as done: neither its disk copy nor its local entry is compared, so it
    // cannot make its module dirty in the second pass.
    if (file.HaveNormName() && m_state.unpackedRestartFiles.count(file.GetNormName())) {
        log.Info("Skipping restart file %s: we have just downloaded it.", file.GetNormName());
        return 1;
    }
    // The server entry must have all six fields. One gap ends the whole pass, before this file is
    // looked up on disk or in the local list.
    if (!file.HaveNormName())
        return FailChecks("Serverfilemap file doesn't have normal name");
    if (!file.HaveNormCRC())
        return FailChecks("Serverfilemap file doesn't have normal crc");
    if (!file.HaveNormFileSize())
        return FailChecks("Serverfilemap file doesn't have normal filesize");
    if (!file.HavePackedName())
        return FailChecks("Serverfilemap file doesn't have packed name");
    if (!file.HavePackedCRC())
        return FailChecks("Serverfilemap file doesn't have packed crc");
    if (!file.HavePackedFileSize())
        return FailChecks("Serverfilemap file doesn't have packed filesize");
    char const* const name = file.GetNormName();
    uint32_t const serverCRC = file.GetNormCRC();
    uint32_t const serverSize = file.GetNormFileSize();

    // Decides whether a bad file is downloaded without installAll. For an indirect file it also
    // becomes true when one listed module that uses the file is forced.
    bool forced = module->GetModForceDownload() != 0;
    if (indirect) {
        bool named = false;
        // No early exit once a user is found: usesFile must be right on each entry, as it later
        // selects the modules to mark.
        for (auto& entry : m_statuses) {
            entry.usesFile = ModuleNamesIndirectFile(NormalModuleNamed(m_server, entry.module->GetModName()), name);
            named = named || entry.usesFile;
            if (entry.usesFile && entry.module->GetModForceDownload())
                forced = true;
        }
        // No module being checked needs this file, so it is left alone even if it is missing or
        // old.
        if (!named)
            return 1;
    } else {
        for (auto& entry : m_statuses)
            entry.usesFile = strcmp(entry.module->GetModName(), moduleName) == 0;
    }

    uint64_t diskSize = 0;
    // The size comes from the inventory, so the file need not be opened unless its CRC is wanted.
    bool const onDisk = m_inventory.Find(name, diskSize);
    bool haveDiskCRC = false;
    uint32_t diskCRC = 0;
    // Reads the file on first need and keeps the CRC, so the checks below cost one read between
    // them. A failed read is not remembered; the next call tries again.
    auto const readDiskCRC = [&]() {
        if (!haveDiskCRC && xCalcFileCrc(name, diskCRC))
            haveDiskCRC = true;
        return haveDiskCRC;
    };

    // Stays true when the local list lacks the module or the file, which sends the file on to the
    // disk comparison below.
    bool dirty = true;
    // The two look-ups also select the entry that GetCurrNormalFile returns, so they must come
    // right before it.
    if (m_local.FindModule(moduleName) && m_local.FindFile(name)) {
        CFVNormFile* const local = m_local.GetCurrNormalFile();
        if (!local->HaveNormName())
            return FailChecks("Localfilemap file doesn't have normal name");
        if (!local->HaveNormCRC())
            return FailChecks("Localfilemap file doesn't have normal crc");
        if (!local->HaveNormFileSize())
            return FailChecks("Localfilemap file doesn't have normal filesize");
        if (strcasecmp(local->GetNormName(), name) != 0)
            return FailChecks("Impossible error, localfilename and serverfilename isn't equal");
        // The lists are compared first. For a file that IsCheckedOnDisk leaves out, this result
        // stands as long as the file is present.
        dirty = local->GetNormCRC() != serverCRC || local->GetNormFileSize() != serverSize;
        if (onDisk) {
            if (IsCheckedOnDisk(name)) {
                // An unreadable file ends the pass here, whereas in the comparison further down it
                // merely counts as not matching.
                if (!readDiskCRC())
                    return FailChecks("localFilemap.NormalFile_RealFile_GetNormCRC returned error");
                // The local entry is set to what the disk holds and the file judged again. With
                // CRC A in the local list but B on disk and on the server, and equal sizes, dirty
                // turns false: nothing is downloaded, yet the flag is set because the list has
                // changed.
                if (diskCRC != local->GetNormCRC()) {
                    m_state.secondPassNeeded = 1;
                    local->SetNormCRC(diskCRC);
                    // The list keeps 32-bit sizes; a larger file never matches.
                    local->SetNormFileSize(diskSize > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(diskSize));
                    // Uses the full 64-bit size, not the capped one: a 5 GiB file is listed as
                    // 4294967295 bytes but compared with its real length.
                    dirty = diskCRC != serverCRC || diskSize != serverSize;
                }
            }
        } else {
            // Listed but gone from disk: the entry is dropped. The name is copied first because it
            // is still needed after its entry has been removed.
            std::string const localName = local->GetNormName();
            if (!m_local.RemoveNormalFile(moduleName, 1, localName.c_str(), 0, nullptr))
                return FailChecks("localFilemap.RemoveNormalFile function failed");
            // Normal modules refer to an indirect file by name, so those references in the local
            // list must go as well, whether or not the module is being checked.
            if (indirect) {
                for (CNode* node = m_local.NormalModules().GetHeadNode(); node; node = node->next) {
                    auto const* owner = static_cast<CFVModule const*>(node->item);
                    if (ModuleNamesIndirectFile(owner, localName.c_str())
                        && !m_local.RemoveIndirectFile(owner->GetModName(), localName.c_str()))
                        return FailChecks("Unable to remove normal file");
                }
            }
            m_state.secondPassNeeded = 1;
            dirty = true;
        }
    }
    if (!dirty)
        return 1;

    m_state.secondPassNeeded = 1;
    // The cheap tests come first: a file that is missing or has the wrong size is rejected without
    // being read.
    if (onDisk && diskSize == serverSize && readDiskCRC() && diskCRC == serverCRC) {
        // The disk is right; only the local list was wrong.
        if (m_local.FindModule(moduleName) && m_local.FindFile(name)) {
            // The old entry is removed before the new one is added, so the file is not listed
            // twice. The name is copied since removal takes the entry away.
            std::string const localName = m_local.GetCurrNormalFile()->GetNormName();
            if (!m_local.RemoveNormalFile(moduleName, 1, localName.c_str(), 0, nullptr))
                return FailChecks("localFilemap.RemoveNormalFile function failed");
        }
        // The entry records name, CRC and size of the unpacked file and no packed data. The server
        // size equals the disk size here and fits 32 bits.
        if (!m_local.AddNormalFile(moduleName, 1, name, 1, diskCRC, 1, serverSize, 0, nullptr, 0, 0, 0, 0))
            return FailChecks("localFilemap.AddNormalFile function failed");
        if (indirect) {
            // The server list says which modules use the file. A reference already in the local
            // list is removed before it is added again, to avoid a second one.
            for (CNode* node = m_server.NormalModules().GetHeadNode(); node; node = node->next) {
                auto const* owner = static_cast<CFVModule const*>(node->item);
                if (!ModuleNamesIndirectFile(owner, name))
                    continue;
                CFVModule* const localOwner = NormalModuleNamed(m_local, owner->GetModName());
                if (ModuleNamesIndirectFile(localOwner, name))
                    m_local.RemoveIndirectFile(owner->GetModName(), name);
                if (!m_local.AddIndirectFile(owner->GetModName(), name))
                    return FailChecks("localFilemap.AddIndirectFile function failed");
            }
        }
        // needsWork and the statuses stay untouched: a module whose files are right does not
        // become dirty over a stale list.
        return 1;
    }

    // An indirect file can mark several modules, one for each listed module that uses it.
    for (auto& entry : m_statuses)
        if (entry.usesFile)
            entry.next = Dirtied(entry.current);
    needsWork = true;
    // In the second pass, or for an optional module without installAll, the bad file is only
    // marked and not fetched.
    if (!m_firstPass || !(forced || m_installAll))
        return 1;
    auto item = std::make_unique<SFVersionDownloadItem>();
    item->SetNormalFileName(name);
    item->SetPackedFileName(file.GetPackedName());
    item->normalCRC = serverCRC;
    item->normalFileSize = serverSize;
    item->packedCRC = file.GetPackedCRC();
    item->packedFileSize = file.GetPackedFileSize();
    // Several modules may list the same file; it is fetched once.
    for (auto const& booked : m_booked) {
        if (*booked == *item) {
            log.Info("Dupe found %s\n", booked->GetDestinationPackedFileName());
            return 1;
        }
    }
    // An installed old version may be patched instead of fetched whole.
    if (onDisk && readDiskCRC() && diskCRC != serverCRC) {
        int found = 0;
        m_server.FindDeltaPatch(name, diskCRC, item.get(), found);
    }
    m_booked.push_back(std::move(item));
    return 1;
}

// The game modules to check when the caller names none: each normal module
// whose stored status says it is there, and forced ones unless only listed
// modules count; the list ends up in reverse order.
bool BuildModuleList(CFVModuleHandler& server, BList<GamestxtCFVModule>& list, int onlyListed)
{
    // Also tidies the stored statuses before they are used: states left by an unfinished run are
    // turned into settled ones, so that a later pass starts from uninstalled, installed or dirty.
    CKCBLModStatus* const status = CKCBLModStatus::Instance();
    for (CNode* node = server.NormalModules().GetHeadNode(); node; node = node->next) {
        auto const* module = static_cast<CFVModule const*>(node->item);
        if (module->GetModMode() != CFVModule::kModeNormal)
            continue;
        GameStatus value = status->GetFlagForThisModule(module->GetModName());
        GameStatus stored = value;
        if (value == GAME_STATUS_NONE) {
            log.Info("Validate files: setting module  %s to GAME_UNINSTALLED.\n", module->GetModName());
            stored = GAME_UNINSTALLED;
        } else if (value == GAME_INSTALLING) {
            // An install that did not finish counts as not installed, while an update that did not
            // finish, below, leaves a module that is there but dirty.
            stored = GAME_UNINSTALLED;
        } else if (value == GAME_UPDATING) {
            stored = GAME_DIRTY;
        } else if ((value == GAME_INSTALLED || value == GAME_DIRTY) && !*module->GetModPackedFileName()) {
            stored = GAME_UNINSTALLED;
        }
        if (stored != value && !status->SetFlagForThisModule(module->GetModName(), stored))
            return log.Error("SetFlagForThisModule function failed: Unable to change");
        // A forced module is kept although it is not installed, so that the first pass can fetch
        // it. With onlyListed set, it is left out too.
        if (stored == GAME_UNINSTALLED && !(module->GetModForceDownload() && !onlyListed))
            continue;
        auto chosen = std::make_unique<GamestxtCFVModule>();
        chosen->SetModName(module->GetModName());
        chosen->SetModForceDownload(module->GetModForceDownload());
        for (CNode* file = module->NormalFiles().GetHeadNode(); file; file = file->next) {
            auto const* normal = static_cast<CFVNormFile const*>(file->item);
            auto* item = new SFVersionDownloadItem;
            // Only fields the server entry has are copied; the others keep the defaults of the
            // item.
            if (normal->HaveNormName())
                item->SetNormalFileName(normal->GetNormName());
            if (normal->HavePackedName())
                item->SetPackedFileName(normal->GetPackedName());
            if (normal->HavePackedCRC())
                item->packedCRC = normal->GetPackedCRC();
            if (normal->HavePackedFileSize())
                item->packedFileSize = normal->GetPackedFileSize();
            chosen->downloadFiles.Add(item);
        }
        for (CNode* file = module->IndirectFiles().GetHeadNode(); file; file = file->next) {
            auto* item = new SFVersionDownloadItem;
            item->SetNormalFileName(static_cast<CFVIndFile const*>(file->item)->GetFileName());
            chosen->indirectDownloadFiles.Add(item);
        }
        // Ownership passes to the list here; until then the smart pointer frees the module on an
        // early exit.
        list.AddHead(chosen.release());
    }
    return true;
}

} // namespace

// Returns 1 when all steps succeeded, otherwise 0. `games` may be null, in which case the modules
// are chosen by their stored status.
int32_t FVersion_ValidateFiles(char const* serverMapFile, char const* localMapFile, int32_t online, int onlyListed,
    int installAll, BList<GamestxtCFVModule>* games, int kpkPacking)
{
    if (!serverMapFile || !localMapFile)
        return log.Error("FVersion_ValidateFiles: No list file names");
    std::string root;
    if (!CInstallTransaction::WriteRoot(root))
        return 0;
    // Held until the function returns, so it covers recovery, both passes and the saving of the
    // list. It must be taken before Recover, which works on the same root.
    CUpdateLock lock(root);
    if (!lock.Held())
        return log.Error("FVersion_ValidateFiles: Unable to take the update lock for %s", root.c_str());
    // Comes before the lists and the disk are read, so that they are seen as recovery leaves them.
    CInstallTransaction::Recover(root);

    if (!xFileExists(serverMapFile))
        return log.Error("Servermap don't exist");
    CKCBL serverDocument;
    CFVModuleHandler server;
    CServerListCheck check;
    // Fills the document and the module list together. The list serves only to choose modules
    // below; each pass reads its own from the document.
    if (!check.CheckFile(serverMapFile, serverDocument, server))
        return log.Error(
            "FVersion_ValidateFiles Unable to load from file to kcblPacket for (filename: %s)", serverMapFile);

    // Declared at this level because `games` may point to it and both passes keep pointers to its
    // modules.
    BList<GamestxtCFVModule> ownList(true);
    if (!games) {
        if (!BuildModuleList(server, ownList, onlyListed))
            return 0;
        games = &ownList;
    }

    SFVersionRunState state;
    int32_t result = 1;
    state.secondPassNeeded = 1;
    CKCBL localDocument;
    // A missing local list is no error: the document stays empty, the files appear unlisted, and
    // those that are right on disk are simply entered again. A list that exists but cannot be
    // loaded ends the run.
    if (xFileExists(localMapFile) && !localDocument.Load(localMapFile))
        return log.Error(
            "FVersion_ValidateFiles Unable to load from file to kcblPacket for (filename: %s)", localMapFile);

    // Only the value 1 means online; other values, nonzero ones included, give a single offline
    // pass.
    if (online == 1) {
        log.Info("Validate files: Running online, running pass1 check.\n");
        CFVersionPass pass(
            serverDocument, localDocument, check, true, state, onlyListed, installAll, games, kpkPacking, root);
        // A failure is noted but does not end the run, so the second pass can still record what is
        // on disk.
        if (!pass.Run())
            result = 0;
    }
    // An online run whose first pass found nothing wrong stops there, and no pass then writes
    // statuses.
    if (online != 1 || state.secondPassNeeded == 1) {
        log.Info(online == 1 ? "Validate files: Running online, running pass2 check.\n"
                             : "Validate files: Running offline, running a single pass.\n");
        // After a failed first pass the last argument is true, which keeps the stored statuses. A
        // good second pass does not turn the result back to 1.
        CFVersionPass pass(serverDocument, localDocument, check, false, state, onlyListed, installAll, games,
            kpkPacking, root, result == 0);
        if (!pass.Run())
            result = 0;
    }
    // After a failure the old list file stays. An offline run that found no difference has nothing
    // new to write, while a successful online run saves in each case.
    if (result == 1 && (online == 1 || state.secondPassNeeded == 1)) {
        std::string path;
        std::string const text = localDocument.ExportString();
        if (!xWritePath(localMapFile, path) || !platform::ReplaceFileAtomically(path, text.data(), text.size()))
            return log.Error("FVersion_ValidateFiles  Unable to save kcblPacket to (filename: %s)", localMapFile);
    }
    // Done even when a pass failed, because BuildModuleList may have changed statuses; a failed
    // save alone makes the result 0.
    if (!CKCBLModStatus::Instance()->Save())
        result = 0;
    return result;
}
