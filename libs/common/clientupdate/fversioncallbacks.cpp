/*
 * Keeps one process-wide slot per host callback and hands the slots to the update run. The host
 * fills slots through the FVersion_SetCallBack_ setters; the run tests them with
 * ValidateCallbacks, plus ValidateOnlineCallbacks for an online pass, then fetches pointers
 * through the fversion accessors and calls them itself. The Callback_ and CallBack_ functions are
 * ready-made fillers that a host must still install, since nothing here puts them into a slot.
 * Validation takes no lock and freezes nothing, so a slot emptied after a successful check comes
 * back as null from its accessor.
 */
#include "common/clientupdate/fversioncallbacks.h"

#include "groundwork/log/log.h"

#include <atomic>

namespace {

ox::log::Log const log("clientupdate.fversion");

// The callback slots of the update run; process-wide by design.
std::atomic<FVersionUnpackFile> sysFunc_UnpackFile { nullptr };
// Starting from a constant null, the slots are initialized before any dynamic initialization runs,
// so a setter called from another file's static constructor is not overwritten later.
std::atomic<FVersionDownload> sysFunc_Download { nullptr };
std::atomic<FVersionCount> sysFunc_CheckStartModules { nullptr };
std::atomic<FVersionCount> sysFunc_CheckStartFiles { nullptr };
std::atomic<FVersionProgress> sysFunc_CheckProgressModuleDone { nullptr };
std::atomic<FVersionProgress> sysFunc_CheckProgressFileDone { nullptr };
std::atomic<FVersionStep> sysFunc_CheckEnd { nullptr };
std::atomic<FVersionStep> sysFunc_LoadStart { nullptr };
std::atomic<FVersionStep> sysFunc_LoadEnd { nullptr };
std::atomic<FVersionStep> sysFunc_SaveStart { nullptr };
std::atomic<FVersionStep> sysFunc_SaveEnd { nullptr };
std::atomic<FVersionUnpackStart> sysFunc_UnpackStart { nullptr };
std::atomic<FVersionUnpackProgress> sysFunc_UnpackProgress { nullptr };
std::atomic<FVersionStep> sysFunc_UnpackEnd { nullptr };
std::atomic<FVersionItem> sysFunc_IsInCache { nullptr };
std::atomic<FVersionItem> sysFunc_CopyCache { nullptr };
std::atomic<FVersionRestart> sysFunc_Restart { nullptr };
std::atomic<FVersionNotice> sysFunc_DownloadComplete { nullptr };
std::atomic<FVersionNotice> sysFunc_MissingCriticalFiles { nullptr };
// The one slot neither validator tests: it may stay null, and fversion::MessageBox checks it
// before each call.
std::atomic<FVersionMessageBox> sysFunc_MessageBox { nullptr };

} // namespace

// Each setter is a single atomic store and accepts null, which empties the slot again. Atomicity
// covers one slot only: a host that swaps several during a run can have the run see some new and
// some old callbacks.
void FVersion_SetCallBack_UnpackFile(FVersionUnpackFile callback) { sysFunc_UnpackFile = callback; }
void FVersion_SetCallBack_Download(FVersionDownload callback) { sysFunc_Download = callback; }
void FVersion_SetCallBack_CheckStartModules(FVersionCount callback) { sysFunc_CheckStartModules = callback; }
void FVersion_SetCallBack_CheckStartFiles(FVersionCount callback) { sysFunc_CheckStartFiles = callback; }
void FVersion_SetCallBack_CheckProgressModuleDone(FVersionProgress callback)
{
    sysFunc_CheckProgressModuleDone = callback;
}
void FVersion_SetCallBack_CheckProgressFileDone(FVersionProgress callback) { sysFunc_CheckProgressFileDone = callback; }
void FVersion_SetCallBack_CheckEnd(FVersionStep callback) { sysFunc_CheckEnd = callback; }
void FVersion_SetCallBack_LoadStart(FVersionStep callback) { sysFunc_LoadStart = callback; }
void FVersion_SetCallBack_LoadEnd(FVersionStep callback) { sysFunc_LoadEnd = callback; }
void FVersion_SetCallBack_SaveStart(FVersionStep callback) { sysFunc_SaveStart = callback; }
void FVersion_SetCallBack_SaveEnd(FVersionStep callback) { sysFunc_SaveEnd = callback; }
void FVersion_SetCallBack_UnpackStart(FVersionUnpackStart callback) { sysFunc_UnpackStart = callback; }
void FVersion_SetCallBack_UnpackProgress(FVersionUnpackProgress callback) { sysFunc_UnpackProgress = callback; }
void FVersion_SetCallBack_UnpackEnd(FVersionStep callback) { sysFunc_UnpackEnd = callback; }
void FVersion_SetCallBack_IsInCache(FVersionItem callback) { sysFunc_IsInCache = callback; }
void FVersion_SetCallBack_CopyCache(FVersionItem callback) { sysFunc_CopyCache = callback; }
void FVersion_SetCallBack_Restart(FVersionRestart callback) { sysFunc_Restart = callback; }
void FVersion_SetCallBack_DownloadComplete(FVersionNotice callback) { sysFunc_DownloadComplete = callback; }
void FVersion_SetCallBack_MissingCriticalFiles(FVersionNotice callback) { sysFunc_MissingCriticalFiles = callback; }
void FVersion_SetCallback_MessageBox(FVersionMessageBox callback) { sysFunc_MessageBox = callback; }

