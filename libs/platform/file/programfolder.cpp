/*
 * Finds the folder of the running program and builds library and program paths inside it. The two
 * path functions share one route: SplitRelative refuses names that would climb out, the file name
 * gets its form on this system, and ResolvePath matches the case of what is on the disk. A test
 * folder, guarded by s_folderMutex, takes the place of the real one while it is not empty.
 */
#include "platform/file/programfolder.h"

#include "platform/file/path.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include <limits.h>
#include <unistd.h>

namespace platform {

namespace {

    std::mutex s_folderMutex;
    std::string s_testFolder;

    bool EndsWithNoCase(std::string const& text, std::string const& tail)
    {
        // Without this check the start of the comparison would lie before the first character of
        // `text`.
        if (text.size() < tail.size())
            return false;
        return std::equal(
            tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            });
    }

    // Splits a relative name into folder components and the file name; false when
    // the name is empty, absolute, or leaves the folder it starts in.
    bool SplitRelative(std::string const& name, std::string& folders, std::string& file)
    {
        // A ':' in second place marks a drive letter; a NUL would end the path early in a system
        // call.
        if (name.empty() || name.find('\0') != std::string::npos || name.front() == '/' || name.front() == '\\'
            || (name.size() > 1 && name[1] == ':'))
            return false;
        std::vector<std::string> parts;
        std::string part;
        // The added '/' closes the last part. "a/./b\c.dll" gives folders "/a/b" and file "c.dll".
        for (char const c : name + '/') {
            if (c != '/' && c != '\\') {
                part += c;
                continue;
            }
            // Refused even where the path would stay inside, as in "a/../b".
            if (part == "..")
                return false;
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
        }
        if (parts.empty() || name.back() == '/' || name.back() == '\\')
            return false;
        file = parts.back();
        parts.pop_back();
        folders.clear();
        for (auto const& folder : parts)
            folders += '/' + folder;
        return true;
    }

} // namespace

std::string ProgramFile()
{
    char buffer[PATH_MAX + 1];
    // readlink adds no terminating zero, so the string is cut by `length`.
    ssize_t const length = readlink("/proc/self/exe", buffer, PATH_MAX);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string ProgramFolder()
{
    {
        std::lock_guard lock(s_folderMutex);
        if (!s_testFolder.empty())
            return s_testFolder;
    }
    std::string const path = ProgramFile();
    size_t const slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SetProgramFolderForTesting(std::string const& folder)
{
    std::lock_guard lock(s_folderMutex);
    s_testFolder = folder;
    // A lone "/" is kept, since without it the root would become the empty "no test folder".
    while (s_testFolder.size() > 1 && s_testFolder.back() == '/')
        s_testFolder.pop_back();
}

bool LibraryPathInProgramFolder(std::string const& name, std::string& path)
{
    std::string folders;
    std::string file;
    if (!SplitRelative(name, folders, file))
        return false;
    // The order matters: "X.dll" becomes "X", then "libX", then "libX.so", while "X.so" stays as
    // it is.
    if (EndsWithNoCase(file, ".dll"))
        file.resize(file.size() - 4);
    if (!EndsWithNoCase(file, ".so")) {
        if (file.compare(0, 3, "lib") != 0)
            file = "lib" + file;
        file += ".so";
    }
    // This is what ".dll" or "lib" ends up as, with no name of its own.
    if (file == "lib.so")
        return false;
    // The system names its libraries in mixed case.
    path = ResolvePath(ProgramFolder() + folders + '/' + file);
    return true;
}

bool ProgramPathInProgramFolder(std::string const& name, std::string& path)
{
    std::string folders;
    std::string file;
    if (!SplitRelative(name, folders, file))
        return false;
    if (EndsWithNoCase(file, ".exe"))
        file.resize(file.size() - 4);
    // ".exe" alone leaves no name.
    if (file.empty())
        return false;
    path = ResolvePath(ProgramFolder() + folders + '/' + file);
    return true;
}

} // namespace platform
