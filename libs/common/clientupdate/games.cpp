/*
 * Builds the games catalogue by merging several sources into one sorted list. ReadGames seeds it
 * with the names from the module status table, adds details from resource files, takes download
 * data from a module list if there is one, then applies order and jackpots and sorts again.
 * Resource files are read through small helpers that collect a chunk's items, find one by keyword
 * and convert a value, reporting failure so that a missing or bad value leaves the game's earlier
 * one in place. Steps find entries by exact module name, and AddSorted is the one way into the
 * list.
 */
#include "common/clientupdate/games.h"

#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "common/clientupdate/listvalues.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"

#include <set>
#include <string_view>

namespace {

ox::log::Log const log("clientupdate.modstatus");

using Items = std::vector<TKCBLKeyword const*>;

// Flattens a chunk's linked list into a vector, in file order and without the sentinel entries
// that belong to the list itself. A null chunk gives an empty vector. The pointers lead into the
// chunk, so the document has to stay loaded while they are used.
Items ChunkItems(TKCBLChunk const* chunk)
{
    Items items;
    if (!chunk)
        return items;
    for (CNode const* node = chunk->GetHeadNode(); node; node = node->next) {
        TKCBLKeyword const* item = TKCBLKeyword::FromNode(node);
        if (!chunk->IsSentinel(item))
            items.push_back(item);
    }
    return items;
}

// The first match wins when a keyword is repeated. The null for a missing keyword may be handed
// straight to Text, Number or Flag, which all accept it; that is why the calls below are nested
// without a check.
TKCBLKeyword const* FindItem(Items const& items, char const* keyword)
{
    for (TKCBLKeyword const* item : items)
        if (ListWordEquals(item->keyword, keyword))
            return item;
    return nullptr;
}

// A nested chunk appears among the items as one with the keyword "{" and its name as first value.
// The count is tested before values[0] is read, since a chunk may have no name.
TKCBLChunk const* SubChunk(Items const& items, char const* name)
{
    for (TKCBLKeyword const* item : items)
        if (item->subChunk && ListWordEquals(item->keyword, "{") && item->numValues > 0
            && ListWordEquals(item->values[0], name))
            return item->subChunk;
    return nullptr;
}

// A value longer than the limit is refused, not cut: with a limit of 50, a text of 50 bytes is
// taken and one of 51 fails. On failure the caller's string is unchanged. An empty text counts as
// success.
bool Text(TKCBLKeyword const* item, int32_t n, size_t limit, std::string& value)
{
    if (!item || n >= item->numValues || std::string_view(item->values[n]).size() > limit)
        return false;
    value = item->values[n];
    return true;
}

bool Number(TKCBLKeyword const* item, int32_t n, int32_t& value)
{
    return item && n < item->numValues && ParseListSigned(item->values[n], value);
}

// TRUE, 1 or YES; FALSE, 0 or NO.
bool Flag(TKCBLKeyword const* item, bool& value)
{
    // A missing item, one without values and an unknown word all return false and leave the
    // caller's value alone, so "not stated" can be told apart from "stated as false".
    if (!item || item->numValues < 1)
        return false;
    char const* text = item->values[0];
    if (ListWordEquals(text, "TRUE") || ListWordEquals(text, "1") || ListWordEquals(text, "YES"))
        value = true;
    else if (ListWordEquals(text, "FALSE") || ListWordEquals(text, "0") || ListWordEquals(text, "NO"))
        value = false;
    else
        return false;
    return true;
}

// Treats the text as a key into the string lists. If the lookup gives no text the key itself is
// returned, so a file may hold either a key or the wording to show.
std::string ResourceString(std::string const& key)
{
    std::string const text = ResourceStrings::StringListManager::GetSharedInstance().GetString(key, "");
    return text.empty() ? key : text;
}

// Walks the document by its own current position and gathers the items first, so callers can go
// over them repeatedly, as ReadGameOrder does, without moving that position. The pointers are good
// only while the document lives.
Items TopLevel(CResData& document)
{
    Items items;
    document.MainChunk();
    for (int32_t more = document.FirstItem(); more && document.ItemExists(); more = document.NextItem(0))
        if (TKCBLKeyword const* item = document.GetCurKeyword())
            items.push_back(item);
    return items;
}

// The same test as in SubChunk, but for one item, since a file may hold several top-level chunks
// of one kind and callers visit them in turn.
bool IsChunkOf(TKCBLKeyword const* item, char const* kind)
{
    return item->subChunk && ListWordEquals(item->keyword, "{") && item->numValues > 0
        && ListWordEquals(item->values[0], kind);
}

} // namespace

