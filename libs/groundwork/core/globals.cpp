/*
 * Holds the process-wide state and gives each thread its own block through one platform thread
 * slot. glb must exist before the slot is allocated, and the slot before a thread can make its
 * block. xThreadLocalData_Get is the common way to that block and answers null outside this span,
 * which the teardown functions rely on. Window manager and language tool are made and destroyed
 * only through hooks, so this code needs no link to the GUI layer.
 */
#include "groundwork/core/globals.h"

#include "groundwork/container/llist.h"
#include "groundwork/container/objpool.h"
#include "groundwork/frame/timer.h"
#include "groundwork/gui/msgsysregistry.h"
#include "groundwork/gui/winmsgregistry.h"
#include "platform/system/thread.h"

#include <algorithm>
#include <cstring>

SGlobals* glb = nullptr;
SSysGlobals* sglb = nullptr;
void* ThisInstance = nullptr;

namespace {

bool s_usingObjectPools = true;
bool s_threadSafe = false;
GuiGlobalsHooks s_guiHooks;

char* CopyText(char const* text)
{
    size_t const length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Index 0 is refused along with negatives, so the usable flags are 1 to 4095. Without glb no index
// is valid.
bool IsFlagIndex(int32_t n)
{
    return glb && n >= 1 && n < static_cast<int32_t>(sizeof(glb->flags));
}

} // namespace

// Destroys the values still in the map. A pointer that SetValue replaced is no longer there and
// stays with its owner.
ThreadLocalData::~ThreadLocalData()
{
    for (auto& [key, value] : m_values)
        delete value;
}

ThreadLocalData::ValueBase* ThreadLocalData::GetValue(void* key) const
{
    auto const found = m_values.find(key);
    return found == m_values.end() ? nullptr : found->second;
}

void ThreadLocalData::SetValue(void* key, ValueBase* value)
{
    auto const found = m_values.find(key);
    if (found == m_values.end()) {
        if (value)
            m_values.emplace(key, value);
        return;
    }
    if (!value) {
        delete found->second;
        m_values.erase(found);
        return;
    }
    found->second = value;
}

SGlobals::SGlobals()
{
    std::memset(applicationName, 0, sizeof(applicationName));
    std::strcpy(applicationName, "Noname");
    ownFileName = CopyText("NoName");
}

// glb->languageTool is destroyed through the registered hook, so the hooks must still be set when
// the globals are deleted. Without a hook the pointer is just dropped.
SGlobals::~SGlobals()
{
    if (languageTool && s_guiHooks.destroyLanguageTool)
        s_guiHooks.destroyLanguageTool(languageTool);
    languageTool = nullptr;
    delete[] ownFileName;
}

// The body runs before the members are destroyed, so the socket context goes first and the values
// in threadLocalData after it.
SThreadGlobals::~SThreadGlobals()
{
    delete commContext;
}

void SetGuiGlobalsHooks(GuiGlobalsHooks const& hooks)
{
    s_guiHooks = hooks;
}

FrameHooks& FrameHookTable()
{
    static FrameHooks hooks;
    return hooks;
}

// Needs glb to be set. Without a hook the window manager stays null and the call still succeeds.
int32_t xCreateGlobals()
{
    if (s_guiHooks.createWindowManager)
        glb->windowManager = s_guiHooks.createWindowManager();
    return 1;
}

// Empties glb and sglb but deletes neither; that is left to the caller. Each freed pointer is set
// to null, so a second call, or the SGlobals destructor with ownFileName, finds nothing left to
// free.
int32_t xFreeGlobals()
{
    if (glb->windowManager && s_guiHooks.destroyWindowManager)
        s_guiHooks.destroyWindowManager(glb->windowManager);
    glb->windowManager = nullptr;
    delete glb->internalMessageRegistrations;
    glb->internalMessageRegistrations = nullptr;
    if (sglb) {
        delete sglb->winMsgRegistrations;
        sglb->winMsgRegistrations = nullptr;
    }
    // Applies when the calling thread's block is still up. After xThreadLocalData_LocalExit or
    // xThreadLocalData_GlobalExit the lookup answers null and this step is skipped.
    if (SThreadGlobals* block = xThreadLocalData_Get()) {
        FreeTimerLists(*block);
        FreeThreadPools(*block);
    }
    delete[] glb->ownFileName;
    glb->ownFileName = nullptr;
    return 1;
}

// Returns 0 when already started, so a second call cannot allocate another slot and lose the first
// index.
int32_t xThreadLocalData_GlobalInit()
{
    if (!glb || glb->threadLocalDataStarted)
        return 0;
    uint32_t index = 0;
    if (!platform::ThreadSlot::Allocate(index))
        return 0;
    glb->threadLocalSlot = index;
    glb->threadLocalDataStarted = 1;
    return 1;
}

int32_t xThreadLocalData_GlobalExit()
{
    if (!glb || !glb->threadLocalDataStarted)
        return 1;
    // Clearing the flag first makes xThreadLocalData_Get answer null from here on, before the slot
    // is given back. Blocks are not deleted here, so each thread must have run
    // xThreadLocalData_LocalExit earlier.
    glb->threadLocalDataStarted = 0;
    bool const freed = platform::ThreadSlot::Free(glb->threadLocalSlot);
    glb->threadLocalSlot = 0xFFFFFFFFu;
    return freed ? 1 : 0;
}

int32_t xThreadLocalData_LocalInit()
{
    // A thread that already has a block gets 0, since a second one would replace the only pointer
    // to the first.
    if (!glb || !glb->threadLocalDataStarted || platform::ThreadSlot::Get(glb->threadLocalSlot))
        return 0;
    auto* block = new SThreadGlobals;
    if (!platform::ThreadSlot::Set(glb->threadLocalSlot, block)) {
        delete block;
        return 0;
    }
    return 1;
}

SThreadGlobals* xThreadLocalData_Get()
{
    if (!glb || !glb->threadLocalDataStarted)
        return nullptr;
    return static_cast<SThreadGlobals*>(platform::ThreadSlot::Get(glb->threadLocalSlot));
}

int32_t xThreadLocalData_LocalExit()
{
    SThreadGlobals* block = xThreadLocalData_Get();
    if (!block)
        return 0;
    // The lists go while the block is still reachable, so that their nodes
    // return to this thread's node pool, which then goes too: a thread that
    // ends must not leave its pooled nodes behind.
    FreeTimerLists(*block);
    FreeThreadPools(*block);
    // The slot is cleared before the block is deleted, so destructors that run during the delete
    // get null from xThreadLocalData_Get and not a half-destroyed block.
    if (!platform::ThreadSlot::Set(glb->threadLocalSlot, nullptr))
        return 0;
    delete block;
    return 1;
}

char const* GetApplicationName()
{
    return glb ? glb->applicationName : "Noname";
}

void SetApplicationName(char const* name)
{
    if (!glb || !name)
        return;
    // The buffer holds 160 bytes, so a name of 200 characters is cut to its first 159 and the
    // terminator goes to index 159.
    size_t const length = std::min(std::strlen(name), sizeof(glb->applicationName) - 1);
    std::memcpy(glb->applicationName, name, length);
    glb->applicationName[length] = '\0';
}

char GetApplicationIdType()
{
    return ' ';
}

int32_t GetApplicationId()
{
    return 0;
}

int32_t GetApplicationExtraNumber()
{
    return 0;
}

char const* GetApplicationExtraString()
{
    return nullptr;
}

// Needs glb. The earlier copy is freed, so a pointer obtained from GetOwnFilename is invalid after
// this call. A null name is stored as an empty string.
void SetOwnFilename(char const* name)
{
    delete[] glb->ownFileName;
    glb->ownFileName = CopyText(name ? name : "");
}

char const* GetOwnFilename()
{
    return glb->ownFileName;
}

void SetLoadDataCallback(void (*callback)())
{
    if (glb)
        glb->loadDataCallback = callback;
}

void DefaultLoadDataCallback()
{
}

void SetWaitTimeOrSocketsCallback(void (*callback)(uint32_t))
{
    if (glb)
        glb->waitOrSocketsCallback = callback;
}

void SetBlockingSleep(bool blocking)
{
    glb->blockingSleep = blocking ? 1 : 0;
}

int32_t GlobalVar_IsTrue(int32_t n)
{
    return IsFlagIndex(n) && glb->flags[n] != 0 ? 1 : 0;
}

// Not the complement of GlobalVar_IsTrue: for an index out of range, such as 0 or 4096, both
// return 0.
int32_t GlobalVar_IsFalse(int32_t n)
{
    return IsFlagIndex(n) && glb->flags[n] == 0 ? 1 : 0;
}

void GlobalVar_SetTrue(int32_t n)
{
    if (IsFlagIndex(n))
        glb->flags[n] = 1;
}

void GlobalVar_SetFalse(int32_t n)
{
    if (IsFlagIndex(n))
        glb->flags[n] = 0;
}

bool IsUsingObjectPools()
{
    return s_usingObjectPools;
}

void SetUsingObjectPools(bool on)
{
    s_usingObjectPools = on;
}

bool GetThreadSafe()
{
    return s_threadSafe;
}

void SetThreadSafe()
{
    s_threadSafe = true;
}

int32_t xGetDebugLevel(int32_t)
{
    return 1;
}
