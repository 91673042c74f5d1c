#pragma once

#include <cstdint>
#include <map>

class CKeyboard;
class CMouse;
class CWinCtrl;
class CLList;
class CObjPool;
class CScreenBase;
class CMilesMusic;
class LanguageTool;
class MsgSysRegistry;
class WinMsgRegistry;

// Per-thread values that libraries hang on the foundation's thread block,
// keyed by an address of their own (the XML library keeps its parser here).
class ThreadLocalData {
public:
    class ValueBase {
    public:
        virtual ~ValueBase() = default;
    };

    ThreadLocalData() = default;
    ~ThreadLocalData();
    ThreadLocalData(ThreadLocalData const&) = delete;
    ThreadLocalData& operator=(ThreadLocalData const&) = delete;

    [[nodiscard]] ValueBase* GetValue(void* key) const;
    // A null value removes (and destroys) the entry; a new value for an existing
    // key replaces the pointer without destroying the earlier value, which the
    // caller still owns.
    void SetValue(void* key, ValueBase* value);

private:
    std::map<void*, ValueBase*> m_values;
};

// Process-wide state of the foundation. Other libraries read these fields
// directly, so their order is part of the interface.
struct SGlobals {
    SGlobals();
    ~SGlobals();
    SGlobals(SGlobals const&) = delete;
    SGlobals& operator=(SGlobals const&) = delete;

    char applicationName[160];
    int32_t debugFlag { 0 };
    int32_t activeServer { 1 };
    int32_t logLagTime { 0 };
    int32_t logForceCrash { 0 };
    char logDebugHere[16] {};
    CKeyboard* keyboard { nullptr };
    int32_t threadLocalDataStarted { 0 };
    uint32_t threadLocalSlot { 0xFFFFFFFFu };
    CMouse* mouse { nullptr };
    CWinCtrl* windowManager { nullptr };
    // Owned; made by the first internal-message registration or send.
    MsgSysRegistry* internalMessageRegistrations { nullptr };
    CScreenBase* screenBase { nullptr };
    int32_t minimumFrameTime { 0 };
    uint8_t quitRequested { 0 };
    uint8_t quitEnabled { 1 };
    uint8_t validate { 0 };
    uint32_t uniqueNumberCounter { 0 };
    void (*loadDataCallback)() { nullptr };
    uint8_t flags[4096] {};
    int32_t debugScreen { 0 };
    int32_t frameWaitMode { 0 };
    int32_t maxWaitRequestPending { 0 };
    int32_t maxWaitTime { 0 };
    char* ownFileName { nullptr };
    uint8_t blockingSleep { 1 };
    void (*waitOrSocketsCallback)(uint32_t milliseconds) { nullptr };
    // Owned; the translator overlay creates it when it is linked in.
    LanguageTool* languageTool { nullptr };
    // The configuration library's log configuration; owned by that library.
    void* logConfiguration { nullptr };
};

struct SSysGlobals {
    void* mainWindow { nullptr };
    uint16_t mainWindowClassAtom { 0 };
    // Owned; made by the first window-message registration or message.
    WinMsgRegistry* winMsgRegistrations { nullptr };
    int32_t socketsStarted { 0 };
    CMilesMusic* music { nullptr };
};

// Per-thread block of the foundation; belongs to its thread alone.
struct SThreadGlobals {
    SThreadGlobals() = default;
    ~SThreadGlobals();
    SThreadGlobals(SThreadGlobals const&) = delete;
    SThreadGlobals& operator=(SThreadGlobals const&) = delete;

    char textBuffer[1024] {};
    CLList* activeTimers { nullptr };
    CLList* pendingTimers { nullptr };
    CLList* objectPools { nullptr };
    // Slot 0: list nodes; slot 2: tree nodes; the others stay empty.
    CObjPool* pools[5] {};
    // Owned; the communication library's per-thread socket context.
    ThreadLocalData::ValueBase* commContext { nullptr };
    ThreadLocalData threadLocalData;
    // Nesting depth of the timer update on this thread (a handler may run a
    // frame loop of its own).
    int32_t timerUpdateDepth { 0 };
};

extern SGlobals* glb;
extern SSysGlobals* sglb;
extern void* ThisInstance;

int32_t xCreateGlobals();
int32_t xFreeGlobals();

int32_t xThreadLocalData_GlobalInit();
int32_t xThreadLocalData_GlobalExit();
int32_t xThreadLocalData_LocalInit();
int32_t xThreadLocalData_LocalExit();
[[nodiscard]] SThreadGlobals* xThreadLocalData_Get();

// The window manager and the translator overlay live in the GUI layer, which
// registers how to make and destroy them; until it does, the globals hold none.
struct GuiGlobalsHooks {
    CWinCtrl* (*createWindowManager)() { nullptr };
    void (*destroyWindowManager)(CWinCtrl*) { nullptr };
    void (*destroyLanguageTool)(LanguageTool*) { nullptr };
};
void SetGuiGlobalsHooks(GuiGlobalsHooks const& hooks);

// Steps of the main window and the frame loop that later layers own: the
// screen base and the renderer, the font caches, the music and the window
// manager's input. Each layer fills its own entries before the GUI starts
// (InitClientGUI or xInit) and clears them when it goes; an empty entry is
// skipped, so the frame runs with whatever layers the program links.
struct FrameHooks {
    // Made with the mouse and the keyboard and stored in glb->screenBase;
    // deleted by xExit. Without it no screen base is required.
    CScreenBase* (*createScreenBase)() { nullptr };
    void (*destroyScreenBase)(CScreenBase* screenBase) { nullptr };
    // Binds the renderer to the new main window (a platform::WindowHandle)
    // with the back buffer's size; false fails InitClientGUI.
    bool (*renderInit)(void* window, int width, int height) { nullptr };
    // The draw pass and the copy to the screen, once per frame.
    void (*renderFlip)() { nullptr };
    // At exit, after the mouse and the cursors and before the window goes.
    void (*renderExit)() { nullptr };
    // At exit, first: empties the font caches.
    void (*clearFontCaches)() { nullptr };
    // Once per frame while sglb->music is set.
    void (*musicTicker)(CMilesMusic* music) { nullptr };
    // First step of each frame while glb->windowManager is set: mouse and
    // keyboard input to the windows, then the queued GUI messages.
    void (*guiInput)(CWinCtrl* windowManager) { nullptr };
};
// The process's table of frame hooks, empty at start.
FrameHooks& FrameHookTable();

char const* GetApplicationName();
void SetApplicationName(char const* name);
char GetApplicationIdType();
int32_t GetApplicationId();
int32_t GetApplicationExtraNumber();
char const* GetApplicationExtraString();
void SetOwnFilename(char const* name);
char const* GetOwnFilename();
void SetLoadDataCallback(void (*callback)());
void DefaultLoadDataCallback();
void SetWaitTimeOrSocketsCallback(void (*callback)(uint32_t milliseconds));
void SetBlockingSleep(bool blocking);

int32_t GlobalVar_IsTrue(int32_t n);
int32_t GlobalVar_IsFalse(int32_t n);
void GlobalVar_SetTrue(int32_t n);
void GlobalVar_SetFalse(int32_t n);

bool IsUsingObjectPools();
void SetUsingObjectPools(bool on);
bool GetThreadSafe();
void SetThreadSafe();

// The foundation's debug level; this system always answers 1.
int32_t xGetDebugLevel(int32_t level = 0);