CGames::CGames(std::string const& language)
    : m_language(language)
{
}

GamestxtCFVModule* CGames::Find(std::string const& name) const
{
    for (GamestxtCFVModule* game : m_games)
        if (name == game->GetModName())
            return game;
    return nullptr;
}

void CGames::Remove(GamestxtCFVModule* entry) { m_games.Remove(entry, true); }

int CGames::ReadGames(CFVModuleHandler* list, int flag)
{
    std::vector<std::string> modules;
    CKCBLModStatus::Instance()->GetModules(modules);
    // Every entry starts with just a name. AddSorted takes it over or deletes it as a duplicate,
    // so the pointer is not used afterwards.
    for (std::string const& name : modules) {
        auto* entry = new GamestxtCFVModule;
        entry->SetModName(name.c_str());
        AddSorted(entry);
    }
    std::string const language = "Lang_" + m_language;
    // The language module must be in the catalogue even if the status table does not name it; for
    // the language "en" this adds "Lang_en". ReadGameOrder later keeps an entry of that name from
    // being dropped.
    if (!Find(language)) {
        auto* entry = new GamestxtCFVModule;
        entry->SetModName(language.c_str());
        AddSorted(entry);
    }
    // With a module list, games.xrs may only describe games already known; without one it may also
    // add games. It is read before the list is attached, so a description from the list replaces
    // the one given here.
    AddGameInfo("games.xrs", list ? 1 : 0, 0);
    if (list)
        AttachDownloadItems(*list, flag);
    // Comes after the list has dropped its unknown entries, so the running numbers are given only
    // to games that remain.
    ReadGameOrder("xrs\\config_game_order.xrs");
    ReadJackpots("xrs\\config_jackpots.xrs");
    // Download orders and forced flags were changed on entries already in the list, which does not
    // move them. Sorting again puts them where operator< now wants them.
    Resort();
    return 1;
}

void CGames::AddGameInfo(char const* fileName, int onlyKnown, int noPaths)
{
    CResData document;
    if (!document.Load(fileName)) {
        log.Info("CGames::AddGameInfo: Could not Load %s\n", fileName);
        return;
    }
    for (TKCBLKeyword const* item : TopLevel(document))
        if (IsChunkOf(item, "Game"))
            ReadGameChunk(document, item->subChunk, onlyKnown, noPaths);
}

