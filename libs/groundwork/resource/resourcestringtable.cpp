/*
 * Loads the strings of one resource file into the shared list named after it and remembers which
 * key belongs to which id. Read handles the string files first and the file's own chunk last; both
 * end in AddStrings, which sets the texts and records the ids. Each way out of Read seals the id
 * index after the last key was added.
 */
#include "groundwork/resource/resourcestringtable.h"

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/includeexpander.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/resource/resourcefile.h"
#include "groundwork/strings/stringlistmanager.h"

#include <string_view>
#include <vector>

static ox::log::Log const log("resource.strings");

bool ResourceStringTable::Read(CResData& resources)
{
    std::string const list = resources.GetFileName();
    if (resources.EnterChunk("StringFiles", false)) {
        // The names are gathered, and the chunk is left, before the first file is read. Comments
        // and items without a file name are passed over.
        std::vector<std::string> files;
        for (bool more = resources.ItemExists() != 0; more; more = resources.NextItem(0) != 0) {
            char const* name = resources.IsComment() ? nullptr : resources.GetString(0);
            if (name && *name)
                files.emplace_back(name);
        }
        resources.MainChunk();
        for (auto const& file : files)
            if (!ReadStringFile(file, list)) {
                // Strings and ids taken before the failing file are kept, but the resource file's
                // own "Strings" chunk is not read.
                m_keys.Seal();
                return log.Error("Unable to load stringsfiles");
            }
    }
    bool ok = true;
    if (resources.EnterChunk("Strings", false))
        ok = AddStrings(resources.ChunkItems(), list);
    resources.MainChunk();
    m_keys.Seal();
    return ok;
}

bool ResourceStringTable::ReadStringFile(std::string const& fileName, std::string const& list)
{
    std::string text;
    CKCBL document;
    // An empty string file is as useless as a missing one.
    if (!ReadResourceFile(fileName, text, IncludeExpander::kMaxExpandedSize) || text.empty()
        || !document.Import(text.data(), static_cast<int32_t>(text.size())))
        return log.Error("Unable to load stringsfile: \"%s\"", fileName.c_str());
    // A string file without this chunk counts as read.
    if (!document.EnterChunk("Strings", false))
        return true;
    // These items are views into `document`, so they must be used up before it is destroyed at the
    // end of this method. The keys outlast it because the pool copies them.
    ResourceItems items;
    items.AddChunk(document);
    if (!AddStrings(items, list))
        return log.Error("Unable to load stringsfile: \"%s\"", fileName.c_str());
    return true;
}

bool ResourceStringTable::AddStrings(ResourceItems const& items, std::string const& list)
{
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    // The lists are looked up once for the whole chunk, not once per string;
    // the named one first, since it is the default list when the name is empty.
    ResourceStrings::StringList& named = strings.EditList(list);
    ResourceStrings::StringList const* defaults = strings.DefaultList();
    for (size_t i = 0; i < items.Size(); ++i) {
        auto const item = items[i];
        if (item.IsComment())
            continue;
        std::string_view const key = item.Keyword();
        int32_t id = 0;
        std::string_view text;
        // The id and the first text are required. The key is a view without a terminating zero,
        // hence the length passed to the log.
        if (!item.GetLong(0, id) || !item.GetString(1, text))
            return log.Error("Unable to get id/string for \"%.*s\"", static_cast<int>(key.size()), key.data());
        // The second text is optional: GetString leaves the view empty when it is absent.
        std::string_view second;
        (void)item.GetString(2, second);
        if (!defaults || !defaults->GivesText(key))
            named.SetStrings(key, text, second);
        // Done even when the default list kept its own text, so that the id still leads to the
        // key.
        m_keys.Add(id, m_pool.Add(key));
    }
    return true;
}

std::string ResourceStringTable::GetKey(int32_t id) const
{
    uint32_t const* found = m_keys.Find(id);
    return found ? std::string(m_pool.Get(*found)) : std::string();
}
