/*
 * Brings the booked files from download to installation. A loop of up to three attempts fetches
 * what is neither on disk nor in the host's cache and checks it against the list. The unpack loop
 * then puts each file into the staging folder, checks it again and adds it to the transaction. A
 * single commit installs them together, and only afterwards are packed files deleted, a restart
 * requested and module statuses set. The host's callbacks do the fetching, cache copying and
 * unpacking, so their results are checked here before use.
 */
#include "common/clientupdate/updatedownloadphase.h"

#include "common/clientupdate/filesums.h"
#include "common/clientupdate/fversioncallbacks.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/gamestxtcfvmodule.h"
#include "common/clientupdate/installtransaction.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "common/clientupdate/serverlistcheck.h"
#include "common/clientupdate/specificvirus.h"
#include "groundwork/checksum/crc32.h"
#include "groundwork/container/llist.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/file/folder.h"
#include "groundwork/log/log.h"
#include "platform/file/path.h"
#include "platform/system/errortext.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <strings.h>

namespace {

ox::log::Log const log("clientupdate.fversion");

// Shared by the whole process, so the message appears once even when several files or runs meet
// the problem.
std::atomic<bool> s_updateProblemShown { false };

constexpr char const* kDownloadHeading = "Error downloading the requested files";
constexpr char const* kFirstRetry
    = "The casino software will retry the download operation.\n\nIf the problem persists, please download the "
      "complete software installation file from the web site.\n\nThe error may be due to a temporary server "
      "problem, firewalls blocking file transfers (FTP), or other problems with your Internet connection.";
constexpr char const* kLastRetry = "The casino software will retry the operation one last time.\n\n";
constexpr char const* kUpdateProblem
    = "The casino software had problems updating itself. Please restart the casino software and if the problem "
      "persist, download the full version from our homepage";

// Extensions whose bad unpack is searched for infectors: programs and
// libraries, "so" and extension-less names included.
bool IsProgram(char const* path)
{
    std::string const name = path;
    size_t const slash = name.find_last_of("/\\");
    size_t const dot = name.rfind('.');
    // In "lib.d/tool" the last dot belongs to the folder, so the name counts as having no
    // extension and the file as a program.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return true;
    char const* extension = name.c_str() + dot + 1;
    return strcasecmp(extension, "exe") == 0 || strcasecmp(extension, "dll") == 0 || strcasecmp(extension, "so") == 0;
}

} // namespace

CUpdateDownloadPhase::CUpdateDownloadPhase(CFVModuleHandler& server, CServerListCheck const& check,
    BList<GamestxtCFVModule> const* games, int installAll, std::string writeRoot, SFVersionRunState& state)
    : m_server(server)
    , m_check(check)
    , m_games(games)
    , m_installAll(installAll)
    , m_writeRoot(std::move(writeRoot))
    , m_state(state)
{
}

void CUpdateDownloadPhase::ResetUpdateProblemShownForTesting() { s_updateProblemShown = false; }

bool CUpdateDownloadPhase::PackedFileIsVerified(SFVersionDownloadItem const& item) const
{
    char const* const path = item.GetDestinationPackedFileName();
    uint32_t size = 0;
    // The size first: a partial download is not read at all.
    if (!xFileSize(path, &size) || size != item.packedFileSize)
        return false;
    FileSums sums;
    // The size is compared again because this one belongs to the bytes just summed, not to the
    // earlier query. The digest is looked up by the remote name, although the file is read from
    // its local destination.
    return ReadFileSums(path, sums) && sums.size == item.packedFileSize && sums.crc == item.packedCRC
        && m_check.DigestMatches(item.GetRemotePackedFileName(), sums.sha256.data());
}

// The bytes come from `path`, usually a staged copy, while the digest is looked up under the
// item's normal name. `crc` and `size` are set even when the comparison fails, but stay untouched
// when the file cannot be read.
bool CUpdateDownloadPhase::NormalFileIsVerified(
    SFVersionDownloadItem const& item, char const* path, uint32_t& crc, uint32_t& size) const
{
    FileSums sums;
    if (!ReadFileSums(path, sums))
        return log.Error("sysFunc_FileCalcCRC returned error");
    crc = sums.crc;
    size = sums.size;
    return crc == item.normalCRC && size == item.normalFileSize
        && m_check.DigestMatches(item.GetNormalFileName(), sums.sha256.data());
}

