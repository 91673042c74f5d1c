// patchrunner: finishes an installation or an update in the current folder,
// the installation folder, and starts the main program again.

#include "platform/file/relocation.h"
#include "tools/ownfile.h"
#include "tools/patchrunner/updater.h"

#include <climits>

#include <unistd.h>

namespace {

std::string CurrentFolder()
{
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) ? std::string(folder) : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    // The folder the run stands in, held for the whole run: its path may come
    // to lead elsewhere while the run goes on.
    patchrunner::FolderHandle installation(".");
    patchrunner::UpdaterPaths paths;
    paths.installation = CurrentFolder();
    if (paths.installation.empty())
        return 1;
    paths.staging = platform::RelocationFolder();
    // The staging folder is the data root followed by the installation's path.
    if (!paths.staging.empty())
        paths.stagingRoot = paths.staging.substr(0, paths.staging.size() - paths.installation.size() - 1);
    paths.ownFile = tools::OwnFile();
    paths.ownName = paths.ownFile.substr(paths.ownFile.rfind('/') + 1);
    paths.shortcutFolders = shortcuts::DefaultShortcutFolders();

    std::vector<std::string> arguments(argv + 1, argv + argc);
    patchrunner::Updater updater(
        std::move(arguments), paths, std::move(installation), patchrunner::SystemHooks(paths.installation));
    return updater.Run();
}
