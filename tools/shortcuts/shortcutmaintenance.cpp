#include "tools/shortcuts/shortcutmaintenance.h"

#include "platform/system/userfolders.h"
#include "tools/patchrunner/textfile.h"
#include "tools/shortcuts/shortcutinfo.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shortcuts {

namespace {

    constexpr std::string_view kShellLink = "Shell Link: ";
    constexpr std::string_view kSuffix = ".desktop";
    constexpr std::string_view kLongNameKey = "DEDU_ZEZODU_ZAZEVEZI";
    constexpr char kInstallLog[] = "INSTALL.LOG";
    constexpr char kCustomerStringsFolder[] = "xrs";
    constexpr char kCustomerStrings[] = "string_customer.xrs";

    // XDG_DESKTOP_DIR of user-dirs.dirs, the file that xdg-user-dir reads.
    std::string UserDesktopFolder(std::string const& home)
    {
        std::ifstream in(platform::UserBaseFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
        std::string line;
        while (std::getline(in, line)) {
            constexpr std::string_view key = "XDG_DESKTOP_DIR=\"";
            if (!line.starts_with(key) || line.back() != '"')
                continue;
            std::string value = line.substr(key.size(), line.size() - key.size() - 1);
            if (value.starts_with("$HOME"))
                value = home + value.substr(5);
            if (value.starts_with('/') && value != home && value != home + "/")
                return value;
        }
        return home + "/Desktop";
    }

    bool IsPlainName(std::string const& name)
    {
        return !name.empty() && name != "." && name != ".."
            && name.find_first_of(std::string("/\0", 2)) == std::string::npos;
    }

    std::string RealFolder(std::string const& path)
    {
        char resolved[PATH_MAX];
        return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
    }

    bool IsBelow(std::string const& path, std::string const& folder)
    {
        return !folder.empty() && path.size() > folder.size() + 1 && path.starts_with(folder)
            && path[folder.size()] == '/';
    }

    // Orders renames by the old path's bytes, and records each old path once.
    using RenameList = std::map<std::string, std::string>;

    void RenameAll(RenameList const& renames)
    {
        for (auto const& [from, to] : renames)
            std::rename(from.c_str(), to.c_str());
    }

} // namespace

ShortcutFolders DefaultShortcutFolders()
{
    ShortcutFolders folders;
    std::string const home = platform::HomeFolder();
    if (std::string const data = platform::UserBaseFolder("XDG_DATA_HOME", ".local/share"); !data.empty())
        folders.applications = data + "/applications";
    if (!home.empty())
        folders.desktop = UserDesktopFolder(home);
    return folders;
}

std::vector<std::string> ParseInstallLog(std::string_view text)
{
    std::vector<std::string> paths;
    for (size_t at = text.find(kShellLink); at != std::string_view::npos;
         at = text.find(kShellLink, at + kShellLink.size())) {
        size_t const begin = at + kShellLink.size();
        size_t const suffix = text.find(kSuffix, at);
        size_t const end = suffix == std::string_view::npos ? text.size() : suffix + kSuffix.size();
        paths.emplace_back(text.substr(begin, end - begin));
    }
    return paths;
}

std::optional<std::string> FindProductLongName(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (size_t at = text.find(kLongNameKey); at != std::string_view::npos;
         at = text.find(kLongNameKey, at + kLongNameKey.size())) {
        size_t const lineFeed = text.rfind('\n', at);
        if (lineFeed == std::string_view::npos)
            continue;
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > at && text[end - 1] == '\r')
            --end;
        lines.push_back(text.substr(lineFeed + 1, end - lineFeed - 1));
    }
    for (std::string_view const line : lines) {
        size_t const key = line.find(kLongNameKey);
        if (line.substr(0, key).find_first_of(";=\"") != std::string_view::npos)
            continue;
        size_t const equals = line.find_first_not_of(" \t", key + kLongNameKey.size());
        if (equals == std::string_view::npos || line[equals] != '=')
            continue;
        size_t const open = line.find('"', equals + 1);
        size_t const close = open == std::string_view::npos ? open : line.find('"', open + 1);
        if (close == std::string_view::npos)
            continue;
        return std::string(line.substr(open + 1, close - open - 1));
    }
    return std::nullopt;
}

std::optional<std::string> FindProductFolderName(std::vector<std::string> const& paths)
{
    for (auto const& path : paths) {
        size_t const slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0)
            continue;
        std::string name = path.substr(slash + 1);
        if (name.size() < kSuffix.size())
            continue;
        name.resize(name.size() - kSuffix.size());
        std::string const folder = path.substr(0, slash);
        if (folder.substr(folder.rfind('/') + 1) == name)
            return name;
    }
    return std::nullopt;
}