void CGames::ReadGameChunk(CResData&, TKCBLChunk const* chunk, int onlyKnown, int noPaths)
{
    Items const items = ChunkItems(chunk);
    std::string name;
    // The name is the one required value. Without it, or with one over 50 bytes, the whole chunk
    // is skipped.
    if (!Text(FindItem(items, "name"), 0, 50, name))
        return;
    GamestxtCFVModule* game = Find(name);
    if (!game) {
        if (onlyKnown)
            return;
        auto* entry = new GamestxtCFVModule;
        entry->SetModName(name.c_str());
        // On 0 the entry has already been deleted, so it must not be touched. An accepted entry is
        // placed by its name alone, as its other fields are still at their defaults.
        if (!AddSorted(entry))
            return;
        game = entry;
    }
    std::string text;
    int32_t number = 0;
    bool flag = false;
    // The game id is skipped along with the library and the paths, so a file read with noPaths
    // cannot change which game an entry stands for.
    if (!noPaths) {
        if (Text(FindItem(items, "module"), 0, 50, text))
            game->SetDllmodule(text);
        if (Number(FindItem(items, "id"), 0, number))
            game->SetGameid(number);
        if (Text(FindItem(items, "respath"), 0, 255, text))
            game->SetRespath(text);
        if (Text(FindItem(items, "limitpath"), 0, 255, text))
            game->SetLimitpath(text);
    }
    if (Number(FindItem(items, "default_inst"), 0, number))
        game->SetDefaultInst(number);
    // An empty description is passed over, so it cannot wipe out an earlier one.
    if (Text(FindItem(items, "Description"), 0, 250, text) && !text.empty())
        game->SetModDesc(text.c_str());
    if (Text(FindItem(items, "Showname"), 0, 250, text))
        game->SetShowName(ResourceString(text));
    // A missing keyword means the game is shown, although a new entry starts with false. An
    // unreadable word changes nothing. A game that no Game chunk describes therefore keeps false.
    TKCBLKeyword const* practice = FindItem(items, "ShowInPracticeMode");
    if (!practice)
        game->set_show_in_practice_mode(true);
    else if (Flag(practice, flag))
        game->set_show_in_practice_mode(flag);
    if (Text(FindItem(items, "submenuid"), 0, 255, text))
        game->SetSubmenuid(text);
    if (Text(FindItem(items, "historypath"), 0, 255, text))
        game->SetHistoryPath(text);
    if (Text(FindItem(items, "newgameuntil"), 0, 255, text))
        game->SetModNewGameUntil(text.c_str());
    if (Text(FindItem(items, "gametype"), 0, 255, text))
        game->SetGameType(text.c_str());
    if (Number(FindItem(items, "tabletype"), 0, number))
        game->SetTableType(static_cast<ETableType>(number));
    if (Number(FindItem(items, "seats"), 0, number))
        game->SetSeats(number);
    if (Number(FindItem(items, "defaultrooms"), 0, number))
        game->SetDefaultNumberOfRooms(number);
    if (Number(FindItem(items, "maxrooms"), 0, number))
        game->SetMaxNumberOfRooms(number);
    if (Flag(FindItem(items, "GameMenuClickDontUseJoinTable"), flag))
        game->SetGameMenuClickDontUseJoinTable(flag ? 1 : 0);
    if (TKCBLChunk const* selection = SubChunk(items, "game_selection"))
        readGameSelectionChunk(selection, *game);
    if (TKCBLChunk const* preview = SubChunk(items, "game_preview"))
        readGamePreviewChunk(preview, *game);
    if (TKCBLChunk const* flash = SubChunk(items, "flash"))
        readFlashChunk(flash, *game);
}

void CGames::readGameSelectionChunk(TKCBLChunk const* chunk, GamestxtCFVModule& game)
{
    Items const items = ChunkItems(chunk);
    // Both values must be read before the setter runs, so a line with one value, or with one over
    // 255 bytes, leaves the game's earlier pair whole.
    auto pair = [](Items const& view, char const* keyword, auto setter) {
        std::string a;
        std::string b;
        TKCBLKeyword const* item = FindItem(view, keyword);
        if (Text(item, 0, 255, a) && Text(item, 1, 255, b))
            setter(a, b);
    };
    using G = GamestxtCFVModule;
    if (TKCBLChunk const* single = SubChunk(items, "singleplay_view")) {
        Items const view = ChunkItems(single);
        pair(view, "join_resource", [&](auto& a, auto& b) { game.G::SetSingleJoinRes(a, b); });
        pair(view, "preview_resource", [&](auto& a, auto& b) { game.G::SetSinglePreviewRes(a, b); });
    }
    if (TKCBLChunk const* multi = SubChunk(items, "multiplay_view")) {
        Items const view = ChunkItems(multi);
        pair(view, "join_resource", [&](auto& a, auto& b) { game.G::SetMultiJoinRes(a, b); });
        pair(view, "join_root_resource", [&](auto& a, auto& b) { game.G::SetMultiJoinRootRes(a, b); });
        pair(view, "preview_resource", [&](auto& a, auto& b) { game.G::SetMultiPreviewRes(a, b); });
    }
    if (TKCBLChunk const* practice = SubChunk(items, "practiceplay_view")) {
        Items const view = ChunkItems(practice);
        pair(view, "join_resource", [&](auto& a, auto& b) { game.G::SetPracticeJoinRes(a, b); });
        pair(view, "preview_resource", [&](auto& a, auto& b) { game.G::SetPracticePreviewRes(a, b); });
    }
}

