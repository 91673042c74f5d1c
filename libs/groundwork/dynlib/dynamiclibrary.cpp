/*
 * Loads a shared library from the program folder, looks up its exports and, when asked, hands it
 * the host's `glb` and `sglb` so that both sides work on the same globals. Load opens the module
 * and then uses GetSymbol to find the inherit function; xDynamicInheritGroundwork is the receiving
 * end of that call, for use inside the plug-in. One object holds at most one library: Load and the
 * destructor both go through Close.
 */
#include "groundwork/dynlib/dynamiclibrary.h"

#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"
#include "platform/file/programfolder.h"

#include <string>

namespace {

ox::log::Log const log("system.dynamiclibrary");

constexpr char kInheritFunction[] = "DynamicInheritGroundwork";

} // namespace

CDynamicLibrary::~CDynamicLibrary() { Close(); }

int CDynamicLibrary::Load(char const* name, uint32_t inherit)
{
    if (!name || !*name)
        return log.Error("CDynamicLibrary::Load: Missing path.");
    // Comes after the name check, so an empty name leaves the current library loaded; a failure
    // further down does not bring it back.
    Close();
    std::string path;
    if (!platform::LibraryPathInProgramFolder(name, path))
        return log.Error("CDynamicLibrary::Load: Error loading library (%s). LoadLibrary failed: %s", name,
            "not a library name inside the program folder");
    if (!m_module.Open(path))
        return log.Error("CDynamicLibrary::Load: Error loading library (%s). LoadLibrary failed: %s", name,
            m_module.LastError().c_str());
    // Values other than 1, such as 0 or 2, load without the handover.
    if (inherit != 1)
        return 1;
    auto const inheritFunction = reinterpret_cast<DynamicInheritGroundworkFunction>(GetSymbol(kInheritFunction));
    if (!inheritFunction)
        return log.Error("CDynamicLibrary::Load(%s): Function '%s' not exported.", name, kInheritFunction);
    if (inheritFunction(glb, sglb) == 0)
        return log.Error(
            "CDynamicLibrary::Load(%s): Call to dynamic inherit function %s failed.", name, kInheritFunction);
    return 1;
}

int CDynamicLibrary::Close()
{
    if (!m_module.IsOpen())
        return 1;
    if (!m_module.Close())
        return log.Error(
            "CDynamicLibrary::Close: Error freeing library. FreeLibrary failed: %s", m_module.LastError().c_str());
    return 1;
}

void* CDynamicLibrary::GetSymbol(char const* symbol)
{
    if (!m_module.IsOpen()) {
        log.Error("CDynamicLibrary::GetSymbol: Library not loaded.");
        return nullptr;
    }
    if (!symbol || !*symbol) {
        log.Error("CDynamicLibrary::GetSymbol: Missing symbol name.");
        return nullptr;
    }
    void* address = m_module.Symbol(symbol);
    if (!address)
        log.Error("CDynamicLibrary::GetSymbol(%s): GetProcAddress failed. GetProcAddress failed: %s", symbol,
            m_module.LastError().c_str());
    return address;
}

int xDynamicInheritGroundwork(SGlobals* globals, SSysGlobals* sysGlobals)
{
    // Refuses before assigning, so the two globals change together or not at all.
    if (!globals || !sysGlobals)
        return 0;
    glb = globals;
    sglb = sysGlobals;
    return 1;
}
