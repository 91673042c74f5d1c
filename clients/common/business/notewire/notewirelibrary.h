#pragma once

#include "common/business/notewire/notewireinterface.h"
#include "groundwork/dynlib/dynamiclibrary.h"

namespace common {

// The messaging library loaded from the program folder and the one object
// made from it, released through the library's own export before unloading.
class NotewireLibrary {
public:
    NotewireLibrary() = default;
    ~NotewireLibrary() { Release(); }
    NotewireLibrary(NotewireLibrary const&) = delete;
    NotewireLibrary& operator=(NotewireLibrary const&) = delete;

    // Loads the library and creates its object; false (one log line) when the
    // library or its exports are missing or it made no object.
    bool Create();
    void Release();
    // Null until Create succeeded; valid until Release.
    [[nodiscard]] INotewireDLL* Get() const { return m_object; }

private:
    CDynamicLibrary m_library;
    DeleteNotewireDLLFunction m_delete { nullptr };
    INotewireDLL* m_object { nullptr };
};

} // namespace common
