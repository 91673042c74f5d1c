#pragma once

#include "platform/process/sharedlibrary.h"

#include <cstdint>

namespace ox3::bridgecalls {

// The operator's random-number library, taken from the program folder only.
class DynamicLibrary {
public:
    // Loads "bridgecalls"; with `tryDebugBuild` its debug build
    // "bridgecallsDBG" is tried first.
    explicit DynamicLibrary(bool tryDebugBuild);
    virtual ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary const&) = delete;
    DynamicLibrary& operator=(DynamicLibrary const&) = delete;

    // The address of an export, or null (also when nothing is loaded).
    [[nodiscard]] void* GetAddress(char const* name);
    [[nodiscard]] bool IsLoaded() const { return m_module.IsOpen(); }

protected:
    platform::SharedLibrary m_module;
    // The name last tried: one of the two literal names.
    char const* m_fileName { nullptr };
};

namespace rngclient {

    // Forwards the foundation's requests to the library's five exports; a
    // pointer stays null when the library lacks that export.
    class DynamicRNGClient : public DynamicLibrary {
    public:
        using RandomFunction = bool (*)(uint32_t* out);
        using RandomRangeFunction = bool (*)(uint32_t range, uint32_t* out, uint32_t* raw);
        using RandomWeakFunction = uint32_t (*)();
        using RandomWeakRangeFunction = uint32_t (*)(uint32_t range);
        using RandomWeakFloatFunction = double (*)();

        explicit DynamicRNGClient(bool tryDebugBuild);

        // The process's one client, created on first use. The debug build is
        // tried only when the debug flag of the globals is on.
        static DynamicRNGClient& Instance();
        // Drops the client so that the next request loads the library anew
        // (tests swap the library in the program folder).
        static void ReloadForTesting();

        RandomFunction m_random { nullptr };
        RandomRangeFunction m_randomRange { nullptr };
        RandomWeakFunction m_randomWeak { nullptr };
        RandomWeakRangeFunction m_randomWeakRange { nullptr };
        RandomWeakFloatFunction m_randomWeakFloat { nullptr };
    };

} // namespace rngclient
} // namespace ox3::bridgecalls
