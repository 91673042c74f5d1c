/*
 * Runs a game-module update as a state machine that the main loop ticks: wait for the file map,
 * validate on a worker thread, download through BInstaller, validate again, finish. Run() stores
 * the request and ValidateFiles() sets the machine going; the step functions and the helpers they
 * call then choose the next step with SetStep(). The worker hands back only m_validationResult and
 * the static progress counters, and the main thread reads the result after the thread has ended.
 * Init() must add the steps before a run can start. Exit() tears down the loaded list and is also
 * called inside each run, before a new list is read.
 */
#include "common/business/downloader/downloader.h"

#include "common/business/downloader/binstaller.h"
#include "common/business/downloader/downloadermessages.h"
#include "common/business/gamestartupcomm/gameexecutermessages.h"
#include "common/clientupdate/fversion.h"
#include "common/clientupdate/fversioncallbacks.h"
#include "common/clientupdate/fversiondownloaditem.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/games.h"
#include "common/clientupdate/gamestxtcfvmodule.h"
#include "common/clientupdate/serverlistcheck.h"
#include "common/clientupdate/unpackfile.h"
#include "common/config/singlevaluexrs.h"
#include "common/connection/filemapclientmessages.h"
#include "groundwork/container/blist.h"
#include "groundwork/crash/exception.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/file/folder.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "platform/system/thread.h"

#include <algorithm>
#include <cinttypes>

namespace {

ox::log::Log const log("common.downloader");

constexpr char const* kServerMap = "srvmap.lst";
constexpr char const* kLocalMap = "filemap.lst";
// 10 × 1024 × 1024 bytes, added on top of the summed file sizes, so two items of 1,000,000 bytes
// need 12,485,760 bytes free.
constexpr uint64_t kDiskReserve = 10485760;

std::optional<uint64_t> s_freeSpaceForTesting;

// The function-local static is built on first use, so it does not depend on the order in which
// other files' statics are initialised.
std::unique_ptr<common::Downloader>& Holder()
{
    static std::unique_ptr<common::Downloader> instance;
    return instance;
}

// Adds the arguments in the order given, since the fold over the comma operator runs left to
// right. The message goes out with SendAsync().
template<typename... Arguments> void Post(char const* name, Arguments const&... arguments)
{
    msgcoord::Message message(name);
    (message.AddArgument(arguments), ...);
    msgcoord::Coordinator::Instance().SendAsync(std::move(message));
}

char const* Flag(bool value) { return value ? "1" : "0"; }

} // namespace

