/*
 * Brings up the messaging library and its one object as a unit: Create starts from a released
 * state, and when no object can be made Release undoes the load, so Create may be called again.
 */
#include "common/business/notewire/notewirelibrary.h"

#include "groundwork/log/log.h"
#include "platform/file/filesystem.h"
#include "platform/file/programfolder.h"

#include <string>

namespace common {

namespace {

    ox::log::Log const log("common.notewire");

} // namespace

bool NotewireLibrary::Create()
{
    Release();
    // An installation without the library is normal: say so once, not also
    // through the loader's own failure.
    std::string path;
    if (!platform::LibraryPathInProgramFolder(kNotewireLibraryName, path) || !platform::FileExists(path)
        || !m_library.Load(kNotewireLibraryName, 0))
        return log.Error("NotewireLibrary::Create: No messaging library in the program folder; the inbox stays empty.");
    auto const create = reinterpret_cast<CreateNotewireDLLFunction>(m_library.GetSymbol(kCreateNotewireDLLName));
    m_delete = reinterpret_cast<DeleteNotewireDLLFunction>(m_library.GetSymbol(kDeleteNotewireDLLName));
    // Both exports must be there before an object is made; without the delete export it could not
    // be given back.
    m_object = create && m_delete ? create() : nullptr;
    if (!m_object) {
        Release();
        return log.Error("NotewireLibrary::Create: The messaging library made no object; the inbox stays empty.");
    }
    return true;
}

void NotewireLibrary::Release()
{
    // The object goes before the library is closed, because the code of the delete export lives in
    // that library.
    if (m_object && m_delete)
        m_delete(m_object);
    m_object = nullptr;
    m_delete = nullptr;
    m_library.Close();
}

} // namespace common
