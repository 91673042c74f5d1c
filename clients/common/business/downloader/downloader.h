#pragma once

#include "common/task/statemachine.h"
#include "groundwork/core/tick.h"
#include "groundwork/sync/mutex.h"
#include "groundwork/thread/thread.h"
#include "timer/alarm/repeatabletimer.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BInstaller;
class CFVModuleHandler;
class CGames;
class CServerListCheck;
class GamestxtCFVModule;
class SFVersionDownloadItem;

namespace msgcoord {
template<typename T> class SubscriptionHookup;
}

namespace common {

// Brings the catalogue's game modules up to date. A run (one of the entry
// points) waits for the server's module list "srvmap.lst", trusts it only
// through its signature, validates the installed files against it on a
// worker thread, plans per module what to fetch, hands the work to the
// module installer, follows its progress, validates again and reports every
// step as "Downloader.*" messages on the bus:
//
//   "Downloader.ValidatingStart", "Downloader.ValidatingStarted",
//   "Downloader.ValidationProgress <0..1>", "Downloader.ValidatingEnd",
//   "Downloader.ValidatingCompleted <count>", "Downloader.DownloadStarted",
//   "Downloader.DownloadProgress <module> <0..1>",
//   "Downloader.StatusChanged <module>", "Downloader.DownloadFinished",
//   "Downloader.ValidatingEnded <restart 1|0>",
//   "Downloader.DownloadError [text]",
//   "Downloader.DownloadErrorInsufficientDiskSpace <free> <required>",
//   "Downloader.ServerDownForUpgrade [text]".
//
// Everything but the validation runs on the main thread: Init, Tick once per
// main-loop pass, Exit at shut-down. Logs go to "common.downloader".
class Downloader : public CThread {
public:
    enum ValidationType : int32_t { BeforeDownload = 0, AfterDownload = 1 };

    // One module's work in a run.
    class DownloadUnit {
    public:
        enum Action : int32_t { None = 0, Install = 1, Upgrade = 2 };

        // `module` (not null) is a catalogue entry that outlives the unit.
        explicit DownloadUnit(GamestxtCFVModule* module);
        DownloadUnit(DownloadUnit const&) = default;
        DownloadUnit& operator=(DownloadUnit const&) = default;
        virtual ~DownloadUnit() = default;

        // The same module.
        bool operator==(DownloadUnit const& other) const { return m_module == other.m_module; }

        [[nodiscard]] GamestxtCFVModule* GetModule() const { return m_module; }
        [[nodiscard]] Action GetAction() const { return m_action; }
        void SetAction(Action action) { m_action = action; }
        // The items belong to the module's download-item lists.
        [[nodiscard]] std::vector<SFVersionDownloadItem*> const& GetDownloadFiles() const { return m_files; }
        // Ignores null and an item the unit holds already.
        void AddDownloadFile(SFVersionDownloadItem* item);
        // Erases the first item of exactly that normal name.
        void RemoveFile(std::string const& fileName);

    private:
        GamestxtCFVModule* m_module;
        Action m_action { None };
        std::vector<SFVersionDownloadItem*> m_files;
    };

    // What the lobby knows of one module.
    class ModuleInfo {
    public:
        enum Status : int32_t {
            NotInstalled = 0,
            Installed = 1,
            Installing = 2,
            Updating = 3,
            UpdatePending = 4,
            InstallPending = 5,
            Unknown = 6,
        };

        ModuleInfo(std::string name, Status status)
            : m_name(std::move(name))
            , m_status(status)
        {
        }
        virtual ~ModuleInfo() = default;

        [[nodiscard]] std::string const& GetName() const { return m_name; }
        [[nodiscard]] Status GetStatus() const { return m_status; }
        [[nodiscard]] double GetDownloadProgress() const { return m_progress; }

    private:
        friend class Downloader;

        std::string m_name;
        Status m_status;
        double m_progress { 0 };
    };

    static Downloader& Instance();
    ~Downloader() override;
    Downloader(Downloader const&) = delete;
    Downloader& operator=(Downloader const&) = delete;

    bool Init();
    virtual bool Tick();
    void Exit();

    [[nodiscard]] bool IsActive() const { return m_validating || m_downloading || m_waiting; }
    [[nodiscard]] bool IsDownloading() const { return m_downloading; }
    [[nodiscard]] bool IsValidatingFiles() const { return m_validating; }
    [[nodiscard]] bool IsWaitingForFilemap() const { return m_waiting; }
    [[nodiscard]] int GetNumCompletedValidations() const { return m_completedValidations; }
    // Stops validation and download; with `report` posts
    // "Downloader.DownloadError". Always true.
    bool StopDownload(bool report);

    // Run entry points: false, doing nothing, while downloading or
    // validating. `moduleByModule`: download, validate and finish one unit
    // at a time.
    bool InstallAndUpdateAllModules(bool moduleByModule);
    bool InstallAndUpdateAllMandatoryModules(bool moduleByModule);
    bool InstallAndUpdateAllNonMandatoryModules(bool moduleByModule);
    bool InstallAndUpdateModules(std::vector<std::string> const& names, bool moduleByModule);

