#include "db/file/practicepath.h"

#include "groundwork/file/folder.h"
#include "platform/relocation.h"

namespace db {

std::string PracticePath(char const* name)
{
    if (!platform::IsRelocationEnabled())
        return name;
    std::string const folder = platform::RelocationFolder();
    if (folder.empty())
        return name;
    std::string path = folder + name;
    xCreateDirsForFile(path);
    return path;
}

} // namespace db
