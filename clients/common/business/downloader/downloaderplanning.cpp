// The planning half of the downloader: which modules a run takes, what each
// one needs, and the per-module status the lobby shows.
#include "common/business/downloader/binstaller.h"
#include "common/business/downloader/downloader.h"
#include "common/business/downloader/downloadermessages.h"
#include "common/clientupdate/fversiondownloaditem.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/games.h"
#include "common/clientupdate/gamestxtcfvmodule.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "common/config/configmainxrs.h"
#include "groundwork/checksum/crc32.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/vfs/virtualfilemanager.h"

#include <algorithm>

namespace {

ox::log::Log const log("common.downloader");

// The message carries only the module's name, not its status. Callers in this file therefore store
// the new status in the module info before they post, so that a receiver looking it up finds the
// new value.
void PostStatusChanged(std::string const& name)
{
    msgcoord::Message message(common::messages::kDownloaderStatusChanged);
    message.AddArgument(name);
    msgcoord::Coordinator::Instance().SendAsync(std::move(message));
}

// The stored flag is kept apart from the status in m_moduleInfos: the flag drives planning, the
// info is what gets shown. SyncModuleStatus copies from the first to the second.
GameStatus StoredStatus(char const* name) { return CKCBLModStatus::Instance()->GetFlagForThisModule(name); }

} // namespace

