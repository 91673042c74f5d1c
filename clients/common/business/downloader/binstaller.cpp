/*
 * Drives one update job at a time as a state machine: download packed files and modules, unpack
 * and install them on a worker thread, then remove the modules marked for removal. The owner
 * queues work and calls Ticker, which takes one step per call and reports a failed job by
 * throwing. Download lists belong to the owner except while the worker runs, so what is added
 * during a job waits in pipeline lists until INTERNAL_NEXTJOB. The worker never throws to the
 * owner on purpose: it leaves its outcome in atomics, which the owner reads once the thread has
 * ended.
 */
#include "common/business/downloader/binstaller.h"

#include "common/business/downloader/bdownload.h"
#include "common/clientupdate/filesums.h"
#include "common/clientupdate/fversiondownloaditem.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/gamestxtcfvmodule.h"
#include "common/clientupdate/installjournal.h"
#include "common/clientupdate/installtransaction.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "common/clientupdate/modulepackage.h"
#include "common/clientupdate/serverlistcheck.h"
#include "common/clientupdate/unpackfile.h"
#include "common/clientupdate/updatelock.h"
#include "groundwork/crash/exception.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "groundwork/process/quitrequest.h"
#include "platform/file/atomicreplace.h"
#include "platform/file/path.h"
#include "platform/system/clock.h"

#include <cinttypes>
#include <filesystem>
#include <new>
#include <string>

