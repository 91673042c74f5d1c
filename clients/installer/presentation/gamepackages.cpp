/*
 * Loads the package list from a resource file and answers which modules a chosen package needs.
 * Init walks the document with a single cursor that the helpers share and move: FindChunk searches
 * forward, EnterChunk and ExitChunk change level, and ReadModules collects the names inside.
 * GetModules later looks a package up by display name and merges in the mandatory modules.
 */
#include "installer/presentation/gamepackages.h"

#include "common/config/singlevaluexrs.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"

#include <algorithm>
#include <cstring>

namespace installer {

namespace {

ox::log::Log const log("installer.gamepackages");

// Accepts null for the text, which lets callers pass a keyword or string straight from the
// document.
bool Is(char const* text, char const* expected) { return text && std::strcmp(text, expected) == 0; }

bool IsChunk(CResData const& document, char const* name)
{
    // In "{ = GamePackage, STR_PACKAGE_CARDS" the keyword is "{", string 0 is the chunk name and
    // string 1 the name's key.
    return Is(document.GetKeyword(), "{") && Is(document.GetString(0), name);
}

// Moves the cursor, from its item on, to the chunk item of that exact name.
bool FindChunk(CResData& document, char const* name)
{
    // The current item is tested before moving on. A caller looking for the next match must
    // therefore step past the last one itself.
    for (bool more = document.ItemExists() != 0; more; more = document.NextItem(0) != 0)
        if (IsChunk(document, name))
            return true;
    return false;
}

// Keeps first-seen order, which a sorted set would lose.
void AppendOnce(std::vector<std::string>& list, std::string const& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// The "Module" items of the entered chunk, each once; false at the first
// item without a name.
bool ReadModules(CResData& document, std::vector<std::string>& modules)
{
    for (bool more = document.FirstItem() != 0; more; more = document.NextItem(0) != 0) {
        if (!Is(document.GetKeyword(), "Module"))
            continue;
        char const* name = document.GetString(0);
        if (!name)
            return false;
        AppendOnce(modules, name);
    }
    return true;
}

} // namespace

bool GamePackages::GamePackage::Init(CResData& document)
{
    m_modules.clear();
    if (!FindChunk(document, "GamePackage"))
        return log.Error("GamePackage::Init: Failed to find \"GamePackage\" chunk");
    char const* key = document.GetString(1);
    if (!key)
        return log.Error("GamePackage::Init: Failed to read package name");
    // The key is resolved while loading, so the stored name is in the language the string manager
    // had then, and GetModules must be asked with that same text.
    m_name = ResourceStrings::StringListManager::GetSharedInstance().GetString(key, "");
    if (!document.EnterChunk())
        return log.Error("GamePackage::Init: Could not enter chunk");
    // The result is kept until the chunk has been left, so the cursor is back on the parent level
    // even when a module has no name.
    bool const read = ReadModules(document, m_modules);
    if (!document.ExitChunk())
        return log.Error("GamePackage::Init: Failed to exit chunk \"Category\"");
    return read || log.Error("GamePackage::Init: Failed to read module name");
}

bool GamePackages::Init(std::string const& fileName)
{
    return Init(fileName, common::LanguageIsoXrs::Instance().GetLanguageIso());
}

bool GamePackages::Init(std::string const& fileName, std::string const& languageIso)
{
    // Cleared before loading, so a failed Init leaves no packages from an earlier file.
    m_packages.clear();
    m_mandatory.clear();
    CResData document;
    if (!document.Load(fileName.c_str()))
        return log.Error("Init: Could not load file %s", fileName.c_str());
    document.MainChunk();
    document.FirstItem();
    if (!FindChunk(document, "GamePackages") || !document.EnterChunk())
        return log.Error("Init: Could not enter chunk \"GamePackages\"");

    document.FirstItem();
    // The chunk is optional: without it the mandatory list holds just the language module.
    if (FindChunk(document, "Mandatory")) {
        if (!document.EnterChunk())
            return log.Error("Init(): Failed to enter chunk \"Mandatory\"");
        bool const read = ReadModules(document, m_mandatory);
        if (!document.ExitChunk())
            return log.Error("Init(): Failed to exit Mandatory chunk");
        if (!read)
            return log.Error("Init(): Failed to read module name");
    }

    // Every package in file order, also those written before "Mandatory".
    document.FirstItem();
    while (FindChunk(document, "GamePackage")) {
        GamePackage package;
        if (!package.Init(document))
            return log.Error("Init: Failed to init package");
        m_packages.push_back(package);
        // Steps past the package just read; otherwise FindChunk would match it again and the loop
        // would not end.
        if (!document.NextItem(0))
            break;
    }
    if (!document.ExitChunk())
        return log.Error("Init: Failed to exit \"GamePackages\" chunk");
    // Added last, once everything else was read, so a failed Init leaves it out. The code "en"
    // gives "Lang_en".
    m_mandatory.push_back("Lang_" + languageIso);
    return true;
}

std::vector<std::string> const& GamePackages::GetModules(std::string const& name, bool withMandatory)
{
    // The result is a member reused by each call, which is why the returned reference goes stale
    // at the next one.
    m_result.clear();
    auto const package = std::find_if(
        m_packages.begin(), m_packages.end(), [&name](GamePackage const& p) { return p.GetName() == name; });
    if (package != m_packages.end())
        m_result = package->GetModules();
    // An unknown name, or a package without modules, stays empty even when the mandatory ones are
    // asked for. Otherwise "Poker" with "Lobby" and "Lang_en" mandatory gives Poker, Lobby,
    // Lang_en, and a module already listed is not repeated.
    if (withMandatory && !m_result.empty())
        for (std::string const& module : m_mandatory)
            AppendOnce(m_result, module);
    return m_result;
}

} // namespace installer