// These fillers return 1, the same value the validators use for success, and keep no state, so one
// function can be installed and called from several threads.
int32_t Callback_LoadStart() { return 1; }
int32_t Callback_LoadEnd() { return 1; }
int32_t Callback_SaveStart() { return 1; }
int32_t Callback_SaveEnd() { return 1; }
int32_t Callback_CheckEnd() { return 1; }
int32_t Callback_UnpackStart(int32_t) { return 1; }
int32_t Callback_UnpackProgress(char const*) { return 1; }
int32_t Callback_UnpackEnd() { return 1; }
// Fetches nothing: both lists stay as they came and `abort` keeps the caller's value, so the 1
// returned here does not mean that files have arrived.
int32_t Callback_Download(CLList&, CLList&, int32_t&) { return 1; }
int32_t Callback_CheckStart(int32_t, int32_t, int32_t) { return 1; }
int32_t Callback_CheckProgress() { return 1; }
void CallBack_Restart(int32_t) { }
void CallBack_DownloadComplete() { }
void CallBack_MissingCriticalFiles() { }

namespace fversion {

// Gathers the state of the required slots into a local table, then reports the first empty one in
// table order. A slot that becomes required needs a row here, or the run gets no warning before it
// meets the null.
int32_t ValidateCallbacks()
{
    // The table is not static on purpose of correctness: its flags are read from the slots on each
    // call, while a static one would keep the answers of the first call.
    struct Required {
        bool set;
        char const* line;
    } const required[] = {
        { sysFunc_CheckStartModules != nullptr, "ValidateCallbacks: sysFunc_CheckStartModules callback is not set" },
        { sysFunc_CheckStartFiles != nullptr, "ValidateCallbacks: sysFunc_CheckStartFiles callback is not set" },
        { sysFunc_CheckProgressModuleDone != nullptr, "ValidateCallbacks: sysFunc_CheckProgress callback is not set" },
        { sysFunc_CheckProgressFileDone != nullptr, "ValidateCallbacks: sysFunc_CheckProgress callback is not set" },
        { sysFunc_CheckEnd != nullptr, "ValidateCallbacks: sysFunc_CheckEnd callback is not set" },
        { sysFunc_LoadStart != nullptr, "ValidateCallbacks: sysFunc_LoadStart callback is not set" },
        { sysFunc_LoadEnd != nullptr, "ValidateCallbacks: sysFunc_LoadEnd callback is not set" },
        { sysFunc_SaveStart != nullptr, "ValidateCallbacks: sysFunc_SaveStart callback is not set" },
        { sysFunc_SaveEnd != nullptr, "ValidateCallbacks: sysFunc_SaveEnd callback is not set" },
        { sysFunc_UnpackStart != nullptr, "ValidateCallbacks: sysFunc_UnpackStart callback is not set" },
        { sysFunc_UnpackProgress != nullptr, "ValidateCallbacks: sysFunc_UnpackProgress callback is not set" },
        { sysFunc_UnpackEnd != nullptr, "ValidateCallbacks: sysFunc_UnpackEnd callback is not set" },
        { sysFunc_Restart != nullptr, "ValidateCallbacks: sysFunc_Restart callback is not set" },
        { sysFunc_DownloadComplete != nullptr, "ValidateCallbacks: sysFunc_DownloadComplete callback is not set" },
        { sysFunc_MissingCriticalFiles != nullptr,
            "ValidateCallbacks: sysFunc_MissingCriticalFiles callback is not set" },
    };
    // Stops at the first miss, so one call logs at most one line. With CheckEnd and Restart both
    // empty, only CheckEnd is reported; Restart shows up in the next call, once CheckEnd is set.
    for (auto const& slot : required)
        if (!slot.set)
            return log.Error("%s", slot.line);
    return 1;
}

// Complements ValidateCallbacks rather than including it, so an online run needs both to return 1.
int32_t ValidateOnlineCallbacks()
{
    struct Required {
        bool set;
        char const* name;
    } const required[] = {
        { sysFunc_UnpackFile != nullptr, "sysFunc_UnpackFile" },
        { sysFunc_Download != nullptr, "sysFunc_Download" },
        { sysFunc_IsInCache != nullptr, "sysFunc_IsInCache" },
        { sysFunc_CopyCache != nullptr, "sysFunc_CopyCache" },
    };
    // The name is formatted into a shared sentence. With UnpackFile set but Download and CopyCache
    // empty, the line names sysFunc_Download and CopyCache goes unmentioned.
    for (auto const& slot : required)
        if (!slot.set)
            return log.Error("ValidateCallbacks: %s callback is not set for an online run", slot.name);
    return 1;
}

void MessageBox(char const* heading, char const* message)
{
    // Loads the slot once into a local, so the test and the call use the same pointer; reading it
    // twice would let another thread empty it in between and cause a call through null.
    if (FVersionMessageBox const callback = sysFunc_MessageBox)
        callback(heading, message);
}

// Each accessor returns a copy of the pointer held at that moment, possibly null. A caller that
// tests the result before calling it must keep it in a local, because a second accessor call may
// return something else.
FVersionUnpackFile UnpackFile() { return sysFunc_UnpackFile; }
FVersionDownload Download() { return sysFunc_Download; }
FVersionCount CheckStartModules() { return sysFunc_CheckStartModules; }
FVersionCount CheckStartFiles() { return sysFunc_CheckStartFiles; }
FVersionProgress CheckProgressModuleDone() { return sysFunc_CheckProgressModuleDone; }
FVersionProgress CheckProgressFileDone() { return sysFunc_CheckProgressFileDone; }
FVersionStep CheckEnd() { return sysFunc_CheckEnd; }
FVersionStep LoadStart() { return sysFunc_LoadStart; }
FVersionStep LoadEnd() { return sysFunc_LoadEnd; }
FVersionUnpackStart UnpackStart() { return sysFunc_UnpackStart; }
FVersionUnpackProgress UnpackProgress() { return sysFunc_UnpackProgress; }
FVersionStep UnpackEnd() { return sysFunc_UnpackEnd; }
FVersionItem IsInCache() { return sysFunc_IsInCache; }
FVersionItem CopyCache() { return sysFunc_CopyCache; }
FVersionRestart Restart() { return sysFunc_Restart; }
FVersionNotice DownloadComplete() { return sysFunc_DownloadComplete; }
FVersionNotice MissingCriticalFiles() { return sysFunc_MissingCriticalFiles; }

// Clears the slots one after another, not as one step, so no run should be active meanwhile.
// Afterwards ValidateCallbacks fails on CheckStartModules, its first row. A newly added slot must
// be cleared here too, or its callback carries over from one test to the next.
void ResetCallbacksForTesting()
{
    sysFunc_UnpackFile = nullptr;
    sysFunc_Download = nullptr;
    sysFunc_CheckStartModules = nullptr;
    sysFunc_CheckStartFiles = nullptr;
    sysFunc_CheckProgressModuleDone = nullptr;
    sysFunc_CheckProgressFileDone = nullptr;
    sysFunc_CheckEnd = nullptr;
    sysFunc_LoadStart = nullptr;
    sysFunc_LoadEnd = nullptr;
    sysFunc_SaveStart = nullptr;
    sysFunc_SaveEnd = nullptr;
    sysFunc_UnpackStart = nullptr;
    sysFunc_UnpackProgress = nullptr;
    sysFunc_UnpackEnd = nullptr;
    sysFunc_IsInCache = nullptr;
    sysFunc_CopyCache = nullptr;
    sysFunc_Restart = nullptr;
    sysFunc_DownloadComplete = nullptr;
    sysFunc_MissingCriticalFiles = nullptr;
    sysFunc_MessageBox = nullptr;
}

} // namespace fversion