    // Planning and module infos.
    bool InstallModule(std::string const& name, bool startRun);
    bool QueueModule(std::string const& name);
    bool PrioritizeModuleDownload(std::string const& name, bool restartNow);
    bool AddInstalledModule(std::string const& name);
    bool AddNotInstalledModule(std::string const& name);
    // Valid until the downloader is destroyed; null for an unknown name.
    [[nodiscard]] ModuleInfo* GetModuleInfo(std::string const& name) const;

    // The validation progress the worker publishes, 0..1.
    [[nodiscard]] static float GetValidationProgress() { return s_progress.load(); }
    // The installer of the current list (null before the list was read).
    [[nodiscard]] BInstaller* GetInstaller() const { return m_installer.get(); }
    [[nodiscard]] std::vector<DownloadUnit> const& GetDownloadUnits() const { return m_units; }

    // Test hooks: the free bytes the disk-space check sees (nullopt: the
    // disk's own figure), and a fresh object in place of the singleton.
    static void SetFreeDiskSpaceForTesting(std::optional<uint64_t> bytes);
    static void ResetForTesting();

    bool ThreadCallback() override;

protected:
    Downloader();

    bool InitiateDownload();
    bool EndDownload();

private:
    friend class DownloaderPlanningAccess;

    // Steps.
    bool Idle() { return true; }
    bool WaitingForFilemap();
    bool WaitingForFileValidation();
    bool Downloading();

    bool ValidateFiles(ValidationType type);
    bool BeginFileValidation();
    bool StartDownload();
    void StopValidation();
    void Finish();
    bool InstallQueuedModules(bool moduleByModule);
    bool Run(std::vector<std::string> const& names, bool mandatory, bool optional, bool installRequested,
        bool catalogueOrder, bool moduleByModule);
    void SetCallbacks();
    void ValidationProgress();
    void SendErrorMessage(std::string const& text);

    // Planning.
    void OrderModulesToValidate();
    void SetupDownloadUnits();
    void AddUpgradeFiles(DownloadUnit& unit);
    void AddIndirectFiles(DownloadUnit& unit);
    void AddDownloadFileIfDirty(DownloadUnit& unit, SFVersionDownloadItem* item);
    void SyncModuleStatus(std::string const& name);
    void SyncAllModules();
    void SetModuleInfoStatus(std::string const& name, ModuleInfo::Status status);
    void SetModuleInfoProgress(double progress);
    static void UpdateModstatus(DownloadUnit const& unit);
    // The first unit of that module name, or end.
    std::vector<DownloadUnit>::iterator FindUnit(std::string const& name);

    // Bus handlers.
    void OnFilemapClientSuccess(std::list<std::string> const& arguments);
    void OnFilemapClientFailed(std::list<std::string> const& arguments);
    void OnGameLoading(std::list<std::string> const& arguments);
    void OnGameExited(std::list<std::string> const& arguments);

    // Update-run callbacks of the worker thread.
    static int32_t OnCheckStartModules(int count);
    static int32_t OnCheckStartFiles(int count);
    static int32_t OnCheckProgressModuleDone(int done, int total);
    static int32_t OnCheckProgressFileDone(int done, int total);
    static void UpdateValidationProgress();

    ox2::common::StateMachine<Downloader> m_machine;
    // Written by the worker, read by the main thread after the worker ended.
    std::atomic<bool> m_validationResult { false };
    std::unique_ptr<BInstaller> m_installer;
    std::unique_ptr<CFVModuleHandler> m_moduleHandler;
    // The check that read the module list; it holds the list's digests.
    std::unique_ptr<CServerListCheck> m_check;
    std::unique_ptr<CGames> m_catalogue;
    ValidationType m_validationType { BeforeDownload };
    bool m_moduleByModule { false };
    bool m_downloading { false };
    bool m_validating { false };
    bool m_waiting { false };
    int m_progressPeriod { 100 };
    ::Tick m_lastProgress;
    std::vector<DownloadUnit> m_units;
    std::vector<std::string> m_requestedNames;
    std::vector<std::string> m_queuedNames;
    bool m_includeMandatory { false };
    bool m_includeOptional { false };
    // Point into the catalogue.
    std::vector<GamestxtCFVModule*> m_runModules;
    // The modules the worker validates, chosen before it starts: it reads
    // nothing else of the object, so the main thread may plan meanwhile.
    std::vector<GamestxtCFVModule*> m_validationModules;
    int m_completedValidations { 0 };
    std::string m_filemapError;
    std::vector<std::unique_ptr<ModuleInfo>> m_moduleInfos;
    CMutex m_mutex;
    bool m_restart { false };
    bool m_installRequested { false };
    bool m_catalogueOrder { true };
    bool m_filemapArrived { false };
    bool m_filemapFailed { false };
    timer::RepeatableTimer m_progressTimer;
    std::unique_ptr<msgcoord::SubscriptionHookup<Downloader>> m_hookup;

    static std::atomic<float> s_progress;
    static std::atomic<int> s_modulesTotal;
    static std::atomic<int> s_modulesDone;
    static std::atomic<int> s_filesTotal;
    static std::atomic<int> s_filesDone;
};

} // namespace common
