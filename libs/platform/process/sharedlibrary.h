#pragma once

#include <string>

namespace platform {

// One shared library loaded by absolute path (symbols resolved at load, kept
// local to it). Unloads in its destructor.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(SharedLibrary const&) = delete;
    SharedLibrary& operator=(SharedLibrary const&) = delete;

    // Refuses a relative path, so that no search path can choose the file.
    // A loaded library is closed first.
    [[nodiscard]] bool Open(std::string const& absolutePath);
    // True when nothing was loaded; the handle is dropped even when unloading fails.
    bool Close();
    [[nodiscard]] bool IsOpen() const { return m_handle != nullptr; }
    // The address of an exported symbol, or null.
    [[nodiscard]] void* Symbol(char const* name);
    // Why the last Open, Close or Symbol failed.
    [[nodiscard]] std::string const& LastError() const { return m_error; }

private:
    void* m_handle { nullptr };
    std::string m_error;
};

} // namespace platform
