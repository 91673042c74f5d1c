/*
 * Holds what the catalogue knows about one game on top of its module data: order, texts, paths,
 * resources, flash and jackpot data, and the files to download. CGames creates the entries and
 * fills them step by step through the setters, which store what they are given; only SetGameType
 * checks its input. Changing a value that the comparison operators use does not move an entry
 * already in a sorted list, so CGames::Resort has to follow. Text getters return pointers into the
 * entry's own strings, which hold until that text is set again or the entry is destroyed.
 */
#pragma once

#include "common/clientupdate/fversiondownloaditem.h"
#include "common/clientupdate/fvmodule.h"
#include "groundwork/container/blist.h"
#include "groundwork/value/gamelink.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Chosen by SetGameType from the resource file's text; GAMETYPE_NONE remains while no known text
// has been given.
enum TGAMETYPE : int32_t {
    GAMETYPE_NONE = 0,
    GAMETYPE_TABLEGAME = 1,
    GAMETYPE_MACHINEGAME = 2,
};


// A promo image: its name and eight numbers.
struct GameClip {
    std::string image;
    // CGames fills these from four numbers of the resource file: the first two stand three times,
    // the last two once at the end.
    int32_t values[8] {};
};

// Filled by CGames::readFlashChunk in groups that are taken whole or left at the defaults given
// here.
struct FlashGameInfo {
    // The two server texts and the number between them come from one line and are set together.
    std::string serverText1;
    int32_t serverNumber { 0 };
    std::string serverText2;
    // Set as a pair from one line; if either text is missing, both stay empty.
    std::string flash1;
    std::string flash2;
    std::string helpURL;
    // Width and height are set together, and so are the two game sizes. 0 means that the file gave
    // no usable pair.
    int32_t width { 0 };
    int32_t height { 0 };
    int32_t gameWidth { 0 };
    int32_t gameHeight { 0 };
    // Opaque black until the file gives all four colour numbers.
    uint32_t background { 0xFF000000u }; // 0xAARRGGBB
};

// The second and third value of a Jackpot line, after the game's name, kept as text and not
// converted.
struct JackpotInfo {
    std::string first;
    std::string second;
};

using ResourcePair = std::pair<std::string, std::string>;

// One game (or the main, installer or language module) of the catalogue:
// the module data and everything a lobby needs to show and start it.
class GamestxtCFVModule : public CFVModule {
public:
    GamestxtCFVModule() = default;
    // Copies the module data and the catalogue's identity fields; the
    // download items, promo data, flash data and flags start afresh.
    GamestxtCFVModule(GamestxtCFVModule const& other);
    // Without assignment an entry in the list cannot be overwritten in place, which would change
    // its sort keys unnoticed.
    GamestxtCFVModule& operator=(GamestxtCFVModule const&) = delete;
    ~GamestxtCFVModule() override = default;

    // The catalogue order: forced downloads first; then by download order,
    // games without one first; equal orders by name.
    bool operator<(GamestxtCFVModule const& other) const;
    // Same name, or the same nonzero game id and table type.
    bool operator==(GamestxtCFVModule const& other) const;

    // One item for each normal file of the game's module, added by CGames::AttachDownloadItems.
    // Stays empty when the catalogue is built without a module list.
    BList<SFVersionDownloadItem> downloadFiles;
    // Items that start with a file name only; the rest is filled in when an indirect module of the
    // list holds a file of that name.
    BList<SFVersionDownloadItem> indirectDownloadFiles;

