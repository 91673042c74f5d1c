/*
 * Fetches a list of packed files from the server list's sites and accepts a file only when size,
 * CRC and digest all match. Adding an item starts a round, which Ticker must then be called
 * repeatedly to carry on, one step of the state machine at a time. Start decides for each file
 * whether to fetch, resume or skip it, Download moves the transfer on, TakeNotes proves files as
 * they arrive and CheckAll makes the final pass. Damaged files send the manager to its next site;
 * when none is left, the round is repeated a limited number of times.
 */
#include "common/business/downloader/bdownload.h"

#include "common/clientupdate/filesums.h"
#include "common/clientupdate/fversiondownloaditem.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/modulelistentries.h"
#include "common/clientupdate/serverlistcheck.h"
#include "groundwork/checksum/crc32.h"
#include "groundwork/container/node.h"
#include "groundwork/file/file.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/log/log.h"
#include "wirelink/http/downloadmanager.h"
#include "wirelink/http/downloadtarget.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>

namespace {

ox::log::Log const log("common.download");

// The byte count of the last sample check, shared by every instance (the
// process makes one).
uint32_t s_lastCurrentBytes = 0;

// Written before the file is deleted, so the computed CRC is still there.
void LogBadChecksum(SFVersionDownloadItem const& item, char const* path)
{
    uint32_t crc = 0;
    xCalcFileCrc(path, crc);
    // Both values are printed as signed numbers, so a CRC of 0xFFFFFFFF appears as -1.
    log.Error("Ticker() Incorrect checksum %" PRId32 ". (should be %" PRId32 ".)\n", static_cast<int32_t>(crc),
        static_cast<int32_t>(item.packedCRC));
}

} // namespace

BDownLoad::BDownLoad(CFVModuleHandler& serverList, CServerListCheck const& check)
    : m_serverList(serverList)
    , m_check(check)
{
}

BDownLoad::~BDownLoad() = default;

bool BDownLoad::IsProven(SFVersionDownloadItem const& item, char const* path, CServerListCheck const& check)
{
    // An item carrying this mark has no CRC to compare, so it counts as unproven rather than being
    // accepted on its size.
    if (item.packedCRC == kNoCheckCRC)
        return false;
    uint32_t size = 0;
    // The size first: a partial file is not read at all.
    if (!xFileSize(path, &size) || size != item.packedFileSize)
        return false;
    FileSums sums;
    // The size is compared once more with what was really read, since the file may have changed
    // after the first look.
    return ReadFileSums(path, sums) && sums.size == item.packedFileSize && sums.crc == item.packedCRC
        && check.DigestMatches(item.GetRemotePackedFileName(), sums.sha256.data());
}

bool BDownLoad::Prove(SFVersionDownloadItem const& item) const
{
    return IsProven(item, item.GetDestinationPackedFileName(), m_check);
}

bool BDownLoad::FindFileInList(std::string const& remoteName) const
{
    bool const found = std::any_of(m_items.begin(), m_items.end(),
        [&](auto const& listed) { return remoteName == listed->GetRemotePackedFileName(); });
    if (!found)
        log.Info("bFindFileInList() Could not find FILE=%s in list\n", remoteName.c_str());
    return found;
}

void BDownLoad::AddListed(std::unique_ptr<SFVersionDownloadItem> item)
{
    // Reset leaves the total standing, so the figure of a finished batch can still be read; the
    // first item of the next batch clears it.
    if (m_items.empty())
        m_totalBytes = 0;
    m_totalBytes += item->packedFileSize;
    m_items.push_back(std::move(item));
}

int32_t BDownLoad::AddDownloadItem(SFVersionDownloadItem const* item)
{
    if (!item || FindFileInList(item->GetRemotePackedFileName()))
        return 0;
    AddListed(std::make_unique<SFVersionDownloadItem>(*item));
    // The item is listed by now in either case. The result is 1 only when this call starts a
    // round, so 0 does not always mean that the item was turned away.
    if (m_state != StateIdle && m_state != StateDone)
        return 0;
    m_state = StateStarting;
    m_error = ErrorNone;
    return 1;
}

