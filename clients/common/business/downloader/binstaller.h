#pragma once

#include "groundwork/thread/thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BDownLoad;
class CFVModuleHandler;
class CServerListCheck;
class GamestxtCFVModule;
class SFVersionDownloadItem;

// Installs game modules and module files for the downloader: queues what it
// is handed, lets its BDownLoad fetch and prove the packed files, then
// unpacks them on its own worker thread into one install transaction
// (staging, proof of every unpacked file against the signed list, journal,
// commit), so that a failure or a crash leaves every installed file wholly
// old or wholly new. A module's packed archive goes in as one package
// install. Work handed over while a job runs waits in a pipeline and starts
// the next job. Progress is one fraction: downloading counts 80 %, unpacking
// 20 %.
//
// Ticker and the adders raise the foundation's exception object (a
// CException pointer, which the catcher deletes) on failure; Ticker then has
// emptied every list and is back at INTERNAL_NEXTJOB. Logs go to
// "common.installer". Ticker, the adders, GetProgress and Cancel belong to
// the owner's thread; only one BInstaller may exist at a time.
class BInstaller : public CThread {
public:
    enum State : int32_t {
        INTERNAL_IDLE = 0,
        INTERNAL_NEXTJOB = 1,
        INTERNAL_INSTALLMODULE = 2,
        INTERNAL_SETUPDOWNLOAD = 3,
        INTERNAL_DOWNLOADING = 4,
        INTERNAL_STARTUNPACK = 5,
        INTERNAL_UNPACKING = 6,
        INTERNAL_DELETE_MODULE = 7,
        INTERNAL_CANCELED = 8,
    };
    // Flag: a removed module's files stay on disk.
    static constexpr int32_t kKeepFiles = 2;

    // Neither reference is owned; both outlive the object. Raises when a
    // BInstaller exists already.
    BInstaller(CFVModuleHandler& serverList, CServerListCheck const& check, int32_t flags);
    ~BInstaller() override;

    void AddDownloadItem(SFVersionDownloadItem const* item);
    // 0 when an equal module is queued for download or removal already.
    int32_t AddDownloadModule(GamestxtCFVModule const* module);
    // Queues a module's removal: its files are deleted and it is taken off
    // "filemap.lst" when no download job runs. 0 when queued already.
    int32_t AddRemoveModule(GamestxtCFVModule const* module);

    int32_t Ticker();
    [[nodiscard]] bool IsBusy() const { return m_state.load() != INTERNAL_IDLE; }
    [[nodiscard]] int32_t GetState() const { return m_state.load(); }
    [[nodiscard]] double GetProgress() const;
    void Cancel();

    // While a game loads or runs the worker pauses longer between archive
    // entries, so that the game stays smooth.
    static void SetGameRunning(bool running) { s_gameRunning.store(running); }
    [[nodiscard]] static bool IsGameRunning() { return s_gameRunning.load(); }
    // Milliseconds the worker has paused for the game's sake since the
    // process started (for measurements).
    [[nodiscard]] static uint64_t GetPausedMilliseconds() { return s_pausedMs.load(); }
    [[nodiscard]] static uint32_t GetUnpackedBytes() { return s_unpackedBytes.load(); }

    // Called on the worker after each module has gone in, before it looks
    // for a quit request; set only while no worker runs.
    void SetModuleInstalledHookForTesting(std::function<void()> hook) { m_moduleInstalledHook = std::move(hook); }

    // The worker: one pass over the current job, then the thread ends.
    bool ThreadCallback() override;

private:
    using Modules = std::vector<std::unique_ptr<GamestxtCFVModule>>;
    using Files = std::vector<std::unique_ptr<SFVersionDownloadItem>>;

    void Step();
    void RaiseDownloadError();
    void ClearLists();
    // False when the worker gave up or was told to stop.
    bool UnpackFiles();
    void UnpackModules();
    void GiveUp();
    void DeleteModuleFiles();
    [[nodiscard]] static bool Contains(Modules const& list, GamestxtCFVModule const& module);
    static void ArchiveProgress(uint32_t done, uint32_t total, bool first);

    std::atomic<int32_t> m_state { INTERNAL_IDLE };
    CFVModuleHandler& m_serverList;
    CServerListCheck const& m_check;
    std::unique_ptr<BDownLoad> m_pDownLoad;
    uint32_t m_unpackTotal { 0 };
    Modules m_removeModules;
    // The two lists of the current job: the worker reads them (and sets the
    // items' unpack names) while it runs; the owner changes them only while
    // no worker runs, and the adders then fill the pipelines.
    Modules m_downloadModules;
    Modules m_PipelineDownLoadArray;
    Files m_downloadFiles;
    Files m_pipelineFiles;
    int32_t m_flags;
    std::atomic<int32_t> m_unpackResult { 1 };
    // Set by the worker when the user asked to quit during a module.
    std::atomic<bool> m_userQuit { false };
    // The program's quit request as the owner saw it: the request itself
    // belongs to the main thread, so the worker reads this copy.
    std::atomic<bool> m_quitAsked { false };
    std::function<void()> m_moduleInstalledHook;

    static std::atomic<bool> s_instance;
    static std::atomic<uint32_t> s_unpackedBytes;
    static std::atomic<uint32_t> s_progressLast;
    static std::atomic<uint32_t> s_progressSum;
    static std::atomic<bool> s_gameRunning;
    static std::atomic<uint64_t> s_pausedMs;
    static std::atomic<uint32_t> s_workStart;
};