    // Counted from 1 by the DownloadOrder chunk; 0 means the game is not listed there and sorts
    // ahead of the numbered ones.
    [[nodiscard]] int32_t GetOrder() const { return m_order; }
    void SetOrder(int32_t order) { m_order = order; }
    [[nodiscard]] int GetDefaultInst() const { return m_defaultInst; }
    void SetDefaultInst(int value) { m_defaultInst = value; }
    // The running number from the GameOrder chunks, starting at 1; 0 while the game has not been
    // listed. The sorting does not look at it.
    [[nodiscard]] int32_t GetGameIndex() const { return m_gameIndex; }
    void SetGameIndex(int32_t index) { m_gameIndex = index; }
    // Becomes true with the first SetFlashInfo, and no setter takes it back.
    [[nodiscard]] bool IsFlashGame() const { return m_flashGame; }
    [[nodiscard]] bool get_show_in_practice_mode() const { return m_showInPracticeMode; }
    void set_show_in_practice_mode(bool show) { m_showInPracticeMode = show; }
    // The module name while no show name is set.
    [[nodiscard]] char const* GetShowName() const { return m_showName.empty() ? GetModName() : m_showName.c_str(); }
    void SetShowName(std::string const& name) { m_showName = name; }
    [[nodiscard]] char const* GetDllmodule() const { return m_clientLibrary.c_str(); }
    void SetDllmodule(std::string const& name) { m_clientLibrary = name; }
    [[nodiscard]] char const* GetRespath() const { return m_resourcePath.c_str(); }
    void SetRespath(std::string const& path) { m_resourcePath = path; }
    [[nodiscard]] char const* GetLimitpath() const { return m_limitPath.c_str(); }
    void SetLimitpath(std::string const& path) { m_limitPath = path; }
    [[nodiscard]] char const* GetSubmenuid() const { return m_submenuId.c_str(); }
    void SetSubmenuid(std::string const& id) { m_submenuId = id; }
    [[nodiscard]] char const* GetHistoryPath() const { return m_historyPath.c_str(); }
    void SetHistoryPath(std::string const& path) { m_historyPath = path; }
    [[nodiscard]] TGAMETYPE GetGameType() const { return m_gameType; }
    // "TABLEGAME" or "MACHINEGAME"; anything else is logged and ignored.
    void SetGameType(char const* text);
    [[nodiscard]] int32_t GetGameid() const { return m_gameId; }
    // Together with the table type this decides whether two entries are the same game. Setting it
    // checks for no duplicate; that happens when an entry next passes through AddSorted.
    void SetGameid(int32_t id) { m_gameId = id; }
    [[nodiscard]] ETableType GetTableType() const { return m_tableType; }
    void SetTableType(ETableType type) { m_tableType = type; }
    [[nodiscard]] int GetSeats() const { return m_seats; }
    void SetSeats(int seats) { m_seats = seats; }
    [[nodiscard]] int GetDefaultNumberOfRooms() const { return m_defaultRooms; }
    void SetDefaultNumberOfRooms(int rooms) { m_defaultRooms = rooms; }
    [[nodiscard]] int GetMaxNumberOfRooms() const { return m_maxRooms; }
    void SetMaxNumberOfRooms(int rooms) { m_maxRooms = rooms; }
    [[nodiscard]] GameClip const& GetPromoClip1() const { return m_promo1; }
    void SetPromoClip1(GameClip const& clip) { m_promo1 = clip; }
    [[nodiscard]] GameClip const& GetPromoClip2() const { return m_promo2; }
    void SetPromoClip2(GameClip const& clip) { m_promo2 = clip; }
    [[nodiscard]] char const* GetPromoText() const { return m_promoText.c_str(); }
    void SetPromoText(std::string const& text) { m_promoText = text; }
    [[nodiscard]] FlashGameInfo const& GetFlashInfo() const { return m_flash; }
    void SetFlashInfo(FlashGameInfo const& info)
    {
        // The whole record is replaced, so a caller that wants to change one field has to start
        // from GetFlashInfo.
        m_flash = info;
        m_flashGame = true;
    }
    [[nodiscard]] ResourcePair const& GetSinglePreviewRes() const { return m_singlePreview; }
    void SetSinglePreviewRes(std::string const& a, std::string const& b) { m_singlePreview = { a, b }; }
    [[nodiscard]] ResourcePair const& GetMultiPreviewRes() const { return m_multiPreview; }
    void SetMultiPreviewRes(std::string const& a, std::string const& b) { m_multiPreview = { a, b }; }
    [[nodiscard]] ResourcePair const& GetPracticePreviewRes() const { return m_practicePreview; }
    void SetPracticePreviewRes(std::string const& a, std::string const& b) { m_practicePreview = { a, b }; }
    [[nodiscard]] ResourcePair const& GetSingleJoinRes() const { return m_singleJoin; }
    void SetSingleJoinRes(std::string const& a, std::string const& b) { m_singleJoin = { a, b }; }
    [[nodiscard]] ResourcePair const& GetMultiJoinRes() const { return m_multiJoin; }
    void SetMultiJoinRes(std::string const& a, std::string const& b) { m_multiJoin = { a, b }; }
    [[nodiscard]] ResourcePair const& GetMultiJoinRootRes() const { return m_multiJoinRoot; }
    void SetMultiJoinRootRes(std::string const& a, std::string const& b) { m_multiJoinRoot = { a, b }; }
    [[nodiscard]] ResourcePair const& GetPracticeJoinRes() const { return m_practiceJoin; }
    void SetPracticeJoinRes(std::string const& a, std::string const& b) { m_practiceJoin = { a, b }; }
    [[nodiscard]] char const* GetCategory() const { return m_category.c_str(); }
    void SetCategory(std::string const& category) { m_category = category; }
    // Gives write access, which CGames::ReadJackpots uses to append entries directly.
    [[nodiscard]] std::vector<JackpotInfo>& GetJackpots() { return m_jackpots; }
    [[nodiscard]] std::vector<JackpotInfo> const& GetJackpots() const { return m_jackpots; }

private:
    int32_t m_order { 0 };
    int m_defaultInst { 0 };
    int32_t m_gameIndex { 0 };
    bool m_flashGame { false };
    // Reading a Game chunk without the keyword turns this to true, so false remains for games that
    // no chunk describes or that are switched off.
    bool m_showInPracticeMode { false };
    // Empty means that GetShowName answers with the module name, and so follows a later change of
    // that name.
    std::string m_showName;
    std::string m_clientLibrary;
    std::string m_resourcePath;
    std::string m_limitPath;
    std::string m_submenuId;
    std::string m_historyPath;
    TGAMETYPE m_gameType { GAMETYPE_NONE };
    int32_t m_gameId { 0 };
    // The number the resource file gives, unchecked.
    ETableType m_tableType { TABLE_TYPE_NONE };
    // One seat is assumed until the resource file gives a number.
    int m_seats { 1 };
    int m_defaultRooms { 0 };
    int m_maxRooms { 0 };
    GameClip m_promo1;
    GameClip m_promo2;
    std::string m_promoText;
    FlashGameInfo m_flash;
    ResourcePair m_singlePreview;
    ResourcePair m_multiPreview;
    ResourcePair m_practicePreview;
    ResourcePair m_singleJoin;
    ResourcePair m_multiJoin;
    ResourcePair m_multiJoinRoot;
    ResourcePair m_practiceJoin;
    std::string m_category;
    std::vector<JackpotInfo> m_jackpots;
};