int32_t BDownLoad::AddDownloadModule(char const* moduleName)
{
    if (!moduleName || !m_serverList.FindModule(moduleName) || !m_serverList.FetchNormalModule())
        return 0;
    // GetCurrModule takes no name, so it depends on the two calls above having selected the
    // module.
    CFVModule const* const module = m_serverList.GetCurrModule();
    if (!module || FindFileInList(module->GetModPackedFileName()))
        return 0;
    auto item = std::make_unique<SFVersionDownloadItem>();
    item->SetPackedFileName(module->GetModPackedFileName());
    item->packedCRC = module->GetModPackedFileCRC();
    item->packedFileSize = static_cast<uint32_t>(module->GetModPackedFileSize());
    // Start would end the whole round over an item without a name, so it is kept out of the list
    // here.
    if (!*item->GetRemotePackedFileName())
        return 0;
    AddListed(std::move(item));
    if (m_state != StateIdle && m_state != StateDone)
        return 0;
    m_state = StateStarting;
    m_error = ErrorNone;
    return 1;
}

int32_t BDownLoad::Stop()
{
    // Before Start has made a manager there is nothing to stop, and items waiting in the list stay
    // there.
    if (!m_manager)
        return 0;
    m_state = StateIdle;
    Reset();
    return 1;
}

// Leaves m_state and m_error alone, so the outcome can still be read afterwards. m_proven holds
// plain pointers to the items of m_items, so the two must be emptied together.
void BDownLoad::Reset()
{
    m_manager.reset();
    m_items.clear();
    m_proven.clear();
    m_speed = 0;
    m_currentBytes = 0;
    m_doneBytes = 0;
    m_retries = 0;
    m_damagedOnASite = false;
}

void BDownLoad::AddSpeedData(uint32_t bytes, Tick const& timer)
{
    log.Info("SpeedDataArray.GetItemsInContainer()=%d\n", static_cast<int>(m_samples.size()));
    std::unique_ptr<SpeedData> sample;
    // Once the container is full the oldest sample is taken from the front, refilled and put at
    // the back, so the number of samples stays bounded.
    if (m_samples.size() >= kMaxSpeedSamples) {
        sample = std::move(m_samples.front());
        m_samples.pop_front();
    } else {
        sample.reset(new (std::nothrow) SpeedData);
        if (!sample) {
            log.Error("SpeedData pointer not valid!\n");
            return;
        }
    }
    sample->m_lByte = static_cast<int32_t>(bytes);
    sample->m_lMs = timer;
    log.Info("pEnd->m_lByte=%d pEnd->m_lMs=%d\n", sample->m_lByte, static_cast<int>(sample->m_lMs.GetValue()));
    m_samples.push_back(std::move(sample));
}

void BDownLoad::Ticker()
{
    switch (m_state) {
    case StateIdle:
    case StateDone:
        // Repeated at each call while nothing runs. This is also where the list is dropped after a
        // round that ended in StateIdle with an error.
        Reset();
        return;
    case StatePrepare:
    case StatePrepared:
        m_state = StateDownloading;
        return;
    case StateStarting:
        Start();
        return;
    case StateDownloading:
        Download();
        return;
    case StateVerifyFailed:
        // The first round is not counted, so kMaxRetries more can follow it. The list is kept
        // between rounds and given up after the last, with m_error still telling why.
        if (m_retries < kMaxRetries) {
            ++m_retries;
            m_state = StateStarting;
            m_error = ErrorNone;
        } else {
            m_state = StateIdle;
            Reset();
        }
        return;
    default:
        m_error = ErrorWrongState;
        log.Error("Ticker() Wrong state\n");
        return;
    }
}

