#pragma once

#include <string>
#include <vector>

namespace installer {

// The client-core and lobby services the installer starts, behind one place:
// the task factories of the client core, the module downloader and the
// dynamic string files. Each call goes to the service's own interface.
namespace clientservices {

    // Registers the factories "FilemapClient" and "hubframe::URLDispatcher"
    // and starts one task of each through the task manager.
    void StartTasks();

    bool DownloaderInit();
    bool DownloaderTick();
    void DownloaderExit();
    void AddInstalledModule(std::string const& name);
    void InstallModule(std::string const& name);
    bool DownloaderIsActive();
    bool InstallAndUpdateModules(std::vector<std::string> const& modules, bool moduleByModule);

    // Loads the "GlobalStrings" chunk of a string file into the shared strings.
    bool LoadStringFile(std::string const& fileName);

} // namespace clientservices

} // namespace installer
