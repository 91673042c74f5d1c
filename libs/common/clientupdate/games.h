#pragma once

#include "common/clientupdate/gamestxtcfvmodule.h"
#include "groundwork/container/blist.h"

#include <cstdint>
#include <string>
#include <vector>

class CFVModuleHandler;
class CResData;
struct TKCBLChunk;

// The client's catalogue of games, in display and download order, built from
// the module status table, "games.xrs", the game order and jackpot files and,
// when given, a module list whose files become each game's download items.
// Owns its entries. One thread; logs go to "clientupdate.modstatus".
class CGames {
public:
    explicit CGames(std::string const& language);
    virtual ~CGames() = default;
    CGames(CGames const&) = delete;
    CGames& operator=(CGames const&) = delete;

    // Builds the catalogue; always 1. The int is passed through unused.
    int ReadGames(CFVModuleHandler* list, int flag);
    // Reads the Game chunks of one resource file. With onlyKnown, games not in
    // the catalogue are skipped; with noPaths, the library and paths are not read.
    void AddGameInfo(char const* fileName, int onlyKnown, int noPaths);
    bool ReadGameOrder(char const* fileName);
    bool ReadJackpots(char const* fileName);
    // Inserts at the sorted place; with the uniqueness flag a duplicate is
    // deleted and 0 returned.
    int AddSorted(GamestxtCFVModule* entry);
    void Resort();
    // Takes module data and download items from the list; entries the list
    // does not name are dropped.
    void AttachDownloadItems(CFVModuleHandler& list, int flag);

    [[nodiscard]] BList<GamestxtCFVModule>& GetGames() { return m_games; }
    [[nodiscard]] std::vector<std::string> const& GetGameOrder() const { return m_gameOrder; }
    // The entry with exactly that name, or null.
    [[nodiscard]] GamestxtCFVModule* Find(std::string const& name) const;
    void SetUnique(int32_t unique) { m_unique = unique; }

private:
    void ReadGameChunk(CResData& document, TKCBLChunk const* chunk, int onlyKnown, int noPaths);
    void readGameSelectionChunk(TKCBLChunk const* chunk, GamestxtCFVModule& game);
    void readGamePreviewChunk(TKCBLChunk const* chunk, GamestxtCFVModule& game);
    void readFlashChunk(TKCBLChunk const* chunk, GamestxtCFVModule& game);
    void Remove(GamestxtCFVModule* entry);

    BList<GamestxtCFVModule> m_games;
    int32_t m_unique { 1 };
    std::vector<std::string> m_gameOrder;
    std::string m_language;
};