void BDownLoad::Start()
{
    m_currentBytes = 0;
    m_doneBytes = 0;
    m_proven.clear();
    m_damagedOnASite = false;
    // The whole list is checked before a manager is made: a single incomplete item ends the round
    // before any transfer.
    for (auto const& item : m_items) {
        if (!*item->GetRemotePackedFileName() || item->packedCRC == 0 || item->packedFileSize == 0) {
            m_state = StateIdle;
            m_error = ErrorIncompleteItem;
            log.Error("Ticker() Incomplete download item: %s", item->GetRemotePackedFileName());
            return;
        }
    }
    // A retry also comes through here and replaces the old manager, so it begins again with the
    // full list of sites.
    m_manager.reset(new (std::nothrow) DownloadManager::CDownloadManager);
    if (!m_manager) {
        m_state = StateIdle;
        m_error = ErrorNoManager;
        return;
    }
    for (CNode* node = m_serverList.FtpSites().GetHeadNode(); node; node = node->next) {
        auto const* site = static_cast<SFtpSite const*>(node->item);
        m_manager->AddSite(
            site->site, site->loginName, site->password, site->subDir, site->connectTimeout, site->dataTimeout);
    }
    for (auto const& item : m_items) {
        char const* const local = item->GetDestinationPackedFileName();
        char const* const remote = item->GetRemotePackedFileName();
        m_currentBytes = 0;
        m_sampleInterval = 0;
        // Every transfer carries the listed size: a mirror cannot make the
        // file any larger.
        uint32_t const listed = item->packedFileSize;
        uint32_t size = 0;
        switch (CDownloadTarget::Probe(local, size)) {
        case CDownloadTarget::Entry::Missing:
            m_manager->AddFile(local, remote, 0, listed);
            break;
        case CDownloadTarget::Entry::NotPlain:
            // A link (or anything but a plain file) is never resumed nor
            // read: the transfer replaces it.
            log.Error("Ticker() Not a plain file, fetched anew: %s", local);
            m_manager->AddFile(local, remote, 0, listed);
            break;
        case CDownloadTarget::Entry::Unreadable:
            m_state = StateIdle;
            m_error = ErrorCannotResume;
            // Reset empties m_items, the list this loop is walking, so the function must return
            // without touching item or the iterator again.
            Reset();
            log.Error("Ticker() Could not resume file\n");
            return;
        case CDownloadTarget::Entry::PlainFile:
            // With a listed size of 1000, a file of 400 bytes is resumed at 400. One of 1000 bytes
            // that proves good is counted as done and not given to the manager; a damaged one of
            // 1000, or one of 1200, is deleted and fetched from 0.
            if (size < listed) {
                m_currentBytes = size;
                m_manager->AddFile(local, remote, size, listed);
            } else if (size == listed && Prove(*item)) {
                m_doneBytes += size;
                m_currentBytes = size;
                // Remembered so that CheckAll need not read the whole file again.
                m_proven.insert(item.get());
            } else {
                // Damaged, or longer than the file can be.
                xFileDelete(local);
                m_manager->AddFile(local, remote, 0, listed);
            }
            break;
        }
        m_samples.clear();
    }
    m_state = StateDownloading;
}

