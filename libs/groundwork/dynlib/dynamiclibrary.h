#pragma once

#include "platform/process/sharedlibrary.h"

#include <cstdint>

struct SGlobals;
struct SSysGlobals;

class CDynamicLibraryBase {
public:
    virtual ~CDynamicLibraryBase() = default;
    virtual int Load(char const* name, uint32_t inherit) = 0;
    virtual int Loaded() = 0;
    virtual int Close() = 0;
    virtual void* GetSymbol(char const* symbol) = 0;
};

// The plug-in contract of libraries loaded with inherit 1: they export this
// function under the name "DynamicInheritGroundwork", adopt the host's
// globals and return non-zero on success.
using DynamicInheritGroundworkFunction = int (*)(SGlobals* globals, SSysGlobals* sysGlobals);

// A shared library of the system, loaded from the program's own folder only:
// "X" and "X.dll" both load "<program folder>/libX.so". Results are 1 or 0.
class CDynamicLibrary : public CDynamicLibraryBase {
public:
    CDynamicLibrary() = default;
    ~CDynamicLibrary() override;
    CDynamicLibrary(CDynamicLibrary const&) = delete;
    CDynamicLibrary& operator=(CDynamicLibrary const&) = delete;

    // With inherit 1 the library's "DynamicInheritGroundwork" is called with
    // glb and sglb; when it is missing or fails the result is 0 but the
    // library stays loaded. A loaded library is closed first.
    int Load(char const* name, uint32_t inherit) override;
    int Loaded() override { return m_module.IsOpen() ? 1 : 0; }
    // 1 when nothing is loaded; the handle is dropped even when unloading fails.
    int Close() override;
    // Null (and a log line) when nothing is loaded, the name is empty or the
    // export is missing.
    void* GetSymbol(char const* symbol) override;

private:
    platform::SharedLibrary m_module;
};

// What a plug-in that links groundwork does in its "DynamicInheritGroundwork":
// makes the host's globals its own. 0 for null globals.
int xDynamicInheritGroundwork(SGlobals* globals, SSysGlobals* sysGlobals);
