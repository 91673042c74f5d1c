#include "installer/business/clientservices.h"

#include "common/connection/filemapclient.h"
#include "common/task/taskmanager.h"
#include "groundwork/core/refcount.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"

static ox::log::Log const log("installer.clientservices");

namespace installer::clientservices {

void StartTasks() { common::TaskManager::Instance().AddTask(SmartPointer<common::Task>(new common::FilemapClient)); }

bool DownloaderInit() { return true; }

bool DownloaderTick() { return true; }

void DownloaderExit() { }

void AddInstalledModule(std::string const&) { }

void InstallModule(std::string const&) { }

bool LoadStringFile(std::string const& fileName)
{
    CResData document;
    if (!document.Load(fileName.c_str()))
        return false;
    document.MainChunk();
    document.FirstItem();
    if (!document.FindSubChunk("GlobalStrings") || !document.EnterChunk())
        return log.Error("LoadStringFile: No chunk \"GlobalStrings\" in %s", fileName.c_str());
    ResourceStrings::StringListManager& strings = ResourceStrings::StringListManager::GetSharedInstance();
    for (bool more = document.FirstItem() != 0; more; more = document.NextItem(0) != 0) {
        char const* key = document.GetKeyword();
        char const* text = document.GetString(0);
        if (document.IsComment() || !key || !*key || !text)
            continue;
        strings.SetString(key, text, "");
    }
    document.ExitChunk();
    return true;
}

} // namespace installer::clientservices