namespace common {

Downloader::DownloadUnit::DownloadUnit(GamestxtCFVModule* module)
    : m_module(module)
{
}

// A null item is ignored, and so is one already in the list. The comparison is by pointer, so two
// distinct items with the same file name both get in; RemoveFile is the way to drop one of them.
void Downloader::DownloadUnit::AddDownloadFile(SFVersionDownloadItem* item)
{
    if (item && std::find(m_files.begin(), m_files.end(), item) == m_files.end())
        m_files.push_back(item);
}

// Removes at most one entry, the first whose normal file name matches exactly; an unknown name
// changes nothing.
void Downloader::DownloadUnit::RemoveFile(std::string const& fileName)
{
    auto const found = std::find_if(
        m_files.begin(), m_files.end(), [&](SFVersionDownloadItem const* item) { return fileName == item->GetNormalFileName(); });
    if (found == m_files.end())
        return;
    m_files.erase(found);
    log.Info("DownloadUnit::RemoveFile(): Removed duplicate download: module(%s), file(%s), num files left(%d).",
        m_module->GetModName(), fileName.c_str(), static_cast<int>(m_files.size()));
}

// A linear search by exact name, null when there is no match. The infos are held by unique_ptr, so
// a returned pointer stays valid when m_moduleInfos grows, as long as that entry itself is kept.
Downloader::ModuleInfo* Downloader::GetModuleInfo(std::string const& name) const
{
    for (auto const& info : m_moduleInfos)
        if (info->GetName() == name)
            return info.get();
    return nullptr;
}

// A name that is already known keeps its present status, even if that is not Installed, and no
// message goes out. Use SetModuleInfoStatus to change an existing entry.
bool Downloader::AddInstalledModule(std::string const& name)
{
    if (GetModuleInfo(name))
        return false;
    m_moduleInfos.push_back(std::make_unique<ModuleInfo>(name, ModuleInfo::Installed));
    PostStatusChanged(name);
    return true;
}

bool Downloader::AddNotInstalledModule(std::string const& name)
{
    if (GetModuleInfo(name))
        return false;
    m_moduleInfos.push_back(std::make_unique<ModuleInfo>(name, ModuleInfo::NotInstalled));
    PostStatusChanged(name);
    return true;
}

// True means that the module was stored as uninstalled, so an install makes sense; the outcome of
// the run is not part of the result. For other stored statuses the shown status is brought up to
// date instead.
bool Downloader::InstallModule(std::string const& name, bool startRun)
{
    if (StoredStatus(name.c_str()) != GAME_UNINSTALLED) {
        SyncModuleStatus(name);
        return false;
    }
    if (startRun)
        InstallAndUpdateAllModules(true);
    return true;
}

// True only when this call set the queue going. False covers two cases: downloads are forced, so
// nothing is queued, or a run is busy and the name stays in m_queuedNames. A name already queued
// is not added twice, but can still start the queue.
bool Downloader::QueueModule(std::string const& name)
{
    if (ConfigMainXrs::Instance().ForceDownloadGames())
        return false;
    if (std::find(m_queuedNames.begin(), m_queuedNames.end(), name) == m_queuedNames.end()) {
        m_queuedNames.push_back(name);
        SetModuleInfoStatus(name, ModuleInfo::InstallPending);
    }
    if (m_downloading || m_validating)
        return false;
    InstallQueuedModules(true);
    return true;
}

std::vector<Downloader::DownloadUnit>::iterator Downloader::FindUnit(std::string const& name)
{
    return std::find_if(
        m_units.begin(), m_units.end(), [&](DownloadUnit const& unit) { return name == unit.GetModule()->GetModName(); });
}

// Moves a module's unit to the front of m_units, or just behind the running one. Modules already
// installed or in progress need no move and give true; an unknown module, or one for which no unit
// exists even after queuing, gives false.
bool Downloader::PrioritizeModuleDownload(std::string const& name, bool restartNow)
{
    ModuleInfo const* const info = GetModuleInfo(name);
    if (!info || info->GetStatus() == ModuleInfo::Unknown)
        return false;
    if (info->GetStatus() == ModuleInfo::Installed || info->GetStatus() == ModuleInfo::Installing
        || info->GetStatus() == ModuleInfo::Updating)
        return true;
    if (FindUnit(name) == m_units.end())
        QueueModule(name);
    if (restartNow && m_installer)
        m_installer->Cancel();
    // Searched again rather than reusing the earlier result, because QueueModule may have rebuilt
    // m_units and left old iterators invalid.
    auto const found = FindUnit(name);
    if (found == m_units.end())
        return false;
    // Copied before the erase, which destroys the element and invalidates the iterator.
    DownloadUnit const unit = *found;
    m_units.erase(found);
    // The first unit is the one being downloaded, so without a restart the module goes second.
    // Prioritizing C in A, B, C gives A, C, B; with a restart, or when nothing is downloading, it
    // gives C, A, B. The check for an empty list keeps begin() + 1 within range.
    if (!restartNow && m_downloading && !m_units.empty())
        m_units.insert(m_units.begin() + 1, unit);
    else
        m_units.insert(m_units.begin(), unit);
    if (!InitiateDownload())
        m_machine.SetStep(&Downloader::Idle);
    return true;
}

// Creates the entry when the name is new, and posts only for a new entry or a real change, so
// planning can set the same status repeatedly without flooding the bus.
void Downloader::SetModuleInfoStatus(std::string const& name, ModuleInfo::Status status)
{
    if (ModuleInfo* const info = GetModuleInfo(name)) {
        if (info->m_status == status)
            return;
        info->m_status = status;
    } else {
        m_moduleInfos.push_back(std::make_unique<ModuleInfo>(name, status));
    }
    PostStatusChanged(name);
}

// Derives the shown status from the stored flag and overwrites whatever the info held before.
void Downloader::SyncModuleStatus(std::string const& name)
{
    ModuleInfo* info = GetModuleInfo(name);
    if (!info) {
        // A new entry starts as Unknown. If the stored flag also maps to Unknown, the comparison
        // below finds no change, and the entry is added without a message.
        m_moduleInfos.push_back(std::make_unique<ModuleInfo>(name, ModuleInfo::Unknown));
        info = m_moduleInfos.back().get();
    }
    ModuleInfo::Status status = ModuleInfo::Unknown;
    switch (StoredStatus(name.c_str())) {
    case GAME_UNINSTALLED:
        // With forced downloads an uninstalled module will be fetched without anyone asking, so it
        // shows as pending rather than as not installed.
        status = ConfigMainXrs::Instance().ForceDownloadGames() ? ModuleInfo::InstallPending : ModuleInfo::NotInstalled;
        break;
    case GAME_INSTALLED:
        status = ModuleInfo::Installed;
        break;
    case GAME_DIRTY:
        status = ModuleInfo::UpdatePending;
        break;
    case GAME_INSTALLING:
    case GAME_UPDATING:
        status = ModuleInfo::InstallPending;
        break;
    default:
        break;
    }
    if (status == info->m_status)
        return;
    info->m_status = status;
    // rfind with position 0 is a prefix test. For a module LangX and the language code "en" this
    // opens language/_en/data/LangX.kpk. The result is dropped on purpose, so a failed open does
    // not hold back the status message.
    if (name.rfind("Lang", 0) == 0)
        (void)VirtualFileManager::Instance().OpenArchive(
            "language/_" + LanguageHandler::Instance().GetLanguageIso() + "/data/" + name + ".kpk", true);
    PostStatusChanged(name);
}

void Downloader::SyncAllModules()
{
    // By index: a status change never adds an info here, but stay safe.
    for (size_t i = 0; i < m_moduleInfos.size(); ++i)
        SyncModuleStatus(m_moduleInfos[i]->GetName());
}

// One progress value serves all modules that are being installed or updated; modules in other
// states keep their last value.
void Downloader::SetModuleInfoProgress(double progress)
{
    for (auto const& info : m_moduleInfos) {
        if (info->m_status != ModuleInfo::Installing && info->m_status != ModuleInfo::Updating)
            continue;
        // Compared with the last value posted, not the last one received, so small steps add up.
        // From 0.5, a call with 0.5005 is skipped and 0.5 stays stored; a following 0.5012 differs
        // by 0.0012 and is posted.
        double const change = info->m_progress - progress;
        if (change <= 0.001 && change >= -0.001)
            continue;
        info->m_progress = progress;
        msgcoord::Message message(messages::kDownloaderDownloadProgress);
        message.AddArgument(info->GetName());
        message.AddArgument(progress);
        msgcoord::Coordinator::Instance().SendAsync(std::move(message));
    }
}

// Marks the module as in progress. If the flag is still set at the next planning,
// SetupDownloadUnits treats GAME_INSTALLING like an uninstalled module and GAME_UPDATING like a
// dirty one, so unfinished work is planned again. A unit with another action leaves the flag
// alone.
void Downloader::UpdateModstatus(DownloadUnit const& unit)
{
    if (unit.GetAction() == DownloadUnit::Install)
        CKCBLModStatus::Instance()->SetFlagForThisModule(unit.GetModule()->GetModName(), GAME_INSTALLING);
    else if (unit.GetAction() == DownloadUnit::Upgrade)
        CKCBLModStatus::Instance()->SetFlagForThisModule(unit.GetModule()->GetModName(), GAME_UPDATING);
}

// Fills m_runModules, which SetupDownloadUnits then turns into units, so it has to run first.
// Without a catalogue the list ends up empty.
void Downloader::OrderModulesToValidate()
{
    m_runModules.clear();
    if (!m_catalogue)
        return;
    BList<GamestxtCFVModule> const& games = m_catalogue->GetGames();
    // Here the order of the requested names decides, and the mandatory and optional switches play
    // no part. Names that the catalogue lacks are skipped; a name requested twice puts its module
    // in twice.
    if (!m_catalogueOrder) {
        for (std::string const& name : m_requestedNames)
            for (GamestxtCFVModule* module : games)
                if (name == module->GetModName())
                    m_runModules.push_back(module);
        return;
    }
    for (GamestxtCFVModule* module : games) {
        bool const mandatory = module->GetModForceDownload() != 0;
        bool const requested = std::find(m_requestedNames.begin(), m_requestedNames.end(), module->GetModName())
            != m_requestedNames.end();
        // In catalogue order each module is taken at most once. A mandatory module with
        // m_includeMandatory off still gets in when it is requested by name.
        if ((mandatory && m_includeMandatory) || (!mandatory && m_includeOptional) || requested)
            m_runModules.push_back(module);
    }
}

// Rebuilds m_units from scratch, so iterators into it do not survive this call. The stored flag of
// each run module decides whether it gets a unit, with which action and with which files.
void Downloader::SetupDownloadUnits()
{
    m_units.clear();
    CKCBLModStatus* const statuses = CKCBLModStatus::Instance();
    for (GamestxtCFVModule* module : m_runModules) {
        char const* const name = module->GetModName();
        GameStatus status = statuses->GetFlagForThisModule(name);
        // A dirty module can only be upgraded if something of it is there. With none of its files
        // on disk, or when the module handler does not know it, the flag is reset to uninstalled,
        // and the switch below then handles it as an install, which needs a request or forced
        // downloads.
        if (status == GAME_DIRTY) {
            bool anyOnDisk = false;
            if (m_moduleHandler && m_moduleHandler->FindModule(name))
                for (SFVersionDownloadItem const* item : module->downloadFiles)
                    anyOnDisk = anyOnDisk || xFileExists(item->GetNormalFileName());
            if (!anyOnDisk) {
                status = GAME_UNINSTALLED;
                statuses->SetFlagForThisModule(name, GAME_UNINSTALLED);
            }
        }
        DownloadUnit unit(module);
        switch (status) {
        // An installed module gets no unit, so its files are not checked here.
        case GAME_INSTALLED:
            SetModuleInfoStatus(name, ModuleInfo::Installed);
            break;
        case GAME_DIRTY:
        case GAME_UPDATING:
            SetModuleInfoStatus(name, ModuleInfo::UpdatePending);
            unit.SetAction(DownloadUnit::Upgrade);
            AddUpgradeFiles(unit);
            AddIndirectFiles(unit);
            // The unit is added even when no file turned out dirty, so later steps must cope with
            // an empty file list.
            m_units.push_back(unit);
            break;
        case GAME_UNINSTALLED:
        case GAME_INSTALLING:
            if (ConfigMainXrs::Instance().ForceDownloadGames() || m_installRequested) {
                SetModuleInfoStatus(name, ModuleInfo::InstallPending);
                unit.SetAction(DownloadUnit::Install);
                // A module the server list packs file by file has no whole
                // pack to fetch: its files are the download.
                if (!*module->GetModPackedFileName())
                    AddUpgradeFiles(unit);
                AddIndirectFiles(unit);
                m_units.push_back(unit);
            } else {
                SetModuleInfoStatus(name, ModuleInfo::NotInstalled);
            }
            break;
        // Any other flag leaves the unit's action as constructed and the shown status untouched;
        // only the indirect files are checked.
        default:
            AddIndirectFiles(unit);
            m_units.push_back(unit);
            break;
        }
    }
    // Upgrades first; within one action the catalogue order.
    std::stable_sort(m_units.begin(), m_units.end(), [](DownloadUnit const& a, DownloadUnit const& b) {
        bool const aUpgrade = a.GetAction() == DownloadUnit::Upgrade;
        bool const bUpgrade = b.GetAction() == DownloadUnit::Upgrade;
        // An upgrade with order 9 therefore comes before an install with order 2; GetOrder is
        // compared only between units with the same action.
        if (aUpgrade != bUpgrade)
            return aUpgrade;
        if (a.GetAction() != b.GetAction())
            return false;
        return a.GetModule()->GetOrder() < b.GetModule()->GetOrder();
    });
}

void Downloader::AddUpgradeFiles(DownloadUnit& unit)
{
    for (SFVersionDownloadItem* item : unit.GetModule()->downloadFiles)
        AddDownloadFileIfDirty(unit, item);
}

void Downloader::AddIndirectFiles(DownloadUnit& unit)
{
    for (SFVersionDownloadItem* item : unit.GetModule()->indirectDownloadFiles)
        AddDownloadFileIfDirty(unit, item);
}

// Decides by content, not by date or version: a file is fetched when it is absent or its CRC
// differs from the catalogue's normalCRC.
void Downloader::AddDownloadFileIfDirty(DownloadUnit& unit, SFVersionDownloadItem* item)
{
    char const* const name = item->GetNormalFileName();
    if (!xFileExists(name)) {
        log.Info("AddDownloadFileIfDirty: %s doesn't exist, downloading %s", name, item->GetRemotePackedFileName());
        unit.AddDownloadFile(item);
        return;
    }
    uint32_t crc = 0;
    // An equal CRC means the file is current. A file whose CRC cannot be calculated is not queued
    // either.
    if (!xCalcFileCrc(name, crc, XCRC32_POLYNOMIAL) || crc == item->normalCRC)
        return;
    int found = 0;
    // The patch search gets the CRC of the file now on disk, since a delta only fits one
    // particular old content. The item is queued with or without a patch; in this function only
    // the log line differs.
    if (m_moduleHandler && m_moduleHandler->FindDeltaPatch(name, crc, item, found) != 0 && found)
        log.Info("AddDownloadFileIfDirty: Upgrading %s with delta patch %s", name, item->GetRemotePackedFileName());
    else
        log.Info("AddDownloadFileIfDirty: Upgrading %s with %s", name, item->GetRemotePackedFileName());
    unit.AddDownloadFile(item);
}

} // namespace common