ShortcutMaintenance::ShortcutMaintenance(std::string const& installation, ShortcutFolders folders)
    : ShortcutMaintenance(patchrunner::FolderHandle(installation), std::move(folders))
{
}

ShortcutMaintenance::ShortcutMaintenance(patchrunner::FolderHandle installation, ShortcutFolders folders)
    : m_installation(std::move(installation))
    , m_folders(std::move(folders))
{
}

size_t ShortcutMaintenance::ShortcutRootLength(std::string const& path) const
{
    if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos
        || path.find("//") != std::string::npos)
        return 0;
    for (std::string const& root : { m_folders.applications, m_folders.desktop }) {
        if (!IsBelow(path, root))
            continue;
        // The folders between the root and the file may not lead out through a link.
        std::string const realRoot = RealFolder(root);
        std::string const realParent = RealFolder(path.substr(0, path.rfind('/')));
        if (!realRoot.empty() && (realParent == realRoot || IsBelow(realParent, realRoot)))
            return root.size();
    }
    return 0;
}

bool ShortcutMaintenance::ReadInstallLog(std::vector<std::string>& paths) const
{
    paths.clear();
    std::string text;
    if (!patchrunner::ReadTextFile(m_installation, kInstallLog, text, false))
        return false;
    for (auto& path : ParseInstallLog(text)) {
        if (std::find(paths.begin(), paths.end(), path) == paths.end() && ShortcutRootLength(path) != 0
            && CheckShortcut(path))
            paths.push_back(std::move(path));
    }
    return true;
}

std::optional<std::string> ShortcutMaintenance::ReadProductLongName() const
{
    std::string text;
    patchrunner::FolderHandle const strings(m_installation, kCustomerStringsFolder);
    if (!patchrunner::ReadTextFile(strings, kCustomerStrings, text, true))
        return std::nullopt;
    return FindProductLongName(text);
}

bool ShortcutMaintenance::UpdateShortcuts()
{
    std::vector<std::string> paths;
    if (!ReadInstallLog(paths))
        return false;
    auto const current = FindProductFolderName(paths);
    if (!current)
        return false;
    auto const name = ReadProductLongName();
    if (!name)
        return false;
    if (*name == *current)
        return true;
    // The name becomes a folder and file name: it may not reach anywhere else.
    if (!IsPlainName(*name))
        return false;
    RenameShortcutFolders(paths, *current, *name);
    RenameShortcutFiles(paths, *current, *name);
    RecreateShortcuts(paths);
    AppendShortcutLog(paths);
    return true;
}

void ShortcutMaintenance::RenameShortcutFolders(
    std::vector<std::string>& paths, std::string const& current, std::string const& name) const
{
    std::string const key = current + '/';
    RenameList renames;
    for (auto& path : paths) {
        size_t const root = ShortcutRootLength(path);
        size_t const at = root == 0 ? std::string::npos : path.find(key, root + 1);
        if (at == std::string::npos)
            continue;
        std::string const oldFolder = path.substr(0, at + current.size());
        renames.emplace(oldFolder, path.substr(0, at) + name);
        path.replace(at, current.size(), name);
    }
    RenameAll(renames);
}

void ShortcutMaintenance::RenameShortcutFiles(
    std::vector<std::string>& paths, std::string const& current, std::string const& name) const
{
    RenameList renames;
    for (auto& path : paths) {
        size_t const root = ShortcutRootLength(path);
        size_t const at = root == 0 ? std::string::npos : path.find(current, root + 1);
        if (at == std::string::npos)
            continue;
        std::string renamed = path;
        renamed.replace(at, current.size(), name);
        renames.emplace(path, renamed);
        path = std::move(renamed);
    }
    RenameAll(renames);
}

void ShortcutMaintenance::RecreateShortcuts(std::vector<std::string> const& paths) const
{
    // Desktops watch their folders, so writing the launcher anew is all the
    // refresh they need. The loaded file is written back rather than one built
    // from its known keys, so that it starts exactly as before.
    for (auto const& path : paths)
        (void)RewriteShortcut(path);
}

bool ShortcutMaintenance::AppendShortcutLog(std::vector<std::string> const& paths) const
{
    // Appended as fopen's "a" would, but never through a link or into a FIFO.
    struct stat info { };
    int const fd = m_installation.OpenFile(kInstallLog, O_WRONLY | O_APPEND | O_CREAT, info, 0666);
    if (fd < 0)
        return false;
    std::FILE* log = fdopen(fd, "a");
    if (!log) {
        close(fd);
        return false;
    }
    for (auto const& path : paths)
        std::fprintf(log, "Shell Link: %s\n", path.c_str());
    return std::fclose(log) == 0;
}

} // namespace shortcuts
