/*
 * Answers questions about folders, changes them and lists their entries through the platform
 * layer, turning its results into 1 or 0 and treating a null path as failure. The current
 * directory belongs to the whole process, so the functions that set it, even for a moment, affect
 * how other threads resolve relative paths. The list functions hand over freshly allocated texts
 * that the list then owns.
 */
#include "groundwork/file/folder.h"

#include "groundwork/container/llist.h"
#include "groundwork/core/errortext.h"
#include "groundwork/log/log.h"
#include "platform/file/filesystem.h"
#include "platform/file/path.h"
#include "platform/system/errortext.h"

#include <cstring>
#include <vector>

namespace {

ox::log::Log const log("system.file");

constexpr uint64_t kRequiredFreeSpace = 52428800; // 50 MiB

// One slot for the whole process: a second xSys_SaveCurrDir overwrites the first, so saves do not
// nest. Restoring leaves the slot filled and can be repeated.
std::string& SavedFolder()
{
    static std::string saved;
    return saved;
}

// Allocated with ::operator new and not new[], because the list that receives the text releases it
// to match.
char* NewText(std::string const& text)
{
    auto* copy = static_cast<char*>(::operator new(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Adds a folder after everything below it, so that removing in list order finds the subfolders
// gone. For a holding a/b, which holds a/b/c, the order is a/b/c, a/b, a. Following "." or ".."
// would make the recursion run in circles or climb out of the tree.
void CollectFolders(std::string const& path, std::vector<std::string>& folders)
{
    std::vector<platform::DirectoryEntry> entries;
    platform::ListFolder(path, "*.*", entries);
    for (auto const& entry : entries)
        if (entry.isFolder && entry.name != "." && entry.name != "..")
            CollectFolders(path + "/" + entry.name, folders);
    folders.push_back(path);
}

} // namespace

char* xGetWorkingDirectory()
{
    // Room for 4096 characters and the terminator. When the directory cannot be read or is longer,
    // the caller gets an empty text, not null, and still has to release it.
    char* buffer = new char[4097];
    buffer[0] = '\0';
    std::string current;
    if (platform::GetCurrentFolder(current) && current.size() <= 4096)
        std::memcpy(buffer, current.c_str(), current.size() + 1);
    return buffer;
}

int32_t xSetWorkingDirectory(char const* path) { return path && platform::SetCurrentFolder(path) ? 1 : 0; }

// Tests by really entering the folder and then going back. The result is 1 only if both moves
// succeed.
int32_t xDoDirectoryExists(char const* path)
{
    std::string current;
    if (!path || !platform::GetCurrentFolder(current))
        return 0;
    if (!platform::SetCurrentFolder(path))
        return 0;
    return platform::SetCurrentFolder(current) ? 1 : 0;
}

int xFolderExists(char const* path) { return path && platform::FolderExists(path) ? 1 : 0; }

int xRemoveDirectory(char const* path) { return path && platform::RemoveFolder(path) ? 1 : 0; }

bool xCreateDirsForFile(std::string const& path)
{
    std::string const plain = platform::NormalisePath(path);
    size_t const end = plain.rfind('/');
    if (end == std::string::npos || end == 0)
        return true;
    // Usually the folder is there already (every file of a folder after the
    // first): one look instead of a creation per step of the way.
    if (platform::FolderExists(plain.substr(0, end)))
        return true;
    // Builds the way from the top, since a folder can only be made inside an existing one. For
    // "a/b/c.txt" `end` is 3, and the steps create "a" and then "a/b". Starting at 1 for an
    // absolute path avoids creating an empty name, and the test of `next` against `at` skips
    // doubled separators.
    size_t at = plain[0] == '/' ? 1 : 0;
    while (at < end) {
        size_t next = plain.find('/', at);
        if (next > end)
            next = end;
        if (next > at) {
            std::string const folder = plain.substr(0, next);
            if (!platform::CreateFolder(folder))
                return false;
        }
        at = next + 1;
    }
    return true;
}

int xRemoveEmptyDirectory(char const* path)
{
    if (!path)
        return 0;
    std::vector<std::string> folders;
    // The whole tree is listed before the first removal, so no folder disappears while it is being
    // walked.
    CollectFolders(platform::NormalisePath(path), folders);
    for (auto const& folder : folders) {
        if (!xRemoveDirectory(folder.c_str()))
            return log.Error("Remove Directory %s Failure, Reason: %d.\n", folder.c_str(), platform::LastErrorNumber());
        log.Info("Remove Directory %s\n", folder.c_str());
    }
    return 1;
}

int32_t xSys_SaveCurrDir()
{
    std::string current;
    if (!platform::GetCurrentFolder(current))
        return log.Error("xSys_SaveCurrDir: GetCurrentDirectory failed: %s", Windows_GetLastErrorString());
    SavedFolder() = current;
    return 1;
}

int32_t xSys_RestoreCurrDir()
{
    std::string const& saved = SavedFolder();
    if (!platform::SetCurrentFolder(saved))
        return log.Error(
            "xSys_RestoreCurrDir: SetCurrentDirectory failed (%s): %s", saved.c_str(), Windows_GetLastErrorString());
    return 1;
}

int32_t xSys_SetCurrDir(char const* path)
{
    if (!path || !platform::SetCurrentFolder(path))
        return log.Error(
            "xSys_SetCurrDir: SetCurrentDirectory failed (%s): %s", path ? path : "", Windows_GetLastErrorString());
    return 1;
}

bool xGetFreeDiskSpace(char const* root, uint64_t& bytes) { return root && platform::GetFreeDiskSpace(root, bytes); }

bool xCheckFreeSpace(char const* path)
{
    uint64_t bytes = 0;
    // Exactly 52428800 free bytes are not enough; the comparison is strict.
    return path && platform::GetFreeDiskSpace(path, bytes) && bytes > kRequiredFreeSpace;
}

void xAddFolderContent(CLList* list, char const* folder, char const* pattern, int files, int folders, int fullPath)
{
    if (!list || !folder)
        return;
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::ListFolder(folder, pattern ? pattern : "*.*", entries))
        return;
    std::string prefix;
    // With `fullPath`, "data" and "data/" both give "data/a.txt" for the entry a.txt. Without it
    // the prefix stays empty and the bare name is added.
    if (fullPath) {
        prefix = folder;
        if (prefix.empty() || (prefix.back() != '/' && prefix.back() != '\\'))
            prefix += '/';
    }
    for (auto const& entry : entries) {
        if (entry.isHidden || entry.name == ".")
            continue;
        if (entry.isFolder ? !folders : !files)
            continue;
        list->InsertLast(NewText(prefix + entry.name));
    }
}

void xAddDrives(CLList* list, char first, char last)
{
    if (!list)
        return;
    // Counting in an int lets the loop end even when `last` is 255, where an unsigned char would
    // wrap to 0. The letter keeps its case: 'A' to 'Z' adds one "C:\" line, 'a' to 'z' one "c:\"
    // line, and a first letter above the last adds nothing.
    for (int letter = static_cast<unsigned char>(first); letter <= static_cast<unsigned char>(last); ++letter)
        if (letter == 'C' || letter == 'c')
            list->InsertLast(NewText(std::string(1, static_cast<char>(letter)) + ":\\ (Fixed Disk)"));
}
