#include "installer/business/clientservices.h"

#include "common/connection/filemapclient.h"
#include "common/task/taskmanager.h"
#include "groundwork/core/refcount.h"
#include "hubframe/strings/dynamicresourcestrings.h"
#include "hubframe/taskfactory/taskfactory.h"
#include "hubframe/taskfactory/taskfactoryhandler.h"
#include "hubframe/urldispatcher/urldispatcher.h"

#include <memory>

namespace installer::clientservices {

void StartTasks() { common::TaskManager::Instance().AddTask(SmartPointer<common::Task>(new common::FilemapClient)); }

bool DownloaderInit() { return true; }

bool DownloaderTick() { return true; }

void DownloaderExit() { }

void AddInstalledModule(std::string const&) { }

void InstallModule(std::string const&) { }

bool DownloaderIsActive() { return false; }

bool InstallAndUpdateModules(std::vector<std::string> const&, bool) { return false; }

bool LoadStringFile(std::string const& fileName) { return hubframe::DynamicResourceStrings::LoadStringFile(fileName); }

} // namespace installer::clientservices