void CUpdateDownloadPhase::ReportBadUnpack(
    SFVersionDownloadItem const& item, char const* path, uint32_t packedCRC) const
{
    // The search makes sense only when the packed file matched the list: the download was then
    // good, and the damage came during or after unpacking.
    if (IsProgram(path) && packedCRC == item.packedCRC) {
        char* name = nullptr;
        if (IsSpecificVirus(path, name)) {
            log.Error("Warning!\n\nThe downloaded file (%s) will not function properly. It appears as though the "
                      "downloaded file has been corrupted by the pre-existing %s virus on your computer. This "
                      "computer virus has not originated from, nor is it related to the Kestrum corporation or its "
                      "casino software products. Your computer has previously contracted the virus elsewhere, and "
                      "we recommend that you use anti-virus software to remove it.",
                path, name);
            // IsSpecificVirus allocated the text with new[], and ownership passed to this
            // function.
            delete[] name;
            return;
        }
        log.Error("Error!\n\nThe downloaded file (%s) will not function properly for one of the following "
                  "reasons:\n1. Temporary problem, try again later.\n2. Your hard disc is full.\n3. Your download "
                  "has been corrupted (i.e. your downloaded file does not match the original file).\n4. Your hard "
                  "disc or file system is damaged.\n5. The downloaded file has been infected by a pre-existing virus "
                  "on your computer.",
            path);
        return;
    }
    log.Error("Error!\n\nThe downloaded file (%s) will not function properly for one of the following reasons:\n1. "
              "Temporary problem, try again later.\n2. Your hard disc is full.\n3. Your download has been corrupted "
              "(i.e. your downloaded file does not match the original file).\n4. Your hard disc or file system is "
              "damaged.",
        path);
}

