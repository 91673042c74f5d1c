/*
 * Reads the language list into a map from name to code and answers lookups in both directions.
 * Each lookup calls Load first, which returns at once after a success; when it fails, the lookup
 * works on whatever the map holds, at first nothing.
 */
#include "common/config/languagesxrs.h"

#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

static ox::log::Log const log("common.languagesxrs");

namespace common {

LanguagesXrs& LanguagesXrs::Instance()
{
    static LanguagesXrs instance;
    return instance;
}

bool LanguagesXrs::Load()
{
    if (m_loaded)
        return true;
    constexpr char kFile[] = "xrs/config_languages.xrs";
    CResData resources;
    if (!resources.Load(kFile))
        return log.Error("LanguagesXrs::Load(): Failed to load (%s)", kFile);
    if (!resources.EnterChunk("Languages", false))
        return log.Error("LanguagesXrs::Load: unable to enter chunk (Languages)");
    resources.RestartMode(0);
    // FindItem stops at a "Language" item and NextItem steps past it; without that step the loop
    // would meet the same item again.
    while (resources.FindItem("Language")) {
        char const* name = resources.GetString(0);
        char const* code = resources.GetString(1);
        // Items lacking either string are skipped. try_emplace keeps an existing entry, so reading
        // the file again after a failed attempt does not disturb names already held.
        if (name && code)
            m_languages.try_emplace(name, code);
        if (!resources.NextItem(0))
            break;
    }
    if (!resources.ExitChunk())
        return log.Error("LanguagesXrs::Load: Unable to leave KCBL data chunk\n");
    m_loaded = true;
    return true;
}

std::vector<std::string> LanguagesXrs::GetLanguages()
{
    Load();
    std::vector<std::string> names;
    names.reserve(m_languages.size());
    for (auto const& entry : m_languages)
        names.push_back(entry.first);
    return names;
}

std::string LanguagesXrs::GetLanguage(std::string const& code)
{
    Load();
    // The map is keyed by name, so finding a code means walking the entries.
    for (auto const& [name, iso] : m_languages)
        if (iso == code)
            return name;
    return {};
}

std::string LanguagesXrs::GetIsoLanguage(std::string const& name)
{
    Load();
    auto const found = m_languages.find(name);
    return found == m_languages.end() ? std::string() : found->second;
}

} // namespace common
