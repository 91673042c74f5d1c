/*
 * Turns the bare name of a practice file into a path, inside the relocation folder when there is
 * one, and opens such a path.
 */
#include "db/file/practicepath.h"

#include "groundwork/file/folder.h"
#include "platform/file/relocation.h"

#include <cerrno>

namespace db {

std::string PracticePath(char const* name)
{
    if (!platform::IsRelocationEnabled())
        return name;
    std::string const folder = platform::RelocationFolder();
    if (folder.empty())
        return name;
    // Joined as they stand, so the folder has to end in its own separator.
    return folder + name;
}

bool OpenPracticeFile(platform::NativeFile& file, std::string const& path)
{
    using Disposition = platform::NativeFile::Disposition;
    constexpr auto kPrivate = platform::NativeFile::Access::Private;
    if (file.Open(path, true, true, Disposition::OpenAlways, false, kPrivate))
        return true;
    // Folders are made only on the first use of a fresh data folder.
    return errno == ENOENT && xCreateDirsForFile(path)
        && file.Open(path, true, true, Disposition::OpenAlways, false, kPrivate);
}

} // namespace db