// `items` owns the objects, while `fetch`, `cached` and `verified` hold plain pointers to them.
// The vector must therefore stay filled until those three are no longer used.
int32_t CUpdateDownloadPhase::Run(std::vector<std::unique_ptr<SFVersionDownloadItem>> items)
{
    CLList fetch;
    std::set<SFVersionDownloadItem const*> cached;
    // Packed files whose bytes matched the list in this call: their CRC is
    // the list's, so unpacking need not read them once more for it.
    std::set<SFVersionDownloadItem const*> verified;
    CLList sites;
    for (CNode* node = m_server.FtpSites().GetHeadNode(); node; node = node->next)
        sites.InsertLast(node->item);
    int32_t abort = 0;
    int32_t retry = 0;
    int attempt = 0;
    // `attempt` is 0 on the first pass, so the message boxes appear only before the second and
    // third. An abort or a pass without errors ends the loop early.
    do {
        if (attempt == 1)
            fversion::MessageBox(kDownloadHeading, kFirstRetry);
        else if (attempt == 2)
            fversion::MessageBox(kDownloadHeading, kLastRetry);
        // The list is built anew for each attempt, so files verified by now are not requested
        // again.
        fetch.KillAll();
        for (auto const& item : items) {
            if (xFileExists(item->GetNormalFileName()))
                xRemoveReadOnly(item->GetNormalFileName());
            char const* const packed = item->GetDestinationPackedFileName();
            if (xFileExists(packed)) {
                xRemoveReadOnly(packed);
                // A download that completed in an earlier attempt or run is
                // not fetched again; a leftover that does not match is.
                if (PackedFileIsVerified(*item)) {
                    verified.insert(item.get());
                    continue;
                }
                // If it stayed, the check after the download could not tell this leftover from a
                // newly fetched file.
                xFileDelete(packed);
            }
            // The host is asked until it says yes; a hit is remembered for the remaining attempts.
            if (cached.count(item.get()))
                continue;
            if (fversion::IsInCache()(item.get()))
                cached.insert(item.get());
            else
                fetch.InsertLast(item.get());
        }
        // Both flags describe one attempt only, so an earlier failure must not carry over into
        // this one.
        abort = 0;
        log.Info("FVersion calls sysFunc_Download\n");
        retry = 0;
        // With nothing to fetch the callback is not called and `retry` stays 0, which ends the
        // loop as a success.
        if (fetch.GetNumNodes() > 0 && !fversion::Download()(fetch, sites, abort))
            retry = 1;
        if (!abort) {
            // Nothing fetched is unpacked before it matches the signed list.
            for (CNode* node = fetch.GetHeadNode(); node; node = node->next) {
                auto const* item = static_cast<SFVersionDownloadItem const*>(node->item);
                char const* const packed = item->GetDestinationPackedFileName();
                // A file that is absent although the download reported success does not cause a
                // retry; the unpack loop deals with it.
                if (!xFileExists(packed))
                    continue;
                if (PackedFileIsVerified(*item)) {
                    verified.insert(item);
                } else {
                    log.Error("FVersion: Downloaded file does not match the signed list: %s", packed);
                    // Deleting the file makes the next attempt fetch it again, and keeps it from
                    // being unpacked.
                    xFileDelete(packed);
                    retry = 1;
                }
            }
        }
        // After three failed attempts the counter is 3 and `retry` is still 1, so `proceed` below
        // becomes false.
        ++attempt;
    } while (attempt < 3 && abort == 0 && retry == 1);
    fetch.KillAll();
    log.Info("FVersion returned from sysFunc_Download\n");

    // When this is false the rest of the function installs nothing and still returns 1.
    bool const proceed = abort == 0 && retry == 0;
    if (proceed) {
        fversion::DownloadComplete()();
        // The transaction has not begun here, so this return has nothing to abandon.
        if (!fversion::UnpackStart()(static_cast<int32_t>(items.size())))
            return log.Error("sysFunc_UnpackStart function failed");
    }

    log.Info("FVersion Starting to unpack\n");
    CInstallTransaction transaction(m_writeRoot);
    if (proceed && !transaction.Begin())
        return 0;
    // Shared exit for errors inside the unpack loop: it ends the unpacking the host was told about
    // and drops what was staged. A null line means the caller has already logged the reason.
    auto const fail = [&](char const* line) {
        if (line)
            log.Error("%s", line);
        fversion::UnpackEnd()();
        transaction.Abandon();
        return 0;
    };
    int32_t restartNeeded = 0;
    std::vector<std::string> installedPacked;
    for (auto const& item : items) {
        if (!proceed)
            break;
        log.Info("FVersion calls DoRestartFileExists\n");
        std::string unpackName;
        int32_t full = 0;
        // For a restart file the handler supplies the name to install under and may ask for a full
        // restart. Other files keep their normal name.
        bool const restart = m_server.DoRestartFileExists(item->GetNormalFileName(), unpackName, full) != 0;
        if (restart) {
            restartNeeded = 1;
            // One such item is enough; later items do not reset the flag.
            if (full)
                m_state.fullRestart = 1;
        } else {
            unpackName = item->GetNormalFileName();
        }
        if (cached.count(item.get())) {
            // The host copies a cached file into the staging folder: it is
            // checked and installed with the unpacked ones, and one that does
            // not match leaves the old file in place.
            if (!transaction.IsInstallableTarget(unpackName)) {
                log.Error("FVersion: Target leaves the installation: %s", unpackName.c_str());
                return fail("Unable to unpack file");
            }
            std::string const name = platform::NormalisePath(unpackName);
            std::string const staged = transaction.StagingFolder() + "/" + name;
            // The error is not examined here: without the folder the copy cannot arrive, and the
            // verification below fails.
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(staged).parent_path(), error);
            // Only the copy is redirected to the staging folder. The original item must keep its
            // normal name, because the verification looks up the digest by it.
            SFVersionDownloadItem toStaging = *item;
            toStaging.SetNormalFileName((std::string(CInstallJournal::kStagingFolder) + "/" + name).c_str());
            fversion::CopyCache()(&toStaging);
            uint32_t crc = 0;
            uint32_t size = 0;
            if (!NormalFileIsVerified(*item, staged.c_str(), crc, size))
                return fail("FVersion: The file taken from the cache does not match the signed list");
            // Only a verified file enters the transaction, so the commit never handles unchecked
            // cache content.
            if (!transaction.Add(staged, unpackName))
                return fail("Unable to unpack file");
            continue;
        }
        char const* const packed = item->GetDestinationPackedFileName();
        if (!xFileExists(packed)) {
            // exchange returns the previous value, so only the first caller shows the box, even
            // with several threads. The item is then skipped and the others go on.
            if (!s_updateProblemShown.exchange(true))
                fversion::MessageBox("Info", kUpdateProblem);
            continue;
        }
        log.Info("FVersion calls sysfunc_UnpackProgress\n");
        if (!fversion::UnpackProgress()(packed))
            return fail("sysFunc_UnpackProgress function failed");
        if (restart)
            m_state.unpackedRestartFiles.insert(item->GetNormalFileName());
        // This value only helps ReportBadUnpack choose its message. A file verified in this call
        // already has the list's CRC, so reading it again is avoided.
        uint32_t packedCRC = item->packedCRC;
        uint32_t packedSize = 0;
        if (!verified.count(item.get())) {
            if (!xCalcFileCrc(packed, packedCRC))
                return fail("sysFunc_FileCalcCRC returned error");
            if (!xFileSize(packed, &packedSize))
                return fail("xFileSize returned error");
        }

        log.Info("FVersion calls sysFunc_UnpackFile\n");
        // Must come before the callback, which writes under this name.
        if (!transaction.IsInstallableTarget(unpackName)) {
            log.Error("FVersion: Target leaves the installation: %s", unpackName.c_str());
            return fail("Unable to unpack file");
        }
        std::string const staging = transaction.StagingFolder();
        // The callback may change the name it is given, so it gets a copy and `unpackName` stays
        // available for the comparison below.
        std::string name = unpackName;
        // The last argument is the installed file's name, which serves as the old file when the
        // packed one is a patch.
        if (!fversion::UnpackFile()(".", staging.c_str(), packed, name, item->GetNormalFileName()))
            return fail("Unable to unpack file");
        // Ordinary files may differ in case, so "Mod.dll" passes for "mod.dll". A restart name
        // must match exactly.
        if (!restart && strcasecmp(name.c_str(), item->GetNormalFileName()) != 0)
            return fail("Unpacked filename is not correct (not the name specified in filemap)");
        if (restart && name != unpackName)
            return fail("Unpacked filename is not correct (not the name specified in filemap)");
        // Built from the name the callback returned, since its case may differ from the requested
        // one.
        std::string const staged = staging + "/" + platform::NormalisePath(name);
        uint32_t crc = 0;
        uint32_t size = 0;
        if (!NormalFileIsVerified(*item, staged.c_str(), crc, size)) {
            ReportBadUnpack(*item, staged.c_str(), packedCRC);
            return fail(nullptr);
        }
        if (!transaction.Add(staged, name))
            return fail("Unable to unpack file");
        // Only noted here; deleting it now would lose the download if a later item failed. Cached
        // items never get this far, as they have no packed file to remove.
        installedPacked.push_back(packed);
    }

    if (proceed) {
        // Asked before the commit, so a refusal by the host can still discard the whole staged
        // set.
        if (!fversion::UnpackEnd()()) {
            transaction.Abandon();
            return log.Error("sysFunc_UnpackEnd function failed");
        }
        // The count is 0 when each item was skipped for a missing packed file; there is then
        // nothing to commit, and the pass continues.
        if (transaction.Count() > 0 && !transaction.Commit())
            return log.Error("FVersion: Unable to install the unpacked files");
        // Packed files go only once their content is installed for good.
        for (auto const& packed : installedPacked) {
            log.Info("FVersion calls xFileDelete\n");
            // A failed deletion is only logged, because the content is already installed.
            if (!xFileDelete(packed.c_str()))
                log.Error("xFileDelete function failed");
        }
        // Comes after the commit, so the host restarts with the new files in place.
        if (restartNeeded)
            fversion::Restart()(m_state.fullRestart);
        std::string const download = m_writeRoot + "/download";
        // Only an empty folder is removed; packed files still in it keep it there, and that is not
        // treated as an error.
        if (xFolderExists(download.c_str()) && !xRemoveEmptyDirectory(download.c_str()))
            log.Info("Remove Directory %s Failure, Reason: %d.\n", download.c_str(), errno);
    }
    // From here on the pointers in `verified` and `cached` dangle, so neither set may be used
    // below.
    items.clear();
    // Modules are not marked as installed while a full restart is pending.
    if (proceed && !m_state.fullRestart && m_games) {
        CKCBLModStatus* const status = CKCBLModStatus::Instance();
        for (GamestxtCFVModule* module : *m_games)
            if (m_installAll || module->GetModForceDownload())
                status->SetFlagForThisModule(module->GetModName(), GAME_INSTALLED);
    }
    return 1;
}
