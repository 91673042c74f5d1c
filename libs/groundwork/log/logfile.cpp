/*
 * Writes log text by opening, appending to and closing a file on each call, so no handle outlives
 * a write. SetName splits the configured name once; GetFileName puts the local hour between the
 * parts and keeps the result until that hour ends. With truncation on, the plain name is used
 * instead, and its size decides whether Write empties the file first. The cached name and its
 * expiry have no lock, so calls on one object must not overlap.
 */
#include "groundwork/log/logfile.h"

#include "groundwork/file/folder.h"
#include "platform/file/filesystem.h"
#include "platform/file/path.h"
#include "platform/file/privatefile.h"
#include "platform/system/walltime.h"

#include <cstdio>
#include <ctime>

namespace {

FILE* OpenPlain(std::string const& name, char const* mode)
{
    return std::fopen(platform::ResolvePath(name).c_str(), mode);
}

FILE* OpenForWriting(std::string const& name, char const* mode) { return platform::OpenPrivateFile(name, mode); }

} // namespace

bool LogFile::CreateFoldersFor(std::string const& file)
{
    std::string const plain = platform::NormalisePath(file);
    size_t const end = plain.rfind('/');
    // A bare name, or a file directly under the root, has no folder to make and counts as success.
    if (end == std::string::npos || end == 0)
        return true;
    std::string const folder = plain.substr(0, end);
    if (platform::FolderExists(folder))
        return true;
    // The folders above are shared with other files; only the log folder is ours alone.
    return xCreateDirsForFile(folder) && platform::CreatePrivateFolder(folder);
}

void LogFile::SetName(char const* name, bool createFolders)
{
    m_createFolders = createFolders;
    std::string const text = name ? name : "";
    if (text != m_name) {
        m_name = text;
        // A '.' in a folder name is no extension.
        size_t const dot = m_name.rfind('.');
        size_t const separator = m_name.find_last_of("/\\");
        // For "logs.d/comm" the dot is at 4 and the separator at 6, so the whole name becomes the
        // base and the hour goes at its end.
        if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
            m_base = m_name;
            m_extension.clear();
        } else {
            m_base = m_name.substr(0, dot);
            m_extension = m_name.substr(dot);
        }
    }
    if (m_createFolders && !GetFolder(m_name).empty()) {
        if (FILE* probe = OpenPlain(m_name, "rb"))
            std::fclose(probe);
        else
            CreateFoldersFor(m_name);
    }
    // Forces the next GetFileName to build a name from the new parts, even within the same hour.
    m_current.clear();
}

std::string const& LogFile::GetFileName()
{
    if (m_truncation)
        return m_name;
    int64_t const now = platform::WallClockSeconds();
    if (now < m_nextChange && !m_current.empty())
        return m_current;
    std::tm local {};
    char hour[16] = "0000000000";
    if (platform::ToLocalTime(now, local))
        std::strftime(hour, sizeof hour, "%Y%m%d%H", &local);
    m_current = m_base + hour + m_extension;
    // Goes back to the start of the hour and adds one hour: at 14:25:10 this is now - 1510 + 3600,
    // so the name holds for 2090 more seconds.
    m_nextChange = now - (local.tm_min * 60 + local.tm_sec) + 3600;
    return m_current;
}

int LogFile::GetFileSize() const
{
    FILE* file = OpenPlain(m_name, "rb");
    if (!file)
        return 0;
    long size = 0;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    std::fclose(file);
    return size < 0 ? 0 : size > INT32_MAX ? INT32_MAX : static_cast<int>(size);
}

std::string LogFile::GetFolder(std::string const& path) const
{
    size_t const separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

void LogFile::Write(char const* data, int size)
{
    if (!data || size < 0)
        return;
    std::string const name = GetFileName();
    if (m_truncation) {
        if (size > m_truncationSize)
            size = m_truncationSize < 0 ? 0 : m_truncationSize;
        // Added in 64 bits, as two large ints could overflow. With a limit of 1000, a file of 900
        // bytes and 100 new ones reach it exactly, and the file is emptied first.
        if (int64_t { GetFileSize() } + size >= m_truncationSize) {
            if (FILE* empty = OpenForWriting(name, "wb"))
                std::fclose(empty);
        }
    }
    FILE* file = OpenForWriting(name, "ab");
    if (!file && m_createFolders) {
        CreateFoldersFor(name);
        file = OpenForWriting(name, "ab");
    }
    if (!file)
        return;
    std::fwrite(data, 1, static_cast<size_t>(size), file);
    std::fclose(file);
}