void CGames::readGamePreviewChunk(TKCBLChunk const* chunk, GamestxtCFVModule& game)
{
    Items const items = ChunkItems(chunk);
    // May already have written the image name when it returns false, so it works on a local clip
    // and the game receives it only after full success.
    auto clip = [&](char const* keyword, GameClip& out) {
        TKCBLKeyword const* item = FindItem(items, keyword);
        int32_t n[4] = {};
        if (!Text(item, 0, 255, out.image) || !Number(item, 1, n[0]) || !Number(item, 2, n[1]) || !Number(item, 3, n[2])
            || !Number(item, 4, n[3]))
            return false;
        // The first two numbers are repeated three times and the last two come once at the end. A
        // line with 10 20 100 50 gives 10, 20, 10, 20, 10, 20, 100, 50.
        int32_t const values[8] = { n[0], n[1], n[0], n[1], n[0], n[1], n[2], n[3] };
        std::copy(values, values + 8, out.values);
        return true;
    };
    GameClip first;
    if (clip("promo_image1", first))
        game.SetPromoClip1(first);
    GameClip second;
    if (clip("promo_image2", second))
        game.SetPromoClip2(second);
    std::string text;
    if (Text(FindItem(items, "promo_text"), 0, 255, text))
        game.SetPromoText(ResourceString(text));
}

void CGames::readFlashChunk(TKCBLChunk const* chunk, GamestxtCFVModule& game)
{
    Items const items = ChunkItems(chunk);
    // Starts from the defaults, and SetFlashInfo below replaces the game's whole record. A second
    // flash chunk for the same game thus resets whatever it does not state, unlike the single
    // values in ReadGameChunk.
    FlashGameInfo info;
    TKCBLKeyword const* server = FindItem(items, "server");
    std::string a;
    std::string b;
    int32_t number = 0;
    // Each group is taken whole or not at all: if one of the three values fails, none is stored.
    // The pairs below follow the same rule, which also lets them share the local variables without
    // one group's numbers reaching another.
    if (Text(server, 0, 255, a) && Number(server, 1, number) && Text(server, 2, 255, b)) {
        info.serverText1 = a;
        info.serverNumber = number;
        info.serverText2 = b;
    }
    TKCBLKeyword const* flash = FindItem(items, "flash");
    if (Text(flash, 0, 1023, a) && Text(flash, 1, 1023, b)) {
        info.flash1 = a;
        info.flash2 = b;
    }
    int32_t w = 0;
    int32_t h = 0;
    TKCBLKeyword const* size = FindItem(items, "size");
    if (Number(size, 0, w) && Number(size, 1, h)) {
        info.width = w;
        info.height = h;
    }
    TKCBLKeyword const* gameSize = FindItem(items, "gamesize");
    if (Number(gameSize, 0, w) && Number(gameSize, 1, h)) {
        info.gameWidth = w;
        info.gameHeight = h;
    }
    TKCBLKeyword const* background = FindItem(items, "background");
    int32_t rgba[4] = {};
    if (Number(background, 0, rgba[0]) && Number(background, 1, rgba[1]) && Number(background, 2, rgba[2])
        && Number(background, 3, rgba[3]))
        info.background = (static_cast<uint32_t>(rgba[3]) & 0xFF) << 24 | (static_cast<uint32_t>(rgba[0]) & 0xFF) << 16
            | (static_cast<uint32_t>(rgba[1]) & 0xFF) << 8 | (static_cast<uint32_t>(rgba[2]) & 0xFF);
    if (Text(FindItem(items, "helpURL"), 0, 1023, a))
        info.helpURL = a;
    // Runs even if no value could be read, so the mere presence of the chunk marks the game as a
    // flash game.
    game.SetFlashInfo(info);
}

