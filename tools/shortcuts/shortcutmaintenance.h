#pragma once

#include "tools/patchrunner/folderhandle.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shortcuts {

// The folders that hold the product's launchers; shortcuts named anywhere else
// are left alone.
struct ShortcutFolders {
    std::string applications; // the user's applications folder; the product's folder lies inside
    std::string desktop;
};

// $XDG_DATA_HOME/applications (or ~/.local/share/applications) and the
// desktop folder of user-dirs.dirs (or ~/Desktop); empty where no home is known.
[[nodiscard]] ShortcutFolders DefaultShortcutFolders();

// The shortcut paths named in the text of "INSTALL.LOG" ("Shell Link: <path>",
// the path ending behind the next ".desktop"), in order, as they stand.
[[nodiscard]] std::vector<std::string> ParseInstallLog(std::string_view text);

// The product's long name in the text of the customer string file: between the
// first two double quotes behind `DEDU_ZEZODU_ZAZEVEZI` and '=' on a line that
// has nothing of ';', '=' or '"' in front of the key. The first line of the
// text is never looked at.
[[nodiscard]] std::optional<std::string> FindProductLongName(std::string_view text);

// The name of the first shortcut whose file name (without ".desktop") equals
// the name of its folder.
[[nodiscard]] std::optional<std::string> FindProductFolderName(std::vector<std::string> const& paths);

// Renames the product's shortcut folders and files when the product's long
// name has changed, rewrites each launcher so that it shows the new name (and
// changes nothing else in it), and
// records the new paths in "INSTALL.LOG". All files are found relative to the
// installation folder.
class ShortcutMaintenance {
public:
    ShortcutMaintenance(std::string const& installation, ShortcutFolders folders);
    // Works through the open installation folder, never by its path: the
    // updater holds the folder from its start, and a user who owns it could
    // meanwhile have put a link in the place of its path.
    ShortcutMaintenance(patchrunner::FolderHandle installation, ShortcutFolders folders);

    // Whether both names were found (the updater does not look at it).
    bool UpdateShortcuts();

    // Steps of UpdateShortcuts, open for tests.
    [[nodiscard]] bool ReadInstallLog(std::vector<std::string>& paths) const;
    [[nodiscard]] std::optional<std::string> ReadProductLongName() const;
    // Whether `path` lies below one of the shortcut folders, with no ".."
    // and no link leading out; the length of that folder's path, or 0.
    [[nodiscard]] size_t ShortcutRootLength(std::string const& path) const;

private:
    void RenameShortcutFolders(
        std::vector<std::string>& paths, std::string const& current, std::string const& name) const;
    void RenameShortcutFiles(
        std::vector<std::string>& paths, std::string const& current, std::string const& name) const;
    void RecreateShortcuts(std::vector<std::string> const& paths) const;
    bool AppendShortcutLog(std::vector<std::string> const& paths) const;

    patchrunner::FolderHandle m_installation;
    ShortcutFolders m_folders;
};

} // namespace shortcuts
