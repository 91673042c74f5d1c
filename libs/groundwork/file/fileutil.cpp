/*
 * Works on whole files by name, with no handle left for the caller to manage. Existence, size,
 * reading, writing and copying go through a local CFile and so follow its relocation, while
 * renaming and reading the write time hand the name straight to the platform layer. xWritePath
 * offers the mapping of relative names to callers that write without CFile.
 */
#include "groundwork/file/fileutil.h"

#include "groundwork/core/errortext.h"
#include "groundwork/file/file.h"
#include "groundwork/file/folder.h"
#include "groundwork/log/log.h"
#include "platform/file/filesystem.h"
#include "platform/file/path.h"
#include "platform/file/relocation.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

ox::log::Log const log("system.file");

} // namespace

bool xWritePath(char const* name, std::string& path)
{
    if (!name || !*name)
        return log.Error("xWritePath: No file name: %s", name ? name : "(null)");
    // Stays empty when relocation is off or the name is absolute or has a drive letter, because
    // the chain below then stops before RelocatePath. An empty text therefore means that the
    // normalised name itself is used.
    std::string relocated;
    if (platform::IsRelocationEnabled() && !platform::IsAbsolutePath(name) && !platform::HasDriveLetter(name)
        && !platform::RelocatePath(platform::NormalisePath(name), relocated))
        return log.Error("xWritePath: Path leaves the relocation folder: %s", name);
    path = relocated.empty() ? platform::NormalisePath(name) : relocated;
    xCreateDirsForFile(path);
    return true;
}

int32_t xFileExists(char const* name)
{
    if (!name || !*name)
        return 0;
    CFile file;
    return file.Open(name, XFILE_READ) ? 1 : 0;
}

int32_t xFileDelete(char const* name)
{
    if (!name || !*name)
        return 0;
    if (platform::IsRelocationEnabled()) {
        std::string path;
        {
            // Opening the file for reading is how the path that CFile picks for the name is found.
            // The inner block destroys the CFile before the file is removed.
            CFile file;
            if (!file.Open(name, XFILE_READ))
                return 0;
            path = file.GetFileName();
        }
        return platform::RemoveFile(path) ? 1 : 0;
    }
    // A file that was already missing counts as deleted here, unlike in the relocated branch,
    // where the failed open gives 0.
    if (platform::RemoveFile(name) || errno == ENOENT)
        return 1;
    return 0;
}

int32_t xFileRename(char const* newName, char const* oldName)
{
    return newName && oldName && platform::RenameFile(oldName, newName) ? 1 : 0;
}

int32_t xFileSize(char const* name, uint32_t* size)
{
    CFile file;
    if (!size || !file.Open(name, XFILE_READ))
        return 0;
    return file.GetSize(size);
}

int32_t xReadFile(char const* name, void* buffer, uint32_t count)
{
    CFile file;
    if (!file.Open(name, XFILE_READ))
        return 0;
    return file.Read(buffer, count);
}

int32_t xWriteFile(char const* name, void const* buffer, uint32_t count)
{
    CFile file;
    if (!file.Open(name, XFILE_WRITE))
        return 0;
    // Flush is part of the result, since a buffered write may fail only when the data leaves the
    // buffer.
    return file.Write(buffer, count) && file.Flush() ? 1 : 0;
}

int32_t xCopyFile(char const* destination, char const* source)
{
    CFile in;
    if (!in.Open(source, XFILE_READ))
        return 0;
    std::string target;
    {
        CFile out;
        if (!out.Open(destination, XFILE_WRITE | XFILE_CREATEFOLDERS))
            return 0;
        // Taken while the file is open, because the removal after this block needs the path really
        // opened, which may be a relocated one and not `destination`.
        target = out.GetFileName();
        // Neither file has been read or written through its buffer, so the
        // descriptors stand at the start.
        if (platform::CopyOpenFile(in.Descriptor(), out.Descriptor()) && out.Flush())
            return 1;
        log.Error("xCopyFile: Unable to copy %s to %s: %s", source, destination, GetOSErrnoString().c_str());
    }
    // A part of the source is no copy of it.
    platform::RemoveFile(target);
    return 0;
}

int32_t xFileGetLastWriteTime(char const* name, uint32_t& low, uint32_t& high)
{
    uint64_t fileTime = 0;
    if (!name || !platform::GetLastWriteTime(name, fileTime))
        return 0;
    platform::SplitFileTime(fileTime, low, high);
    return 1;
}

void xRemoveReadOnly(char const* name)
{
    if (xFileExists(name) != 1)
        return;
    if (!platform::MakeReadWrite(name))
        log.Error(
            "xRemoveReadOnly: Unable to remove readonly for %s. chmod failed: %s", name, GetOSErrnoString().c_str());
}

bool xCheckWriting(char const* folder)
{
    // Straight to the folder named, never relocated: the question is whether
    // this very folder takes files.
    std::string const path = platform::ResolvePath(std::string(folder ? folder : "") + "/check.tmp");
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    // The text may sit in the stream's buffer, so only the flush shows whether the folder's file
    // system took it. Closing has its own variable so that it also happens after a failed write.
    bool const written = std::fputs("test\n", file) >= 0 && std::fflush(file) == 0;
    bool const closed = std::fclose(file) == 0;
    platform::RemoveFile(path);
    return written && closed;
}