namespace {

ox::log::Log const log("common.installer");

// The local list of modules and their files, which DeleteModuleFiles reads and rewrites.
constexpr char const* kFilemap = "filemap.lst";
// Work between two pauses of the archive progress callback.
constexpr uint32_t kWorkBetweenPauses = 50;

// True when the installation's relative `name` resolves to a file inside the
// installation's write root, links followed: a list's names are outside
// input and must not reach anything else.
bool IsInsideInstallation(std::string const& name)
{
    // The plain check of the name comes first, so that a name ruled out by its form never gets as
    // far as the disk.
    if (!CInstallJournal::IsInstallable(platform::NormalisePath(name)))
        return false;
    std::string root;
    std::string path;
    if (!CInstallTransaction::WriteRoot(root) || !xWritePath(name.c_str(), path))
        return false;
    std::error_code error;
    // weakly_canonical follows the links of the part that exists and accepts a missing tail, so a
    // file already deleted still resolves. Both paths need it: comparing a resolved path with an
    // unresolved root would go wrong as soon as the root itself is reached through a link.
    auto const realRoot = std::filesystem::weakly_canonical(root, error);
    if (error)
        return false;
    auto const realPath = std::filesystem::weakly_canonical(path, error);
    if (error)
        return false;
    // With root /g, the file /g/data/a gives data/a and passes, while /h/a gives ../h/a and is
    // refused. Whole path components are compared, so /g2/a gives ../g2/a and does not pass as a
    // child of /g. An empty result means that no relative path exists, as between two Windows
    // drives.
    auto const relative = realPath.lexically_relative(realRoot);
    return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

} // namespace

// These are static because ArchiveProgress goes to the package installer as a plain function and
// has no object to work on. They describe a single job, which holds only while s_instance keeps a
// second installer from existing.
std::atomic<bool> BInstaller::s_instance { false };
std::atomic<uint32_t> BInstaller::s_unpackedBytes { 0 };
std::atomic<uint32_t> BInstaller::s_progressLast { 0 };
std::atomic<uint32_t> BInstaller::s_progressSum { 0 };
std::atomic<bool> BInstaller::s_gameRunning { false };
std::atomic<uint64_t> BInstaller::s_pausedMs { 0 };
std::atomic<uint32_t> BInstaller::s_workStart { 0 };

BInstaller::BInstaller(CFVModuleHandler& serverList, CServerListCheck const& check, int32_t flags)
    : m_serverList(serverList)
    , m_check(check)
    , m_flags(flags)
{
    // The exchange tests and claims in one step, so two threads cannot both pass. The losing
    // constructor throws without touching the flag, and as its destructor never runs, the first
    // installer keeps its claim.
    if (s_instance.exchange(true))
        throw_pCException("BInstaller::BInstaller Only one instance of this class is allowed!");
    m_pDownLoad.reset(new (std::nothrow) BDownLoad(serverList, check));
    if (!m_pDownLoad) {
        // A constructor that throws gets no destructor call, so the claim must be given back here
        // or no later installer could be made.
        s_instance.store(false);
        throw_pCException("BInstaller::SetupDownLoad Not enough memory BDownLoadPackedModule");
    }
}

BInstaller::~BInstaller()
{
    // The worker ends before any member goes away, and the claim is released last, so a new
    // installer cannot start on the shared counters while this one still uses them.
    Stop();
    m_pDownLoad.reset();
    s_instance.store(false);
}

void BInstaller::AddDownloadItem(SFVersionDownloadItem const* item)
{
    if (!item)
        return;
    auto copy = std::unique_ptr<SFVersionDownloadItem>(new (std::nothrow) SFVersionDownloadItem(*item));
    if (!copy)
        throw_pCException("BInstaller::AddDownloadItem Not enough memory to add item");
    // Only between jobs may the current list grow. Later the downloader has been given its items
    // already, and the worker walks this list without a lock, so a push_back could move the
    // elements under it.
    int32_t const state = m_state.load();
    if (state == INTERNAL_IDLE || state == INTERNAL_NEXTJOB) {
        log.Info("AddDownloadItem m_pDownLoad->AddDownloadItem %s\n", item->GetNormalFileName());
        m_downloadFiles.push_back(std::move(copy));
    } else {
        log.Info("AddDownloadItem m_pDownLoad->AddDownloadItem %s to pipeline\n", item->GetNormalFileName());
        m_pipelineFiles.push_back(std::move(copy));
    }
}

bool BInstaller::Contains(Modules const& list, GamestxtCFVModule const& module)
{
    for (auto const& listed : list)
        if (*listed == module)
            return true;
    return false;
}

// Returns 1 when the module is queued, 0 for null or for a module that one of the three lists
// holds already. As AddRemoveModule makes the same test, a module cannot wait for installation and
// removal at once; the first request stands.
int32_t BInstaller::AddDownloadModule(GamestxtCFVModule const* module)
{
    if (!module || Contains(m_downloadModules, *module) || Contains(m_PipelineDownLoadArray, *module)
        || Contains(m_removeModules, *module))
        return 0;
    auto copy = std::unique_ptr<GamestxtCFVModule>(new (std::nothrow) GamestxtCFVModule(*module));
    if (!copy)
        throw_pCException("BInstaller::AddDownloadModule Not enough memory to add item");
    int32_t const state = m_state.load();
    if (state == INTERNAL_IDLE || state == INTERNAL_NEXTJOB) {
        log.Info("AddDownloadModule m_pDownLoad->AddDownloadItem %s\n", module->GetModName());
        m_downloadModules.push_back(std::move(copy));
    } else {
        log.Info("AddDownloadModule m_PipelineDownLoadArray.Add %s\n", module->GetModName());
        m_PipelineDownLoadArray.push_back(std::move(copy));
    }
    return 1;
}

// Needs no pipeline list: the worker does not read m_removeModules, and Step uses it only on the
// owner's thread. The removal waits until no download is left.
int32_t BInstaller::AddRemoveModule(GamestxtCFVModule const* module)
{
    if (!module || Contains(m_downloadModules, *module) || Contains(m_PipelineDownLoadArray, *module)
        || Contains(m_removeModules, *module))
        return 0;
    m_removeModules.push_back(std::make_unique<GamestxtCFVModule>(*module));
    return 1;
}

// Downloading fills the first 0.8 of the bar and unpacking the last 0.2. For example, 50 of 200
// bytes downloaded give 0.2, and 30 of 120 units unpacked give 0.8 + 0.05 = 0.85. Zero totals are
// caught before either division, and the clamp keeps the result within 0 to 1 whatever the
// counters hold.
double BInstaller::GetProgress() const
{
    int32_t const state = m_state.load();
    double progress = 0;
    if (state != INTERNAL_STARTUNPACK && state != INTERNAL_UNPACKING) {
        if (!m_pDownLoad || m_pDownLoad->GetBytesTotal() == 0)
            return 0;
        progress = static_cast<double>(m_pDownLoad->GetBytesDone()) / m_pDownLoad->GetBytesTotal() * 0.8;
    } else if (m_unpackTotal == 0) {
        progress = 0.8;
    } else {
        progress = 0.8 + static_cast<double>(s_unpackedBytes.load()) / m_unpackTotal * 0.2;
    }
    return progress < 0 ? 0 : progress > 1 ? 1 : progress;
}

void BInstaller::ClearLists()
{
    m_removeModules.clear();
    m_downloadModules.clear();
    m_PipelineDownLoadArray.clear();
    m_downloadFiles.clear();
    m_pipelineFiles.clear();
}

// The worker is stopped first because it may be reading the lists that are cleared here. With all
// lists empty, the next Ticker goes from INTERNAL_NEXTJOB to idle.
void BInstaller::Cancel()
{
    Stop();
    m_pDownLoad->Stop();
    ClearLists();
    m_state.store(INTERNAL_NEXTJOB);
}

// Returns 1 or throws. The same exception pointer is thrown on, so it must not be deleted here.
// The object stays usable after an error: the lists are empty and the next call starts from
// INTERNAL_NEXTJOB.
int32_t BInstaller::Ticker()
{
    try {
        Step();
    } catch (CException* error) {
        // Nothing of a failed job is kept; the caller reports the error.
        Stop();
        ClearLists();
        m_state.store(INTERNAL_NEXTJOB);
        throw error;
    }
    return 1;
}

void BInstaller::RaiseDownloadError()
{
    m_state.store(INTERNAL_CANCELED);
    // The code is read before Stop, which makes the downloader forget everything, its error
    // included.
    int32_t const error = m_pDownLoad->GetError();
    m_pDownLoad->Stop();
    switch (error) {
    case 1:
        throw_pCException("Wrong internal state");
    case 2:
    case 4:
    case 7:
        throw_pCException("Unable to connect to ftp server");
    case 3:
        throw_pCException("Unable to logon to ftp server");
    case 5:
        throw_pCException("Unable to set login on ftp server");
    case 6:
        throw_pCException("Unable to set password on ftp server");
    case 8:
        throw_pCException("Unable to get file.Downloading was aborted!");
    case 9:
        throw_pCException("Error when downloading");
    case 10:
        throw_pCException("Incorrect checksum when downloading");
    // Codes without a message here, such as 12, do not throw at once. The state stays
    // INTERNAL_CANCELED, so the job ends with the exception that Step throws on the next tick.
    default:
        log.Error("Ticker() Error when downloading\n");
        return;
    }
}

// Makes at most one state change per call. A normal job runs through NEXTJOB, INSTALLMODULE,
// SETUPDOWNLOAD, DOWNLOADING, STARTUNPACK and UNPACKING and returns to NEXTJOB, which picks up
// what was queued meanwhile.
void BInstaller::Step()
{
    switch (m_state.load()) {
    case INTERNAL_IDLE:
        if (!m_removeModules.empty() || !m_downloadModules.empty() || !m_PipelineDownLoadArray.empty()
            || !m_downloadFiles.empty() || !m_pipelineFiles.empty())
            m_state.store(INTERNAL_NEXTJOB);
        return;
    case INTERNAL_NEXTJOB:
        for (auto& file : m_pipelineFiles)
            m_downloadFiles.push_back(std::move(file));
        // The moved-from pointers left in the list are null, and Contains dereferences each entry,
        // so the list must be emptied before the next add.
        m_pipelineFiles.clear();
        for (auto& module : m_PipelineDownLoadArray)
            m_downloadModules.push_back(std::move(module));
        m_PipelineDownLoadArray.clear();
        // Downloads go before removals. With one of each queued, the module is installed first,
        // and the removal starts when the job comes back to this state with empty download lists.
        if (!m_downloadFiles.empty() || !m_downloadModules.empty())
            m_state.store(INTERNAL_INSTALLMODULE);
        else if (!m_removeModules.empty())
            m_state.store(INTERNAL_DELETE_MODULE);
        else
            m_state.store(INTERNAL_IDLE);
        return;
    case INTERNAL_INSTALLMODULE:
        m_unpackTotal = 0;
        s_unpackedBytes.store(0);
        log.Info("Ticker() INTERNAL_INSTALLMODULE\n");
        m_state.store(INTERNAL_SETUPDOWNLOAD);
        return;
    case INTERNAL_SETUPDOWNLOAD:
        log.Info("Ticker() INTERNAL_SETUPDOWNLOAD\n");
        for (auto const& module : m_downloadModules) {
            m_pDownLoad->AddDownloadModule(module->GetModName());
            log.Info("Ticker() We have started to download the module %s\n", module->GetModName());
        }
        // The downloader lists copies, so the items stay here for the worker, which needs their
        // names, sizes and checksums after the transfer.
        for (auto const& file : m_downloadFiles) {
            m_pDownLoad->AddDownloadItem(file.get());
            log.Info("Ticker() We have started to download the module %s\n", file->GetNormalFileName());
        }
        m_state.store(INTERNAL_DOWNLOADING);
        return;
    case INTERNAL_DOWNLOADING:
        if (!m_pDownLoad)
            throw_pCException("Wrong internal state");
        m_pDownLoad->Ticker();
        m_pDownLoad->Ticker();
        // Not busy covers both a finished and a stopped transfer; only the error code tells them
        // apart.
        if (m_pDownLoad->IsBusy())
            return;
        if (m_pDownLoad->GetError() == 0) {
            m_state.store(INTERNAL_STARTUNPACK);
            log.Info("Ticker() A packed module was downloaded\n");
            return;
        }
        RaiseDownloadError();
        return;
    case INTERNAL_STARTUNPACK: {
        // Files count with their unpacked size and modules with their packed size, the same
        // amounts the worker adds as it finishes each. A file of 300 bytes and a module package of
        // 100 make a total of 400.
        uint32_t total = 0;
        for (auto const& file : m_downloadFiles)
            total += file->normalFileSize;
        for (auto const& module : m_downloadModules)
            if (*module->GetModPackedFileName())
                total += static_cast<uint32_t>(module->GetModPackedFileSize());
        m_unpackTotal = total;
        s_unpackedBytes.store(0);
        // All of this is set before Start, since the worker may read or write it from its first
        // moment. The result begins as 0, so a worker that never reaches ThreadCallback counts as
        // failed.
        m_unpackResult.store(0);
        m_userQuit.store(false);
        m_quitAsked.store(xDoUserWantToQuit() != 0);
        if (!Start(0))
            throw_pCException("Unpacking failed");
        m_state.store(INTERNAL_UNPACKING);
        return;
    }
    case INTERNAL_UNPACKING:
        if (Running()) {
            // The quit request is polled on the owner's thread and handed over through the atomic,
            // which the worker looks at between modules.
            if (xDoUserWantToQuit())
                m_quitAsked.store(true);
            return;
        }
        Stop();
        // The worker is gone: its lists are the owner's again.
        m_downloadFiles.clear();
        m_downloadModules.clear();
        // 0 means that the worker gave up. A quit by the user leaves the result at 1 and is told
        // apart by m_userQuit; the next tick then throws from INTERNAL_CANCELED.
        if (m_unpackResult.load() == 0) {
            log.Error("Ticker(): Unpacking failed");
            throw_pCException("Unpacking failed");
        }
        if (m_userQuit.load()) {
            m_state.store(INTERNAL_CANCELED);
            return;
        }
        s_unpackedBytes.store(m_unpackTotal);
        log.Info("Ticker() Finished unpacking\n");
        m_state.store(INTERNAL_NEXTJOB);
        return;
    case INTERNAL_DELETE_MODULE:
        log.Info("Ticker() INTERNAL_DELETE_MODULE\n");
        if (!m_removeModules.empty())
            DeleteModuleFiles();
        m_removeModules.clear();
        m_state.store(INTERNAL_NEXTJOB);
        return;
    case INTERNAL_CANCELED:
        throw_pCException("User canceled");
    default:
        throw_pCException("Wrong internal state");
    }
}

// Runs on the worker thread. Success is assumed at the start and GiveUp takes it back, so each
// failing path has to call GiveUp. Modules are tried only when the loose files went in completely.
bool BInstaller::ThreadCallback()
{
    m_unpackResult.store(1);
    s_workStart.store(platform::MonotonicMilliseconds());
    if (UnpackFiles())
        UnpackModules();
    return false;
}

// Only records the failure; the caller must still return. The owner turns the 0 into an exception
// once the thread has ended.
void BInstaller::GiveUp()
{
    m_unpackResult.store(0);
    log.Error("ThreadCallback(): giving up unpacking");
}

// Installs the loose files all or none: each is unpacked into a staging folder and checked there,
// and a single commit puts them in place. Returns true for an empty list, and false both for a
// failure and for an early stop, which leaves the result at 1.
bool BInstaller::UnpackFiles()
{
    if (m_downloadFiles.empty())
        return true;
    std::string root;
    if (!CInstallTransaction::WriteRoot(root)) {
        GiveUp();
        return false;
    }
    // Declared before the transaction and so destroyed after it: recovery, staging, commit and the
    // transaction's own destructor all run under the lock.
    CUpdateLock lock(root);
    if (!lock.Held()) {
        log.Error("ThreadCallback(): Unable to take the update lock for %s", root.c_str());
        GiveUp();
        return false;
    }
    CInstallTransaction::Recover(root);
    CInstallTransaction transaction(root);
    if (!transaction.Begin()) {
        GiveUp();
        return false;
    }
    std::string const staging = transaction.StagingFolder();
    std::vector<std::string> packedFiles;
    for (auto const& item : m_downloadFiles) {
        char const* const packed = item->GetDestinationPackedFileName();
        std::string name = *item->GetUnpackFileName() ? item->GetUnpackFileName() : item->GetNormalFileName();
        // The target is checked before unpacking, so that nothing is written for a refused name,
        // and again afterwards, because the name is handed to the unpacker as a changeable string
        // and the later steps rely on its value.
        if (!transaction.IsInstallableTarget(name)
            || !Callback_UnpackFile(".", staging.c_str(), packed, name, item->GetNormalFileName())
            || !transaction.IsInstallableTarget(name)) {
            // Whatever the target's name: nothing half-unpacked is installed.
            log.Error("ThreadCallback(): Corrupt download! Could not expand %s to %s", packed, name.c_str());
            GiveUp();
            return false;
        }
        std::string const staged = staging + "/" + platform::NormalisePath(name);
        FileSums sums;
        if (!ReadFileSums(staged.c_str(), sums)) {
            log.Error("ThreadCallback(): Corrupt download! Could not get size/crc for unpacked file %s", name.c_str());
            GiveUp();
            return false;
        }
        // The downloader proved the packed file; this proves what came out of it, while it is
        // still in staging.
        if (sums.size != item->normalFileSize || sums.crc != item->normalCRC) {
            log.Error("ThreadCallback(): Corrupt download! Unpacked file %s size %" PRIu32 " crc %" PRIu32
                      " != srvmap size %" PRIu32 " crc %" PRIu32,
                name.c_str(), sums.size, sums.crc, item->normalFileSize, item->normalCRC);
            GiveUp();
            return false;
        }
        // The digest is looked up under the list's own name for the file, which can differ from
        // the name it is installed as. The order matters: Add is reached only when the digest
        // matches.
        if (!m_check.DigestMatches(item->GetNormalFileName(), sums.sha256.data()) || !transaction.Add(staged, name)) {
            log.Error("ThreadCallback(): Corrupt download! Unpacked file %s does not match the signed list",
                name.c_str());
            GiveUp();
            return false;
        }
        log.Info("ThreadCallback(): Expanded %s to %s\n", packed, name.c_str());
        item->SetUnpackFileName(name.c_str());
        packedFiles.emplace_back(packed);
        s_unpackedBytes.fetch_add(item->normalFileSize);
        if (!Running()) {
            // Nothing goes in place: the packed files stay for the next run.
            log.Info("ThreadCallback() UnpackFile thread ended (premature).\n");
            return false;
        }
    }
    if (!transaction.Commit()) {
        log.Error("ThreadCallback(): Unable to install the unpacked files");
        GiveUp();
        return false;
    }
    // Packed files go only once their content is installed for good.
    for (auto const& packed : packedFiles)
        xFileDelete(packed.c_str());
    return true;
}

// Unlike the loose files, each package is installed on its own, so modules finished before a
// failure or a quit stay installed. A quit takes effect between packages, not inside one.
void BInstaller::UnpackModules()
{
    for (auto const& module : m_downloadModules) {
        if (m_quitAsked.load()) {
            m_userQuit.store(true);
            break;
        }
        if (*module->GetModPackedFileName()) {
            uint32_t const before = s_unpackedBytes.load();
            // A temporary item that serves only to turn the packed name into its path on disk.
            SFVersionDownloadItem item;
            item.SetPackedFileName(module->GetModPackedFileName());
            char const* const path = item.GetDestinationPackedFileName();
            if (xFileExists(path)) {
                s_progressLast.store(0);
                if (InstallModulePackage(path, module->GetModPackedFileName(), m_check, &BInstaller::ArchiveProgress)) {
                    log.Info("Ticker() %s was installed\n", module->GetModName());
                    xFileDelete(path);
                    // Called on the worker thread, so the hook must not assume that it runs on the
                    // owner's.
                    if (m_moduleInstalledHook)
                        m_moduleInstalledHook();
                } else {
                    // A package that does not go in whole is a failed job,
                    // not an installed module.
                    log.Error("Ticker() Error when unpacking module %s\n", module->GetModName());
                    GiveUp();
                    return;
                }
            }
            // Replaces whatever ArchiveProgress added for this package with its packed size, so
            // errors do not pile up over modules. With 300 before, a package of 100 ends at 400
            // even if the callbacks had reached 390.
            s_unpackedBytes.store(before + static_cast<uint32_t>(module->GetModPackedFileSize()));
        }
        if (!Running()) {
            log.Info("ThreadCallback() UnpackFile thread ended (premature).\n");
            return;
        }
    }
    log.Info("ThreadCallback() UnpackFile thread ended.\n");
}

void BInstaller::ArchiveProgress(uint32_t done, uint32_t, bool first)
{
    // One pause per 50 ms of work, not per entry: a module of many small
    // entries would otherwise take minutes.
    uint32_t const now = platform::MonotonicMilliseconds();
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x22
    // is 0x32, which is 50 and brings a pause.
    if (now - s_workStart.load() >= kWorkBetweenPauses) {
        bool const gameRunning = s_gameRunning.load();
        uint32_t const pause = gameRunning ? 250 : 50;
        log.Info(gameRunning ? "Sleep(250)\n" : "Sleep(50)\n");
        platform::SleepMilliseconds(pause);
        s_pausedMs.fetch_add(pause);
        // The clock restarts after the sleep, so the pause itself does not count as work. With the
        // game running, about 50 ms of work alternate with 250 ms of rest.
        s_workStart.store(platform::MonotonicMilliseconds());
    }
    s_unpackedBytes.fetch_add(done);
    // The sum takes the first report of a run whole and later ones as differences: reports of 40
    // (first) and then 100 add 40 and 60.
    uint32_t const last = s_progressLast.exchange(done);
    s_progressSum.fetch_add(first ? done : done - last);
}

// Removes the queued modules from the local filemap and, unless kKeepFiles is set, deletes their
// files. The filemap is saved once, after the last module, so an exception before that leaves the
// one on disk as it was.
void BInstaller::DeleteModuleFiles()
{
    if (!xFileExists(kFilemap))
        throw_pCException("Filemap don't exist");
    xRemoveReadOnly(kFilemap);
    log.Info("DeleteModuleFiles() Read file %s\n", kFilemap);
    CKCBL document;
    if (!document.Load(kFilemap))
        throw_pCException("Cannot do KCBL.Load");
    auto local = std::unique_ptr<CFVModuleHandler>(new (std::nothrow) CFVModuleHandler);
    if (!local)
        throw_pCException("BInstaller::DeleteModuleFiles() Could not create Filemap\n");
    if (!local->ReadModuleList(document, 1, 1))
        throw_pCException("Could not read ModuleFiles");
    for (auto const& module : m_removeModules) {
        xHandler();
        if (xDoUserWantToQuit())
            throw_pCException("Cancel");
        // A module the filemap does not know is passed over without an error. The call also has to
        // precede the file loop, which takes no module name of its own.
        if (!local->FindModule(module->GetModName()))
            continue;
        log.Info("DeleteModuleFiles() Time to delete module %s\n", module->GetModName());
        // The names are copied out first because RemoveNormalFile below changes the very list this
        // loop walks.
        std::vector<std::string> names;
        for (local->NormalFile_First(); local->NormalFile_Exists(); local->NormalFile_Next())
            if (local->NormalFile_Fetch())
                names.emplace_back(local->NormalFile_GetNormalName());
        for (auto const& name : names) {
            xHandler();
            if (!(m_flags & kKeepFiles)) {
                if (IsInsideInstallation(name)) {
                    log.Info("DeleteModuleFiles() Time to delete the file %s\n", name.c_str());
                    // Windows refuses to delete a read-only file.
                    xRemoveReadOnly(name.c_str());
                    xFileDelete(name.c_str());
                } else {
                    log.Error("DeleteModuleFiles() Refused to delete a file outside the installation: %s",
                        name.c_str());
                }
            }
            // The entry goes even when the file was kept or its deletion refused, so the module
            // leaves the filemap in each case.
            local->RemoveNormalFile(module->GetModName(), 1, name.c_str(), 0, nullptr);
        }
        CKCBLModStatus::Instance()->SetFlagForThisModule(module->GetModName(), GAME_UNINSTALLED);
    }
    log.Info("DeleteModuleFiles() Save file %s\n", kFilemap);
    if (!local->WriteModuleList(document, 1))
        throw_pCException("BInstaller::DeleteModuleFiles() Error when saving filemap\n");
    std::string path;
    // The new text is built completely in memory and then swapped in as a whole, so an interrupted
    // save does not leave half a filemap.
    std::string const text = document.ExportString();
    if (!xWritePath(kFilemap, path) || !platform::ReplaceFileAtomically(path, text.data(), text.size()))
        throw_pCException("BInstaller::DeleteModuleFiles() Unable to save kcblPacket for local filemap\n");
}
