/*
 * Wraps the dlopen family around one handle and keeps the text of the last failure. dlerror is
 * emptied before each call, so the text read afterwards belongs to that call.
 */
#include "platform/process/sharedlibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {

    std::string DlError(char const* fallback)
    {
        char const* text = dlerror();
        return text ? text : fallback;
    }

} // namespace

SharedLibrary::~SharedLibrary() { Close(); }

bool SharedLibrary::Open(std::string const& absolutePath)
{
    // Comes before the path check, so even a refused path leaves the previous library unloaded and
    // its symbol addresses invalid.
    Close();
    if (absolutePath.empty() || absolutePath.front() != '/' || absolutePath.find('\0') != std::string::npos) {
        m_error = "not an absolute path";
        return false;
    }
    dlerror();
    m_handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        m_error = DlError("dlopen failed");
        return false;
    }
    m_error.clear();
    return true;
}

bool SharedLibrary::Close()
{
    if (!m_handle)
        return true;
    dlerror();
    bool const closed = dlclose(m_handle) == 0;
    m_handle = nullptr;
    if (!closed)
        m_error = DlError("dlclose failed");
    return closed;
}

void* SharedLibrary::Symbol(char const* name)
{
    if (!m_handle || !name) {
        m_error = "library not loaded";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(m_handle, name);
    // A symbol whose address really is null also counts as not found, with the fallback text as
    // its error.
    if (!address) {
        m_error = DlError("symbol not found");
        return nullptr;
    }
    return address;
}

} // namespace platform