bool CGames::ReadGameOrder(char const* fileName)
{
    CResData document;
    // Returning here comes before the dropping below, so without the file all entries stay, with
    // no category, index or download order.
    if (!document.Load(fileName)) {
        log.Info("CGames::ReadGameOrder: Could not Load %s\n", fileName);
        return false;
    }
    // These entries survive although no GameOrder chunk lists them. Every game found in such a
    // chunk is added to the set.
    std::set<std::string> keep { "Main", "Installer", "Lang_" + m_language };
    Items const top = TopLevel(document);
    // Runs on across all GameOrder chunks: if the first places three games and the second two,
    // they get 1 to 3 and 4 to 5. Games missing from the catalogue use up no number.
    int32_t index = 0;
    for (TKCBLKeyword const* chunk : top) {
        if (!IsChunkOf(chunk, "GameOrder"))
            continue;
        Items const items = ChunkItems(chunk->subChunk);
        size_t at = 0;
        // Games listed before the first Category item are ignored, and a chunk without one is
        // skipped whole.
        while (at < items.size() && !ListWordEquals(items[at]->keyword, "Category"))
            ++at;
        if (at == items.size())
            continue;
        // One category holds for the whole chunk. A further Category item fails the keyword test
        // in the loop and is passed over.
        std::string const category = items[at]->numValues > 0 ? items[at]->values[0] : "";
        for (; at < items.size(); ++at) {
            if (!ListWordEquals(items[at]->keyword, "Game") || items[at]->numValues < 1)
                continue;
            GamestxtCFVModule* game = Find(items[at]->values[0]);
            if (!game)
                continue;
            game->SetCategory(category);
            game->SetGameIndex(++index);
            // The vector is appended to and not cleared here, and a game listed twice appears in
            // it twice, while its category and index are those of the last place.
            m_gameOrder.push_back(game->GetModName());
            keep.insert(game->GetModName());
        }
    }
    for (TKCBLKeyword const* chunk : top) {
        if (!IsChunkOf(chunk, "DownloadOrder"))
            continue;
        // Counting starts at 1 because 0 means "no download order" to operator<. With the lines A,
        // X, B and X unknown, A gets 1 and B gets 2. Being listed here does not save a game from
        // the drop below.
        int32_t order = 0;
        for (TKCBLKeyword const* item : ChunkItems(chunk->subChunk))
            if (ListWordEquals(item->keyword, "Game") && item->numValues > 0)
                if (GamestxtCFVModule* game = Find(item->values[0]))
                    game->SetOrder(++order);
        // Only the first DownloadOrder chunk counts.
        break;
    }
    // Gathered first and removed afterwards, so the list is not changed while it is being walked.
    std::vector<GamestxtCFVModule*> drop;
    for (GamestxtCFVModule* game : m_games)
        if (!keep.count(game->GetModName()))
            drop.push_back(game);
    for (GamestxtCFVModule* game : drop)
        Remove(game);
    return true;
}

bool CGames::ReadJackpots(char const* fileName)
{
    CResData document;
    if (!document.Load(fileName)) {
        log.Info("CGames::ReadJackpots: Could not Load %s\n", fileName);
        return false;
    }
    // Uses the first Jackpots chunk and then returns true, even if none of its lines fits a game.
    // False means that the file or the chunk is missing.
    for (TKCBLKeyword const* chunk : TopLevel(document)) {
        if (!IsChunkOf(chunk, "Jackpots"))
            continue;
        // A line needs the game's name and two more values. A game may have several lines; each
        // adds one entry, so reading the file again would add them again.
        for (TKCBLKeyword const* item : ChunkItems(chunk->subChunk))
            if (ListWordEquals(item->keyword, "Jackpot") && item->numValues >= 3)
                if (GamestxtCFVModule* game = Find(item->values[0]))
                    game->GetJackpots().push_back({ item->values[1], item->values[2] });
        return true;
    }
    log.Info("CGames::ReadJackpots: Could not find chunk jackpots in %s\n", fileName);
    return false;
}

// Takes over the entry in either case. The place is before the first entry that the new one
// precedes: with orders 0, 1, 3 in the list, an entry of order 2 goes to place 2. If there is none
// it goes to the end.
int CGames::AddSorted(GamestxtCFVModule* entry)
{
    size_t place = m_games.GetCount();
    bool placed = false;
    for (size_t i = 0; i < m_games.GetCount(); ++i) {
        GamestxtCFVModule* game = m_games.Get(i);
        // A duplicate can stand anywhere, since equality looks at name or game id and the sorting
        // does not use the id. With uniqueness on, the scan therefore goes on after the place is
        // found; without it, it stops there.
        if (m_unique && *game == *entry) {
            delete entry;
            return 0;
        }
        if (!placed && *entry < *game) {
            place = i;
            placed = true;
            if (!m_unique)
                break;
        }
    }
    m_games.Insert(entry, place);
    return 1;
}

void CGames::Resort()
{
    std::vector<GamestxtCFVModule*> old(m_games.begin(), m_games.end());
    // Passing false lets the entries live on, as the copied pointers are inserted again below.
    m_games.RemoveAll(false);
    // AddSorted puts an entry ahead of one that compares equal, so going backwards keeps ties in
    // their former order. Entries that gained the same game id and table type since they were
    // added are now duplicates: with uniqueness on, the one later in the old list stays and the
    // other is deleted.
    for (auto it = old.rbegin(); it != old.rend(); ++it)
        AddSorted(*it);
}

