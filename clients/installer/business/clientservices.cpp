/*
 * Passes the installer's calls on to the downloader, the task manager and the dynamic strings,
 * keeping no state of its own. StartTasks registers its factories before it creates tasks from
 * them, and InstallerBusiness initialises, ticks and ends the downloader through these functions.
 */
#include "installer/business/clientservices.h"

#include "common/business/downloader/downloader.h"
#include "common/connection/filemapclient.h"
#include "common/task/taskmanager.h"
#include "groundwork/core/refcount.h"
#include "hubframe/strings/dynamicresourcestrings.h"
#include "hubframe/taskfactory/taskfactory.h"
#include "hubframe/taskfactory/taskfactoryhandler.h"
#include "hubframe/urldispatcher/urldispatcher.h"

#include <memory>

namespace installer::clientservices {

void StartTasks()
{
    using hubframe::taskfactory::TaskFactory;
    auto& registry = hubframe::taskfactory::TaskFactoryHandler::Instance();
    char const* const names[] = { "FilemapClient", "hubframe::URLDispatcher" };
    registry.AddFactory(std::make_unique<TaskFactory<common::FilemapClient>>(names[0]));
    registry.AddFactory(std::make_unique<TaskFactory<hubframe::URLDispatcher>>(names[1]));
    // The names used for registration are used again for creation, so the two cannot drift apart.
    // A name for which the registry returns null is skipped without a report. release gives up the
    // unique_ptr's hold as the task passes to the SmartPointer; otherwise two owners would delete
    // it.
    for (char const* name : names)
        if (std::unique_ptr<common::Task> task = registry.Create(name))
            common::TaskManager::Instance().AddTask(SmartPointer<common::Task>(task.release()));
}

bool DownloaderInit() { return common::Downloader::Instance().Init(); }

bool DownloaderTick() { return common::Downloader::Instance().Tick(); }

void DownloaderExit() { common::Downloader::Instance().Exit(); }

void AddInstalledModule(std::string const& name) { common::Downloader::Instance().AddInstalledModule(name); }

void InstallModule(std::string const& name) { common::Downloader::Instance().InstallModule(name, false); }

bool DownloaderIsActive() { return common::Downloader::Instance().IsActive(); }

bool InstallAndUpdateModules(std::vector<std::string> const& modules, bool moduleByModule)
{
    return common::Downloader::Instance().InstallAndUpdateModules(modules, moduleByModule);
}

bool LoadStringFile(std::string const& fileName) { return hubframe::DynamicResourceStrings::LoadStringFile(fileName); }

} // namespace installer::clientservices
