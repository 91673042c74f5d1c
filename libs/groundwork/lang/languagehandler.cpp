/*
 * Resolves a resource file name to the current language's copy, or hands the name back unchanged.
 * A lookup tries the opened archives first and the disk second. The disk step is filtered by a set
 * of names that the "FilemapClient.Success" message causes to be read from "srvmap.lst"; until
 * then an existing file on disk is enough. Set entries and lookups must be spelled alike, or a
 * listed file would be missed.
 */
#include "groundwork/lang/languagehandler.h"

#include "groundwork/core/globals.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/text/stringhelpers.h"
#include "groundwork/text/xstring.h"
#include "groundwork/vfs/virtualfilemanager.h"

#include <algorithm>
#include <utility>

LanguageHandler& LanguageHandler::Instance()
{
    static LanguageHandler instance;
    return instance;
}

LanguageHandler::LanguageHandler()
    : m_subscription(std::make_unique<msgcoord::SubscriptionHookup<LanguageHandler>>(this))
{
    m_subscription->Subscribe("FilemapClient.Success", &LanguageHandler::OnFilemapSuccess);
}

LanguageHandler::~LanguageHandler() = default;

void LanguageHandler::SetCurrentLanguage(std::string language) { m_language = std::move(language); }

std::string LanguageHandler::GetLanguageIso() const { return m_language; }

std::string LanguageHandler::GetLanguageFilename(std::string fileName) const
{
    if (m_language.empty())
        return fileName;
    // With language "de", "Images/Logo.tga" becomes "language/_de/images/logo.tga" for the
    // archives, then "language\_de\images\logo.tga" for the map and the disk.
    std::string candidate = MakeLowerCase(("language/_" + m_language + "/" + fileName).c_str());
    if (VirtualFileManager::Instance().FileExists(candidate))
        return candidate;
    std::replace(candidate.begin(), candidate.end(), '/', '\\');
    // An empty map filters nothing, so a server map without usable entries leaves the disk check
    // alone to decide.
    if (m_fileMapRead && !m_fileMap.empty() && !m_fileMap.contains(candidate))
        return fileName;
    if (xFileExists(candidate.c_str()))
        return candidate;
    return fileName;
}

void LanguageHandler::OnFilemapSuccess(std::list<std::string> const& arguments)
{
    if (arguments.empty() || arguments.front() != "TRUE")
        return;
    // The debug option "validate" with any value but "on" switches validation off.
    if (glb && glb->validate != 0)
        return;
    if (!xFileExists("srvmap.lst"))
        return;
    CKCBL document;
    if (document.Load("srvmap.lst") && ReadFilemap(document))
        m_fileMapRead = true;
}

bool LanguageHandler::ReadFilemap(CKCBL& document)
{
    document.RestartMode(0);
    document.MainChunk();
    document.FirstItem();
    while (document.FindItem("{", "module")) {
        document.EnterChunk();
        for (bool more = document.ItemExists() != 0; more; more = document.NextItem(0) != 0) {
            char const* keyword = document.GetKeyword();
            if (document.IsComment() || !keyword || xStricmp(keyword, "File") != 0)
                continue;
            char const* listed = document.GetString(0);
            char const* name = document.GetString(1);
            // "File = TRUE, Language/_DE/Logo.tga" is stored as "language\_de\logo.tga"; an entry
            // with another flag or no name is passed over without ending the read.
            if (!listed || xStricmp(listed, "TRUE") != 0 || !name || !*name)
                continue;
            std::string entry = MakeLowerCase(name);
            std::replace(entry.begin(), entry.end(), '/', '\\');
            m_fileMap.insert(std::move(entry));
        }
        document.ExitChunk();
        // Steps past the module just read, so that the next search starts behind it.
        if (!document.NextItem(0))
            break;
    }
    return true;
}
