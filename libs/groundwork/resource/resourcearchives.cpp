/*
 * Opens the archives the items name in the virtual file manager and records the path of each one
 * that opened. Free closes exactly those paths, so one that failed to open is not closed later.
 * Read returns true in every case, so a bad archive does not end the load.
 */
#include "groundwork/resource/resourcearchives.h"

#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/text/xstring.h"
#include "groundwork/vfs/virtualfilemanager.h"

static ox::log::Log const log("resource.archives");

// Closes what is still open if Free was not called before; after a Free the list is empty and
// nothing happens.
ResourceArchives::~ResourceArchives() { Free(); }

bool ResourceArchives::Read(CResData& resources)
{
    if (!resources.EnterChunk("Archives", false))
        return true;
    auto& files = VirtualFileManager::Instance();
    for (bool more = resources.ItemExists() != 0; more; more = resources.NextItem(0) != 0) {
        if (resources.IsComment() || resources.ItemType() == 2)
            continue;
        char const* keyword = resources.GetKeyword();
        if (!keyword)
            break;
        char const* value = resources.GetString(0);
        std::string const name = value ? value : "";
        std::string archive;
        bool priority = false;
        if (xStricmp(keyword, "Module") == 0) {
            archive = "data/" + name + ".kpk";
        } else if (xStricmp(keyword, "LanguageModule") == 0) {
            std::string const iso = LanguageHandler::Instance().GetLanguageIso();
            // The name "ui" with the iso "en" gives "language/_en/data/ui_en.kpk".
            archive = "language/_" + iso + "/data/" + name + "_" + iso + ".kpk";
            priority = true;
        } else {
            break;
        }
        if (files.OpenArchive(archive, priority))
            m_opened.push_back(archive);
        else
            log.Error("CResData::LoadArchives: Could not load archive file %s", archive.c_str());
    }
    resources.MainChunk();
    return true;
}

void ResourceArchives::Free()
{
    auto& files = VirtualFileManager::Instance();
    for (auto const& archive : m_opened)
        files.CloseArchive(archive);
    m_opened.clear();
}
