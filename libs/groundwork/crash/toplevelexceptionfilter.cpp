/*
 * Installs the platform's crash reporter for the life of the object and chooses the folder its
 * reports go to. A folder set by SetDumpFolder wins, then the program's own folder if it is
 * writable, then the relocation folder. The constructor reads that choice once, so SetDumpFolder
 * has to be called before the object is made.
 */
#include "groundwork/crash/toplevelexceptionfilter.h"

#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"
#include "platform/file/filesystem.h"
#include "platform/file/programfolder.h"
#include "platform/file/relocation.h"
#include "platform/process/crashreport.h"

#include <filesystem>
#include <mutex>

static ox::log::Log const log("system.toplevelexceptionfilter");

namespace {

std::mutex s_folderLock;
std::string s_folder;

std::string ProgramFolder()
{
    std::filesystem::path program;
    // glb is tested first because GetOwnFilename reads through it. A name without a folder part,
    // such as the initial "NoName", gives an empty result, and GetDumpFolder moves on to the
    // relocation folder.
    if (char const* own = glb ? GetOwnFilename() : nullptr; own && *own)
        program = own;
    else
        program = platform::ProgramFile();
    if (program.empty())
        return {};
    return program.parent_path().string();
}

} // namespace

void TopLevelExceptionFilter::SetDumpFolder(char const* folder)
{
    std::lock_guard lock(s_folderLock);
    s_folder = folder ? folder : "";
}

std::string TopLevelExceptionFilter::GetDumpFolder()
{
    {
        // The lock covers just the read of s_folder and is released before the file system is
        // touched.
        std::lock_guard lock(s_folderLock);
        if (!s_folder.empty())
            return s_folder;
    }
    std::string folder = ProgramFolder();
    if (!folder.empty() && platform::IsWritable(folder))
        return folder;
    folder = platform::RelocationFolder();
    // With an error code, a folder that cannot be created does not throw; its path is returned all
    // the same.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

TopLevelExceptionFilter::TopLevelExceptionFilter()
{
    if (platform::CrashReporterInstalled())
        return;
    std::string const folder = GetDumpFolder();
    if (folder.empty() || !platform::InstallCrashReporter(folder.c_str()))
        log.Error("TopLevelExceptionFilter::TopLevelExceptionFilter: Unable to install the crash handlers: %s",
            folder.c_str());
}

TopLevelExceptionFilter::~TopLevelExceptionFilter() { platform::UninstallCrashReporter(); }

bool TopLevelExceptionFilter::HasDumped() { return platform::CrashReportWritten(); }