void BDownLoad::Download()
{
    if (!m_manager->Update()) {
        // Tells two failures apart: after damaged files the round may be repeated through
        // StateVerifyFailed, while any other failure of the manager goes to StateIdle and is not
        // retried.
        if (m_damagedOnASite) {
            // Every site was tried for a file that kept arriving damaged.
            m_state = StateVerifyFailed;
            m_error = ErrorDamaged;
            m_currentBytes = 0;
            return;
        }
        m_state = StateIdle;
        m_error = ErrorManagerFailed;
    } else if (m_manager->IsDone()) {
        // CheckAll may call Reset, which destroys the manager, so nothing below may run after it.
        CheckAll();
        return;
    } else {
        TakeNotes();
    }
    if (!m_manager)
        return;
    m_currentBytes = m_manager->GetDownloadBytesTransfered();
    m_speed = m_manager->GetDownloadSpeed();
    // Start sets the interval to 0, so the first pass only starts the timer. Later passes take a
    // sample at most every 500 ms, and only when the byte count has changed.
    if (m_sampleInterval == 0) {
        m_sampleTimer.Update();
        m_sampleInterval = 500;
    } else if (m_currentBytes != s_lastCurrentBytes) {
        s_lastCurrentBytes = m_currentBytes;
        if (m_sampleTimer.Timeout(m_sampleInterval)) {
            // Finished files are added in, so the samples go on rising from one file to the next:
            // 3000 bytes done and 500 of the current file give 3500.
            AddSpeedData(m_doneBytes + m_currentBytes, Tick(true));
            m_sampleTimer.Update();
        }
    }
}

void BDownLoad::CheckAll()
{
    bool failed = false;
    for (auto const& item : m_items) {
        char const* const local = item->GetDestinationPackedFileName();
        if (!xFileExists(local)) {
            failed = true;
            // The smaller of the two is taken off, so that the unsigned count cannot wrap: 300
            // done less a file of 500 gives 0.
            m_doneBytes -= std::min(m_doneBytes, item->packedFileSize);
            log.Error("Ticker() File %s don't exist", local);
        } else if (!m_proven.count(item.get()) && !Prove(*item)) {
            LogBadChecksum(*item, local);
            xFileDelete(local);
            failed = true;
            m_doneBytes -= std::min(m_doneBytes, item->packedFileSize);
        }
    }
    if (!failed) {
        m_state = StateDone;
        Reset();
        return;
    }
    // The same manager goes on with another site. The flag is set so that, should the remaining
    // sites fail too, Download asks for a new round instead of giving up.
    if (m_manager->GotoNextSite()) {
        m_damagedOnASite = true;
        m_state = StateDownloading;
        return;
    }
    m_state = StateVerifyFailed;
    m_error = ErrorDamaged;
}

void BDownLoad::TakeNotes()
{
    while (m_manager->IsDownloadedNote()) {
        uint32_t time = 0;
        int32_t flag = 0;
        uint32_t end = 0;
        std::string local;
        std::string remote;
        if (!m_manager->GetDownloadedNote(time, flag, end, local, remote))
            break;
        // A flag other than 0 makes the note's end position the current count, which is what is
        // added to m_doneBytes once the file is proven.
        if (flag != 0)
            m_currentBytes = end;
        auto const found = std::find_if(m_items.begin(), m_items.end(),
            [&](auto const& item) { return local == item->GetDestinationPackedFileName(); });
        // Notes are matched by local path; one that fits no listed item is passed over.
        if (found == m_items.end())
            continue;
        SFVersionDownloadItem const& item = **found;
        if (Prove(item)) {
            m_doneBytes += m_currentBytes;
            m_proven.insert(&item);
            // Taken out of the manager once proven, and the current count starts again at 0 so
            // that these bytes are not counted twice.
            m_manager->RemoveFinishedFile(local);
            m_currentBytes = 0;
        } else if (!xFileExists(local.c_str())) {
            // A file that is missing altogether leads to a new round without trying another site,
            // unlike a damaged one below.
            m_state = StateVerifyFailed;
            m_error = ErrorDamaged;
            log.Error("Ticker() File %s don't exist", local.c_str());
            m_currentBytes = 0;
        } else {
            LogBadChecksum(item, local.c_str());
            xFileDelete(local.c_str());
            // After a change of site the function returns at once and leaves the state at
            // downloading; only when no site is left does the round count as failed.
            if (m_manager->GotoNextSite()) {
                m_damagedOnASite = true;
                return;
            }
            m_state = StateVerifyFailed;
            m_error = ErrorDamaged;
            m_currentBytes = 0;
        }
    }
}