namespace common {

std::atomic<float> Downloader::s_progress { 0 };
std::atomic<int> Downloader::s_modulesTotal { 0 };
std::atomic<int> Downloader::s_modulesDone { 0 };
std::atomic<int> Downloader::s_filesTotal { 0 };
std::atomic<int> Downloader::s_filesDone { 0 };

Downloader& Downloader::Instance()
{
    auto& instance = Holder();
    // The constructor is protected, so std::make_unique could not reach it.
    if (!instance)
        instance.reset(new Downloader);
    return *instance;
}

// The next Instance() call builds a new object, which needs Init() again. The static progress
// counters are not part of the object and keep their values.
void Downloader::ResetForTesting()
{
    Holder().reset();
    s_freeSpaceForTesting.reset();
}

void Downloader::SetFreeDiskSpaceForTesting(std::optional<uint64_t> bytes) { s_freeSpaceForTesting = bytes; }

// The bus subscriptions start here and not with a run, so a file map that arrives before the first
// run is remembered in m_filemapArrived. A failed load and a game's exit share one handler,
// because after either no game is running.
Downloader::Downloader()
    : m_lastProgress(true)
{
    uint32_t created = 0;
    m_mutex.Create(nullptr, created);
    m_hookup = std::make_unique<msgcoord::SubscriptionHookup<Downloader>>(this);
    m_hookup->Subscribe(messages::kFilemapClientSuccess, &Downloader::OnFilemapClientSuccess);
    m_hookup->Subscribe(messages::kFilemapClientFailed, &Downloader::OnFilemapClientFailed);
    m_hookup->Subscribe(messages::kGameExecuterGameLoading, &Downloader::OnGameLoading);
    m_hookup->Subscribe(messages::kGameExecuterGameLoadFailed, &Downloader::OnGameExited);
    m_hookup->Subscribe(messages::kGameExecuterGameExited, &Downloader::OnGameExited);
    m_progressTimer.SetNotify(this, &Downloader::ValidationProgress, "Downloader::ValidationProgress");
}

// Exit() has to come first: it stops the worker while the members that ThreadCallback() uses still
// exist.
Downloader::~Downloader()
{
    Exit();
    m_moduleInfos.clear();
    m_hookup.reset();
}

bool Downloader::Init()
{
    if (!m_machine.SetOwner(this))
        return log.Error("Init(): Failed to init state machine");
    m_machine.AddStep(&Downloader::Idle);
    m_machine.AddStep(&Downloader::WaitingForFilemap);
    m_machine.AddStep(&Downloader::WaitingForFileValidation);
    m_machine.AddStep(&Downloader::Downloading);
    if (!m_machine.SetStep(&Downloader::Idle))
        return log.Error("Init(): Failed to put downloader in idle state");
    // Registered last, once the machine has its owner, its four steps and a current step.
    SetCallbacks();
    return true;
}

bool Downloader::Tick()
{
    if (!m_machine.Tick())
        return log.Error("Tick(): Ticking state machine failed");
    return true;
}

// The order matters. StopDownload() ends the worker and cancels the installer before anything they
// use goes away, and the installer is destroyed before m_check and m_moduleHandler because it
// holds references to both. m_moduleInfos is left alone, so pointers from GetModuleInfo() stay
// valid from one run to the next.
void Downloader::Exit()
{
    StopDownload(false);
    m_installer.reset();
    m_catalogue.reset();
    m_runModules.clear();
    m_validationModules.clear();
    m_check.reset();
    m_moduleHandler.reset();
}

void Downloader::SetCallbacks()
{
    FVersion_SetCallBack_LoadStart(Callback_LoadStart);
    FVersion_SetCallBack_LoadEnd(Callback_LoadEnd);
    FVersion_SetCallBack_SaveStart(Callback_SaveStart);
    FVersion_SetCallBack_SaveEnd(Callback_SaveEnd);
    FVersion_SetCallBack_MissingCriticalFiles(CallBack_MissingCriticalFiles);
    FVersion_SetCallBack_Download(Callback_Download);
    FVersion_SetCallBack_CheckEnd(Callback_CheckEnd);
    FVersion_SetCallBack_UnpackStart(Callback_UnpackStart);
    FVersion_SetCallBack_UnpackProgress(Callback_UnpackProgress);
    FVersion_SetCallBack_UnpackEnd(Callback_UnpackEnd);
    FVersion_SetCallBack_UnpackFile(Callback_UnpackFile);
    FVersion_SetCallBack_Restart(CallBack_Restart);
    FVersion_SetCallBack_DownloadComplete(CallBack_DownloadComplete);
    // These four are static members because the callbacks are plain functions without an object;
    // that is also why the progress counters are static.
    FVersion_SetCallBack_CheckStartModules(&Downloader::OnCheckStartModules);
    FVersion_SetCallBack_CheckStartFiles(&Downloader::OnCheckStartFiles);
    FVersion_SetCallBack_CheckProgressModuleDone(&Downloader::OnCheckProgressModuleDone);
    FVersion_SetCallBack_CheckProgressFileDone(&Downloader::OnCheckProgressFileDone);
}

int32_t Downloader::OnCheckStartModules(int count)
{
    s_modulesTotal.store(count);
    s_modulesDone.store(0);
    s_filesTotal.store(0);
    s_filesDone.store(0);
    UpdateValidationProgress();
    return 1;
}

int32_t Downloader::OnCheckStartFiles(int count)
{
    s_filesTotal.store(count);
    s_filesDone.store(0);
    UpdateValidationProgress();
    return 1;
}

// Zeroing the file counters keeps the finished module from counting twice. With 4 modules, 2 done
// and the counters still at 10 of 10 files, the progress would read 0.5 + 0.25 instead of 0.5.
int32_t Downloader::OnCheckProgressModuleDone(int done, int)
{
    s_modulesDone.store(done);
    s_filesTotal.store(0);
    s_filesDone.store(0);
    UpdateValidationProgress();
    return 1;
}

int32_t Downloader::OnCheckProgressFileDone(int done, int)
{
    s_filesDone.store(done);
    UpdateValidationProgress();
    return 1;
}

// Finished modules count fully and the current one by its share of files: with 4 modules, 1 done
// and 5 of 10 files checked, 1/4 + (5/10)/4 = 0.375. A total of zero leaves its term out, which
// avoids a division by zero.
void Downloader::UpdateValidationProgress()
{
    int const modulesTotal = s_modulesTotal.load();
    int const filesTotal = s_filesTotal.load();
    float progress = 0;
    if (modulesTotal != 0)
        progress = static_cast<float>(s_modulesDone.load()) / static_cast<float>(modulesTotal);
    if (filesTotal != 0 && modulesTotal != 0)
        progress += static_cast<float>(s_filesDone.load()) / static_cast<float>(filesTotal)
            / static_cast<float>(modulesTotal);
    s_progress.store(std::clamp(progress, 0.0F, 1.0F));
}

// Called by m_progressTimer. It reads only the finished fraction, never the separate counters, so
// it cannot mix values from two moments.
void Downloader::ValidationProgress() { Post(messages::kDownloaderValidationProgress, s_progress.load()); }

void Downloader::SendErrorMessage(std::string const& text)
{
    if (text.empty())
        Post(messages::kDownloaderDownloadError);
    else
        Post(messages::kDownloaderDownloadError, text);
}

void Downloader::OnFilemapClientSuccess(std::list<std::string> const&) { m_filemapArrived = true; }

// The text is kept as well as posted: if a run is waiting, or starts waiting later,
// WaitingForFilemap() sends it again as the download error. Without an argument both messages go
// out bare.
void Downloader::OnFilemapClientFailed(std::list<std::string> const& arguments)
{
    m_filemapFailed = true;
    m_filemapError = arguments.empty() ? std::string() : arguments.front();
    if (m_filemapError.empty())
        Post(messages::kDownloaderServerDownForUpgrade);
    else
        Post(messages::kDownloaderServerDownForUpgrade, m_filemapError);
}

// The flag is a static of BInstaller, so it outlasts the installer object, which each run replaces
// in WaitingForFilemap().
void Downloader::OnGameLoading(std::list<std::string> const&)
{
    if (m_installer)
        BInstaller::SetGameRunning(true);
}

void Downloader::OnGameExited(std::list<std::string> const&)
{
    if (m_installer)
        BInstaller::SetGameRunning(false);
}

// Waiting for the file map does not refuse a call: a second request made in that time replaces the
// first. True means that the run was started, not that it will succeed, since the result of
// ValidateFiles() is not passed on.
bool Downloader::Run(std::vector<std::string> const& names, bool mandatory, bool optional, bool installRequested,
    bool catalogueOrder, bool moduleByModule)
{
    if (m_downloading || m_validating)
        return false;
    m_requestedNames = names;
    m_includeMandatory = mandatory;
    m_includeOptional = optional;
    m_installRequested = installRequested;
    m_catalogueOrder = catalogueOrder;
    m_moduleByModule = moduleByModule;
    ValidateFiles(BeforeDownload);
    return true;
}

bool Downloader::InstallAndUpdateAllModules(bool moduleByModule)
{
    return Run({}, true, true, false, true, moduleByModule);
}

bool Downloader::InstallAndUpdateAllMandatoryModules(bool moduleByModule)
{
    return Run({}, true, false, false, true, moduleByModule);
}

bool Downloader::InstallAndUpdateAllNonMandatoryModules(bool moduleByModule)
{
    return Run({}, false, true, false, true, moduleByModule);
}

bool Downloader::InstallAndUpdateModules(std::vector<std::string> const& names, bool moduleByModule)
{
    return Run(names, false, false, true, true, moduleByModule);
}

bool Downloader::InstallQueuedModules(bool moduleByModule)
{
    // Run() makes the same test, but it has to be made before the swap too, or a refused call
    // would empty the queue and lose the names.
    if (m_downloading || m_validating)
        return false;
    std::vector<std::string> names;
    names.swap(m_queuedNames);
    return Run(names, false, false, true, false, moduleByModule);
}

// Before a download the list has to be loaded first, so the machine goes through
// WaitingForFilemap(); after one the loaded list is used again and validation begins at once. The
// closing Tick() works on the new step without waiting for the next main-loop pass.
bool Downloader::ValidateFiles(ValidationType type)
{
    m_validationType = type;
    if (type == BeforeDownload) {
        m_waiting = true;
        m_machine.SetStep(&Downloader::WaitingForFilemap);
    } else {
        BeginFileValidation();
    }
    return m_machine.Tick();
}

bool Downloader::WaitingForFilemap()
{
    // Arrival is tested before failure, so once a map has arrived an earlier failure no longer
    // ends the run.
    if (!m_filemapArrived) {
        if (m_filemapFailed) {
            log.Info("Filemap failed");
            m_waiting = false;
            SendErrorMessage(m_filemapError);
            m_machine.SetStep(&Downloader::Idle);
        }
        return true;
    }
    // The success message alone is not enough; the step stays current and looks again on the next
    // tick until the file is there.
    if (!xFileExists(kServerMap))
        return true;
    log.Info("Filemap done");
    // Drops the previous list and its installer, which must be gone before a new BInstaller is
    // made because only one may exist. It also clears m_waiting and puts the machine in Idle, so
    // the early returns below leave no step pending. The request stored by Run() is kept.
    Exit();
    // Only a list that carries the operator's signature names sites, files
    // and digests.
    CKCBL document;
    auto handler = std::make_unique<CFVModuleHandler>();
    auto check = std::make_unique<CServerListCheck>();
    if (!check->CheckFile(kServerMap, document, *handler)) {
        // Refused as a failed file map is: a screen waiting for the run's
        // end hears of it, and the downloader stays usable.
        log.Error("WaitingForFilemap(): Failed to load filemap");
        SendErrorMessage(std::string());
        return true;
    }
    // Both move into members before the installer is created, because it keeps references to them
    // and they must outlive it.
    m_moduleHandler = std::move(handler);
    m_check = std::move(check);
    m_catalogue = std::make_unique<CGames>(LanguageIsoXrs::Instance().GetLanguageIso());
    if (!m_catalogue->ReadGames(m_moduleHandler.get(), 1))
        return log.Error("WaitingForFilemap(): Could not read games");
    try {
        m_installer = std::make_unique<BInstaller>(*m_moduleHandler, *m_check, 0);
    } catch (CException* error) {
        delete error;
        return log.Error("Init(): Failed to create installer object");
    }
    // Has to precede BeginFileValidation(), which copies m_runModules into the worker's list;
    // Exit() above emptied it.
    OrderModulesToValidate();
    m_waiting = false;
    BeginFileValidation();
    return true;
}

bool Downloader::BeginFileValidation()
{
    Post(messages::kDownloaderValidatingStart);
    m_validating = true;
    // Reset before the timer starts, so that its first message cannot carry the last validation's
    // value.
    s_progress.store(0);
    m_progressTimer.Start(100, -1);
    m_validationModules.clear();
    // The first validation covers the modules of the run. The second covers only what was just
    // handled: the front unit in module-by-module mode, otherwise each unit that was installed or
    // upgraded.
    if (m_validationType == BeforeDownload) {
        m_validationModules = m_runModules;
    } else if (m_moduleByModule) {
        if (!m_units.empty())
            m_validationModules.push_back(m_units.front().GetModule());
    } else {
        for (DownloadUnit const& unit : m_units)
            if (unit.GetAction() == DownloadUnit::Install || unit.GetAction() == DownloadUnit::Upgrade)
                m_validationModules.push_back(unit.GetModule());
    }
    // The worker reads m_validationType and m_validationModules without a lock, so both must be
    // final before this call.
    Start();
    // Raising the priority is optional; a refusal is logged and the validation goes on.
    if (platform::ThreadHandle* handle = GetWin32Handle(); handle && !platform::SetThreadPriority(*handle, 1))
        log.Info("BeginFileValidation(): The validation runs at normal priority (no right to raise it)");
    m_machine.SetStep(&Downloader::WaitingForFileValidation);
    Post(messages::kDownloaderValidatingStarted);
    return true;
}

// Returns false in either branch, so the thread makes a single pass and ends. The result is stored
// before that, and WaitingForFileValidation() reads it only once Running() is false.
bool Downloader::ThreadCallback()
{
    BList<GamestxtCFVModule> modules(false);
    for (GamestxtCFVModule* module : m_validationModules)
        modules.Add(module);
    if (m_validationType == BeforeDownload) {
        m_validationResult.store(FVersion_ValidateFiles(kServerMap, kLocalMap, 0, 1, 0, &modules, 1) != 0);
        return false;
    }
    m_mutex.Wait();
    m_validationResult.store(FVersion_ValidateFiles(kServerMap, kLocalMap, 0, 1, 0, &modules, 1) != 0);
    m_mutex.Release();
    return false;
}

bool Downloader::WaitingForFileValidation()
{
    // Polls instead of blocking: while the worker runs, the step stays current and the main loop
    // goes on.
    if (Running())
        return true;
    CThread::Stop();
    m_progressTimer.Stop();
    Post(messages::kDownloaderValidatingEnd);
    // Must be cleared before StartDownload() below, which does nothing while it is set.
    m_validating = false;
    if (!m_validationResult.load()) {
        log.Error("WaitingForFileValidation(): Validation failed");
        Post(messages::kDownloaderDownloadError);
        m_machine.SetStep(&Downloader::Idle);
        return true;
    }
    log.Info("WaitingForFileValidation(): Validation successful");
    // m_downloading stays set from InitiateDownload() through the second validation, so the entry
    // points refuse new runs until EndDownload() has dealt with the result.
    if (m_downloading && m_validationType == AfterDownload) {
        EndDownload();
    } else if (m_validationType == BeforeDownload) {
        ++m_completedValidations;
        Post(messages::kDownloaderValidatingCompleted, m_completedValidations);
        StartDownload();
    } else {
        m_machine.SetStep(&Downloader::Idle);
    }
    return true;
}

void Downloader::StopValidation()
{
    CThread::Stop();
    m_progressTimer.Stop();
    Post(messages::kDownloaderValidatingEnd);
    m_validating = false;
}

bool Downloader::StopDownload(bool report)
{
    // The worker is stopped before the state below is changed. StopValidation() also stops the
    // progress timer and posts the end of validation, which is wanted only when a validation was
    // really running.
    if (Running())
        StopValidation();
    CThread::Stop();
    m_validationResult.store(false);
    m_downloading = false;
    m_waiting = false;
    m_units.clear();
    // There is no installer until a list has been read, and Exit() may call this before that or
    // after an earlier Exit().
    if (m_installer)
        m_installer->Cancel();
    m_machine.SetStep(&Downloader::Idle);
    if (report)
        Post(messages::kDownloaderDownloadError);
    return true;
}

bool Downloader::StartDownload()
{
    if (!m_installer || m_downloading || m_validating)
        return false;
    SetupDownloadUnits();
    if (!InitiateDownload())
        m_machine.SetStep(&Downloader::Idle);
    return true;
}

// Hands the planned units to the installer: all of them, or only the front one in module-by-module
// mode, where EndDownload() calls this again for the next. An empty plan, too little disk space
// and an installer error each stop the run here, report it by message and still return true.
bool Downloader::InitiateDownload()
{
    // Nothing to fetch counts as a normal end: the closing message goes out without a download
    // having started.
    if (m_units.empty()) {
        StopDownload(false);
        m_machine.SetStep(&Downloader::Idle);
        Post(messages::kDownloaderValidatingEnded, Flag(m_restart));
        return true;
    }
    uint64_t required = kDiskReserve;
    // Counts the files of all units still planned, even in module-by-module mode, where only the
    // front unit is handed over now.
    for (DownloadUnit const& unit : m_units)
        for (SFVersionDownloadItem const* item : unit.GetDownloadFiles())
            required += item->normalFileSize;
    uint64_t free = 0;
    if (s_freeSpaceForTesting)
        free = *s_freeSpaceForTesting;
    else if (!xGetFreeDiskSpace(".", free))
        free = 0;
    if (free < required) {
        StopDownload(false);
        log.Error("InitiateDownload(): Insufficient disk space. DiskSpace(%" PRIu64 "), Required(%" PRIu64 ").", free,
            required);
        Post(messages::kDownloaderDownloadErrorInsufficientDiskSpace, free, required);
        return true;
    }
    // Remembers which kind of hand-over was under way, so that the catch block can log the right
    // message.
    bool addingModule = true;
    try {
        auto const hand = [&](DownloadUnit& unit, bool restartCheck) {
            // A module without a packed archive is installed file by file from the unit's items;
            // one with an archive goes to the installer as a whole.
            if (unit.GetAction() == DownloadUnit::Install && !*unit.GetModule()->GetModPackedFileName()) {
                addingModule = false;
                for (SFVersionDownloadItem* item : unit.GetDownloadFiles())
                    m_installer->AddDownloadItem(item);
                SetModuleInfoStatus(unit.GetModule()->GetModName(), ModuleInfo::Installing);
            } else if (unit.GetAction() == DownloadUnit::Install) {
                addingModule = true;
                m_installer->AddDownloadModule(unit.GetModule());
                SetModuleInfoStatus(unit.GetModule()->GetModName(), ModuleInfo::Installing);
            } else if (unit.GetAction() == DownloadUnit::Upgrade) {
                addingModule = false;
                for (SFVersionDownloadItem* item : unit.GetDownloadFiles()) {
                    if (restartCheck) {
                        std::string unpackName;
                        int32_t fullRestart = 0;
                        // A match marks the run as needing a restart, which the closing message
                        // reports. If a different unpack name comes back, it is set before the
                        // item is handed over, so that the installer gets the item with that name.
                        if (m_moduleHandler->DoRestartFileExists(item->GetNormalFileName(), unpackName, fullRestart)) {
                            m_restart = true;
                            if (!unpackName.empty())
                                item->SetUnpackFileName(unpackName.c_str());
                        }
                    }
                    m_installer->AddDownloadItem(item);
                }
                SetModuleInfoStatus(unit.GetModule()->GetModName(), ModuleInfo::Updating);
            }
            UpdateModstatus(unit);
        };
        if (m_moduleByModule) {
            hand(m_units.front(), false);
        } else {
            for (DownloadUnit& unit : m_units)
                hand(unit, true);
            Post(messages::kDownloaderDownloadStarted);
        }
    } catch (CException* error) {
        // The catcher owns the exception. StopDownload(true) then cancels what was already queued,
        // so a partly handed-over plan is not downloaded.
        delete error;
        StopDownload(true);
        log.Error(addingModule ? "InitiateDownload(): Failed to add module to installer"
                               : "InitiateDownload(): Failed to add download item to installer");
        return true;
    }
    m_downloading = true;
    m_lastProgress.Update();
    m_machine.SetStep(&Downloader::Downloading);
    return true;
}

bool Downloader::Downloading()
{
    try {
        m_installer->Ticker();
    } catch (CException* error) {
        // The text is read from the exception, so it is logged before the object is deleted.
        log.Error("Downloading(): %s", static_cast<char const*>(*error));
        delete error;
        StopDownload(true);
        return true;
    }
    if (m_installer->IsBusy()) {
        // The installer is ticked on each pass, but progress is published only once per
        // m_progressPeriod and only in the states that download or unpack.
        if (m_lastProgress.Timeout(static_cast<uint32_t>(m_progressPeriod))) {
            int32_t const state = m_installer->GetState();
            if (state == BInstaller::INTERNAL_DOWNLOADING || state == BInstaller::INTERNAL_STARTUNPACK
                || state == BInstaller::INTERNAL_UNPACKING) {
                double const progress = m_installer->GetProgress();
                SetModuleInfoProgress(progress);
                log.Info("PROGRESS: %f\n", progress);
            }
            m_lastProgress.Update();
        }
        return true;
    }
    log.Info("INSTALLER INACTIVE\n");
    // An idle installer has finished its job; whether the files are right is decided by validating
    // them again.
    ValidateFiles(AfterDownload);
    return true;
}

// Without module-by-module mode the whole plan is done and the run finishes. Otherwise the front
// unit is closed and the next one started; this needs at least one unit in m_units.
bool Downloader::EndDownload()
{
    if (!m_moduleByModule) {
        SyncAllModules();
        Finish();
        return true;
    }
    m_downloading = false;
    GamestxtCFVModule* const first = m_units.front().GetModule();
    SyncModuleStatus(first->GetModName());
    // Files that came with the first module are taken out of the remaining units by normal name,
    // so a file shared by two modules is not fetched again. The unit itself stays in the plan even
    // if it loses its last file.
    for (size_t i = 1; i < m_units.size(); ++i) {
        for (SFVersionDownloadItem const* item : first->downloadFiles)
            m_units[i].RemoveFile(item->GetNormalFileName());
        for (SFVersionDownloadItem const* item : first->indirectDownloadFiles)
            m_units[i].RemoveFile(item->GetNormalFileName());
    }
    m_units.erase(m_units.begin());
    m_installer->Cancel();
    if (!m_units.empty()) {
        if (!InitiateDownload())
            m_machine.SetStep(&Downloader::Idle);
    } else if (!m_queuedNames.empty()) {
        // Clears the flags that would make Run() refuse. The queued modules then start a complete
        // new run, beginning with the file map, and DownloadFinished is not posted at this point.
        StopDownload(false);
        InstallQueuedModules(true);
    } else {
        Finish();
    }
    return true;
}

// The restart flag goes out last, after the state has been cleared. InitiateDownload() ends a run
// that had nothing to fetch with the same message.
void Downloader::Finish()
{
    Post(messages::kDownloaderDownloadFinished);
    StopDownload(false);
    Post(messages::kDownloaderValidatingEnded, Flag(m_restart));
}

} // namespace common
