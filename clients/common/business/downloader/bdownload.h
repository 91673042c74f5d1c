#pragma once

#include "groundwork/core/tick.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CFVModuleHandler;
class CServerListCheck;
class SFVersionDownloadItem;

namespace DownloadManager {
class CDownloadManager;
}

// One transfer sample: the bytes done when it was taken and when.
struct SpeedData {
    int32_t m_lByte { 0 };
    Tick m_lMs;
};

// Fetches a set of packed files from the download sites of the signed server
// list and proves each one before it counts as downloaded: its size, its
// CRC-32 and its SHA-256 must be those the list gives for its remote name. A
// file the list gives no digest for, or marks with the "no check" CRC, is
// damaged. Tick-driven: the owner adds files, calls Ticker, and reads
// IsBusy and GetError; not busy with error 0 means every file is on disk and
// proven. Partial files resume, complete ones are not fetched again, and a
// damaged file is deleted and fetched from the next site, the whole set at
// most three times more. Logs go to "common.download". One owner thread.
class BDownLoad {
public:
    enum State : int32_t {
        StateIdle = 0,
        StateStarting = 1,
        StatePrepare = 2,
        StatePrepared = 3,
        StateDownloading = 4,
        StateDone = 5,
        StateVerifyFailed = 6,
    };
    enum Error : int32_t {
        ErrorNone = 0,
        ErrorWrongState = 1,
        ErrorNoManager = 2,
        ErrorManagerFailed = 9,
        ErrorDamaged = 10,
        ErrorCannotResume = 11,
        ErrorIncompleteItem = 12,
    };
    static constexpr uint32_t kNoCheckCRC = 0xFFFFFFFFu;
    static constexpr size_t kMaxSpeedSamples = 30;
    static constexpr int kMaxRetries = 3;

    // Neither is owned; both outlive the object. `check` is the check that
    // read `serverList` and holds its digests.
    BDownLoad(CFVModuleHandler& serverList, CServerListCheck const& check);
    virtual ~BDownLoad();
    BDownLoad(BDownLoad const&) = delete;
    BDownLoad& operator=(BDownLoad const&) = delete;

    // Lists a copy of `item` unless its remote packed name is listed; 1 when
    // the copy starts a new transfer, 0 for null, a duplicate, or while a
    // transfer runs (the copy then waits for the next start).
    int32_t AddDownloadItem(SFVersionDownloadItem const* item);
    // Lists the packed file of the server list's normal module `moduleName`.
    int32_t AddDownloadModule(char const* moduleName);

    void Ticker();
    // 0 without a download manager; else stops and forgets everything.
    int32_t Stop();

    [[nodiscard]] bool IsBusy() const { return m_state != StateIdle && m_state != StateDone; }
    [[nodiscard]] int32_t GetError() const { return m_error; }
    [[nodiscard]] int32_t GetState() const { return m_state; }
    [[nodiscard]] uint32_t GetBytesDone() const { return m_doneBytes + m_currentBytes; }
    [[nodiscard]] uint32_t GetBytesTotal() const { return m_totalBytes; }
    [[nodiscard]] int32_t GetSpeed() const { return m_speed; }
    [[nodiscard]] size_t GetSpeedSampleCount() const { return m_samples.size(); }
    [[nodiscard]] SpeedData const* GetSpeedSample(size_t index) const
    {
        return index < m_samples.size() ? m_samples[index].get() : nullptr;
    }
    [[nodiscard]] size_t GetItemCount() const { return m_items.size(); }

    // True when the packed file of `item` at `path` is the one the signed
    // list names: size, CRC-32 and SHA-256.
    [[nodiscard]] static bool IsProven(SFVersionDownloadItem const& item, char const* path, CServerListCheck const& check);

    // Internal, public for tests of the sample ring.
    void AddSpeedData(uint32_t bytes, Tick const& timer);

private:
    void Reset();
    void Start();
    void Download();
    void TakeNotes();
    void CheckAll();
    bool FindFileInList(std::string const& remoteName) const;
    bool Prove(SFVersionDownloadItem const& item) const;
    void AddListed(std::unique_ptr<SFVersionDownloadItem> item);

    CFVModuleHandler& m_serverList;
    CServerListCheck const& m_check;
    std::unique_ptr<DownloadManager::CDownloadManager> m_manager;
    std::vector<std::unique_ptr<SFVersionDownloadItem>> m_items;
    // The items proven since this transfer started (not proven again at the end).
    std::set<SFVersionDownloadItem const*> m_proven;
    std::deque<std::unique_ptr<SpeedData>> m_samples;
    int32_t m_state { StateIdle };
    int32_t m_error { ErrorNone };
    Tick m_sampleTimer { true };
    uint32_t m_sampleInterval { 0 };
    int32_t m_speed { 0 };
    uint32_t m_currentBytes { 0 };
    uint32_t m_doneBytes { 0 };
    uint32_t m_totalBytes { 0 };
    int m_retries { 0 };
    // Set when a file failed its proof and the manager went on to the next
    // site: the manager running out of sites then means the file was damaged
    // everywhere, not that the transfer failed.
    bool m_damagedOnASite { false };
};