void CGames::AttachDownloadItems(CFVModuleHandler& list, int)
{
    std::vector<GamestxtCFVModule*> drop;
    for (GamestxtCFVModule* game : m_games) {
        // FindModule also makes the module it finds the list's current one, which GetCurrModule
        // fetches below; no other lookup may come between them. An empty name is dropped without a
        // search.
        if (!*game->GetModName() || !list.FindModule(game->GetModName())) {
            drop.push_back(game);
            continue;
        }
        if (std::string_view(game->GetModName()) == "Install")
            continue;
        CFVModule const* module = list.GetCurrModule();
        game->SetModPackedFileName(module->GetModPackedFileName());
        game->SetModPackedFileSize(module->GetModPackedFileSize());
        // A module without a description leaves the text from games.xrs in place.
        if (*module->GetModDesc())
            game->SetModDesc(module->GetModDesc());
        // The flag is only ever raised here, never cleared. It moves the game to the front once
        // Resort has run.
        if (module->GetModForceDownload() == 1)
            game->SetModForceDownload(1);
        for (CNode const* node = module->NormalFiles().GetHeadNode(); node; node = node->next) {
            auto const* file = static_cast<CFVNormFile const*>(node->item);
            auto* item = new SFVersionDownloadItem;
            // Each have-flag is asked before its getter, because the getter would log an error for
            // a value that is simply not recorded. 0 or an empty name stands for such a value in
            // the item.
            item->normalCRC = file->HaveNormCRC() == 1 ? file->GetNormCRC() : 0;
            item->normalFileSize = file->HaveNormFileSize() == 1 ? file->GetNormFileSize() : 0;
            item->SetNormalFileName(file->HaveNormName() == 1 ? file->GetNormName() : "");
            item->SetPackedFileName(file->HavePackedName() == 1 ? file->GetPackedName() : "");
            item->packedCRC = file->HavePackedCRC() == 1 ? file->GetPackedCRC() : 0;
            item->packedFileSize = file->HavePackedFileSize() == 1 ? file->GetPackedFileSize() : 0;
            game->downloadFiles.Add(item);
        }
        // The module gives only the names of its indirect files; their sizes, CRCs and packed
        // names are filled in from the list's indirect modules below.
        for (CNode const* node = module->IndirectFiles().GetHeadNode(); node; node = node->next) {
            auto* item = new SFVersionDownloadItem;
            item->SetNormalFileName(static_cast<CFVIndFile const*>(node->item)->GetFileName());
            game->indirectDownloadFiles.Add(item);
        }
    }
    for (GamestxtCFVModule* game : drop)
        Remove(game);

    // Runs after the drop, so only the items of remaining games are searched. Each file is offered
    // to every game, because several games may need the same indirect file.
    for (CNode const* node = list.IndirectModules().GetHeadNode(); node; node = node->next) {
        auto const* module = static_cast<CFVModule const*>(node->item);
        for (CNode const* fileNode = module->NormalFiles().GetHeadNode(); fileNode; fileNode = fileNode->next) {
            auto const* file = static_cast<CFVNormFile const*>(fileNode->item);
            // The name is what files and items are matched by, and GetNormName would return null
            // here, which must not reach the string comparison below.
            if (file->HaveNormName() != 1)
                continue;
            for (GamestxtCFVModule* game : m_games)
                for (SFVersionDownloadItem* item : game->indirectDownloadFiles) {
                    // Passes over items whose int conversion is already nonzero and those with
                    // another name; names must match exactly, including case.
                    if (static_cast<int>(*item) || std::string_view(item->GetNormalFileName()) != file->GetNormName())
                        continue;
                    item->normalCRC = file->HaveNormCRC() == 1 ? file->GetNormCRC() : 0;
                    item->normalFileSize = file->HaveNormFileSize() == 1 ? file->GetNormFileSize() : 0;
                    item->SetPackedFileName(file->HavePackedName() == 1 ? file->GetPackedName() : "");
                    item->packedCRC = file->HavePackedCRC() == 1 ? file->GetPackedCRC() : 0;
                    item->packedFileSize = file->HavePackedFileSize() == 1 ? file->GetPackedFileSize() : 0;
                    // Ends the search in this game only, so one file fills at most one item per
                    // game and the next game is still looked at.
                    break;
                }
        }
    }
}
