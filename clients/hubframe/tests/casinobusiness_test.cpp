// The casino business over recording services: the start-up stages, the
// main-loop pass, the shut-down order, the quit answers and screenshots.
#include "hubframe/business/casinobusiness.h"

#include "busrecorder.h"
#include "realservicesscope.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/render/render.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using hubframe::CasinoBusiness;
using hubframe::business::CasinoConfig;
using hubframe::business::CasinoServices;
using hubframe::business::LobbyService;
using hubframe::business::LobbySlot;

namespace {

using Calls = std::vector<std::string>;

// Writes each call into the shared record; a call named in `failing` fails.
struct Record {
    // Each entry is the name followed by its arguments, in call order. Most tests compare the
    // whole vector, so an added, missing or reordered call shows as a difference.
    Calls calls;
    // Matched against the full recorded text: a call with arguments fails only when they are
    // listed too, as in "LoadSoundFile GUI_LOBBY_START sfx/start.wav".
    std::set<std::string> failing;
    bool playing { false };
    bool online { true };
    // ReadConfig hands out a copy of this on request. Tests change it after the business is built
    // and still see the effect in the stage they start next.
    CasinoConfig config;

    // Writes the call down before deciding its result, so a failing step is itself the last entry
    // of the record when nothing may follow it.
    bool Call(std::string const& name)
    {
        calls.push_back(name);
        return failing.count(name) == 0;
    }
};

// Stands in one lobby slot and prefixes its calls with the slot's name, as in "FreeGames.Tick".
// Only Init can report a failure; the results of Tick and Exit are dropped.
class RecordingLobbyService final : public LobbyService {
public:
    RecordingLobbyService(Record& record, std::string name)
        : m_record(record)
        , m_name(std::move(name))
    {
    }
    bool Init() override { return m_record.Call(m_name + ".Init"); }
    void Tick() override { m_record.Call(m_name + ".Tick"); }
    void Exit() override { m_record.Call(m_name + ".Exit"); }

private:
    // Held by reference, so the record must outlive the service, whose Exit is still written
    // during the business's destruction.
    Record& m_record;
    std::string m_name;
};

// Replaces the outside world of the business: actions go through R into the shared record, where
// their result can be made false. The queries ReadConfig, IsOnline, IsPlaying, ResourceString and
// ServerSettingsFixed answer without being recorded, so the expected lists hold actions and no
// questions.
class RecordingServices final : public CasinoServices {
public:
    explicit RecordingServices(Record& record)
        : m_record(record)
    {
        Plug(LobbySlot::ExternalMessages, std::make_unique<RecordingLobbyService>(record, "ExternalMessages"));
        Plug(LobbySlot::Tournaments, std::make_unique<RecordingLobbyService>(record, "Tournaments"));
        Plug(LobbySlot::Notewire, std::make_unique<RecordingLobbyService>(record, "Notewire"));
        Plug(LobbySlot::PlayerChat, std::make_unique<RecordingLobbyService>(record, "PlayerChat"));
        Plug(LobbySlot::FreeGames, std::make_unique<RecordingLobbyService>(record, "FreeGames"));
    }

    void LoadTaskHandler() override { R("LoadTaskHandler"); }
    void LoadConditionHandler() override { R("LoadConditionHandler"); }
    void LoadStateHandler() override { R("LoadStateHandler"); }
    void AddFactory(std::string const& name) override { R("AddFactory " + name); }
    bool LoadStringFile(std::string const& fileName) override { return R("LoadStringFile " + fileName); }
    void LoadValidInput(std::string const& fileName) override { R("LoadValidInput " + fileName); }
    void LoadCharacterConvert(std::string const& fileName) override { R("LoadCharacterConvert " + fileName); }
    CasinoConfig ReadConfig() override { return m_record.config; }
    bool PlayerInit(CasinoConfig const& c) override
    {
        // Five configuration values joined by single spaces; the fixture's values give "PlayerInit
        // EUR en DEMO Demo DC". A value left empty would leave two spaces in a row or one at the
        // end.
        return R("PlayerInit " + c.currencyIso + " " + c.languageIso + " " + c.casinoPrefix + " " + c.registryPath + " "
            + c.casinoShortname);
    }
    void ClearStoredPassword() override { R("ClearStoredPassword"); }
    void ClearStoredUsername() override { R("ClearStoredUsername"); }
    // The argument is not recorded here, nor in SetInitialForFunMoney, so the tests pin that these
    // calls happen but not the values passed.
    bool SetAppendCasinoShortnameToPin(bool) override { return R("SetAppendCasinoShortnameToPin"); }
    bool SetInitialForFunMoney(xmoney const&) override { return R("SetInitialForFunMoney"); }
    bool SendMachineInfoAndProductId() override { return R("SendMachineInfoAndProductId"); }
    bool KeyCodeInit() override { return R("KeyCodeInit"); }
    bool IsOnline() override { return m_record.online; }
    bool IsPlaying() override { return m_record.playing; }
    bool SoundPlayerInit() override { return R("SoundPlayerInit"); }
    bool SettingsLoad(std::string const& a, std::string const& b) override { return R("SettingsLoad " + a + " " + b); }
    void SetMuteWhenLostFocus(bool mute) override { R(std::string("SetMuteWhenLostFocus ") + (mute ? "1" : "0")); }
    bool LoadDefineFile(std::string const& path) override { return R("LoadDefineFile " + path); }
    bool UnloadDefineFile(std::string const& path) override { return R("UnloadDefineFile " + path); }
    bool LoadSoundFile(std::string const& name, std::string const& path) override
    {
        return R("LoadSoundFile " + name + " " + path);
    }
    bool LoadBackgroundMusic(std::string const& path) override { return R("LoadBackgroundMusic " + path); }
    // The wait flag is recorded as a suffix only when set, which lets the tests tell "PlaySound
    // GUI_LOBBY_START wait" from the plain "PlaySound GUI_LOBBY_START2".
    void PlaySound(std::string const& name, bool wait) override { R("PlaySound " + name + (wait ? " wait" : "")); }
    void StopSound(std::string const& name) override { R("StopSound " + name); }
    std::string ResourceString(std::string const& key) override
    {
        // One key has a text, with a letter outside ASCII that must reach the window title
        // unchanged; other keys give an empty string.
        return key == "CONST_CONFIG_CASINO_APPNAME" ? "Kasino Ä" : "";
    }
    void SetWindowTitle(std::string const& title) override { R("SetWindowTitle " + title); }
    // Reads the failing set directly and not through R, so a test can turn the answer to false
    // without a call appearing in the record.
    bool ServerSettingsFixed() override { return m_record.failing.count("ServerSettingsFixed") == 0; }
    void SetValidateFlag() override { R("SetValidateFlag"); }
    bool GameListInit() override { return R("GameListInit"); }
    bool DownloaderInit() override { return R("DownloaderInit"); }
    void TaskManagerUpdate() override { R("TaskManagerUpdate"); }
    void ConnectionTick() override { R("ConnectionTick"); }
    void PlayerTick() override { R("PlayerTick"); }
    void DownloaderTick() override { R("DownloaderTick"); }
    void SoundPlayerTick() override { R("SoundPlayerTick"); }
    void EnableFlipScreen(bool enable) override { R(std::string("EnableFlipScreen ") + (enable ? "1" : "0")); }
    void EndAllTasks() override { R("EndAllTasks"); }
    void SoundPlayerExit() override { R("SoundPlayerExit"); }
    void ConnectionExit() override { R("ConnectionExit"); }
    void PlayerExit() override { R("PlayerExit"); }
    void KeyCodeExit() override { R("KeyCodeExit"); }
    void DownloaderExit() override { R("DownloaderExit"); }
    void SettingsSave() override { R("SettingsSave"); }
    void ClearUserWantToQuit() override { R("ClearUserWantToQuit"); }
    // The real capture, so that tests see which files a request writes.
    bool CaptureScreen(std::string const& path) override
    {
        R("CaptureScreen " + path);
        // The result of the real capture is passed on, so the business announces or withholds the
        // picture according to what happened on disk. The failing set has no say here.
        return CasinoServices::CaptureScreen(path);
    }

private:
    bool R(std::string const& name) { return m_record.Call(name); }

    Record& m_record;
};

// Gives each test a business over recording services, inside a temporary installation that is also
// the current folder for relative paths. A test changes m_record to steer the services, sends bus
// messages through After, then compares the returned calls and the messages in m_bus.
class CasinoBusinessTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        m_record.config.currencyIso = "EUR";
        m_record.config.languageIso = "en";
        m_record.config.casinoPrefix = "DEMO";
        m_record.config.registryPath = "Demo";
        m_record.config.casinoShortname = "DC";
        m_record.config.useNotewire = true;
        // Three sound paths are filled and the others stay empty, so the expected Init calls also
        // show that a sound without a path is not loaded.
        m_record.config.lobbyMusicPath = "sfx/music.ogg";
        m_record.config.lobbyStartPath = "sfx/start.wav";
        m_record.config.lobbyEndPath2 = "sfx/end2.wav";
        Make();
    }
    void TearDown() override
    {
        // Destroying the business runs its Exit, which should happen while the folder and the
        // record still exist.
        m_business.reset();
        TempFolder::TearDown();
    }
    // The new business is built before the assignment destroys the old one. A test that calls this
    // again resets m_business first, so that two businesses never listen at once and the old one's
    // Exit calls do not land after the new one's.
    void Make() { m_business = std::make_unique<CasinoBusiness>(std::make_unique<RecordingServices>(m_record)); }
    // The calls that the messages cause, each delivered in a pass of its own.
    Calls After(std::vector<std::vector<std::string>> const& messages)
    {
        // Both records start empty, so what a test reads afterwards belongs to this call alone.
        // Each inner vector is a name followed by its arguments and must not be empty, since
        // front() is taken unchecked.
        m_record.calls.clear();
        m_bus.Clear();
        for (auto const& message : messages) {
            Post(message.front(), std::vector<std::string>(message.begin() + 1, message.end()));
            msgcoord::Coordinator::Instance().ProcessQueue();
        }
        // One more pass delivers what the business posted while handling the last message, such as
        // a ".Done", so that m_bus has it before the test looks.
        msgcoord::Coordinator::Instance().ProcessQueue();
        return m_record.calls;
    }
    // The recorder hears requests as well as answers. "CasinoBusiness.Init." with its final dot
    // leaves out the request "CasinoBusiness.Init" and the whole InitCommon family;
    // "CasinoBusiness." takes them in.
    std::vector<std::string> Answers(std::string const& prefix) const { return m_bus.Starting(prefix); }

    HostGlobals m_globals;
    BusRecorder m_bus;
    // Declared before m_business and so destroyed after it, as the services keep a reference to
    // it.
    Record m_record;
    std::unique_ptr<CasinoBusiness> m_business;
};

// The first stage with the fixture's configuration: logins are not saved, so both stored values
// are cleared, and the session is online with player messages on, so Notewire starts.
Calls const kInitCommon { "PlayerInit EUR en DEMO Demo DC", "ClearStoredPassword", "ClearStoredUsername",
    "SetAppendCasinoShortnameToPin", "SetInitialForFunMoney", "SendMachineInfoAndProductId", "KeyCodeInit",
    "Notewire.Init", "PlayerChat.Init", "FreeGames.Init" };

// The second stage with the fixture's configuration. GUI_LOBBY_START2 is played although it has no
// loaded file, because playing does not depend on a path being set.
Calls const kInit { "ExternalMessages.Init", "SoundPlayerInit",
    "SettingsLoad xrs/config_casino_settings.xrs xrs/config_casino_defaultsettings.xrs", "SetMuteWhenLostFocus 1",
    "LoadDefineFile xrs/gui_casino_sounddef.xrs", "LoadBackgroundMusic sfx/music.ogg",
    "LoadSoundFile GUI_LOBBY_START sfx/start.wav", "LoadSoundFile GUI_LOBBY_END2 sfx/end2.wav",
    "SetWindowTitle Kasino Ä", "PlaySound GUI_LOBBY_START wait", "PlaySound GUI_LOBBY_START2", "Tournaments.Init",
    "SetValidateFlag", "GameListInit", "DownloaderInit" };

} // namespace

TEST_F(CasinoBusinessTest, ConstructionLoadsTheHandlersThenRegistersTheFactories)
{
    // The old business goes first and its Exit calls are cleared away, leaving just what the new
    // construction causes.
    m_business.reset();
    m_record.calls.clear();
    Make();
    EXPECT_EQ(m_record.calls,
        (Calls { "LoadTaskHandler", "LoadConditionHandler", "LoadStateHandler", "AddFactory DynamicResourceStrings",
            "AddFactory FilemapClient", "AddFactory URLDispatcher" }));
}

TEST_F(CasinoBusinessTest, InitLoadsTheStringFilesAndOnlyTheLanguageFileMayFail)
{
    Calls const all { "LoadStringFile xrs/string_gui.xrs", "LoadStringFile xrs/string_games.xrs",
        "LoadStringFile xrs/string_customer.xrs", "LoadStringFile xrs/string_language.xrs",
        "LoadValidInput xrs/config_common_validinput.xrs", "LoadCharacterConvert xrs/config_char_convert.xrs" };
    // `calls` is how many entries of `all` are expected, the failing one included:
    // string_customer.xrs is third in the list, so its row says 3. The language file fails too but
    // has the full count, since it is logged and passed over.
    struct Case {
        char const* failing;
        bool result;
        size_t calls;
        char const* logged;
    } const cases[] = {
        { "", true, all.size(), nullptr },
        { "LoadStringFile xrs/string_gui.xrs", false, 1, "Init: Failed to load (xrs/string_gui.xrs)" },
        { "LoadStringFile xrs/string_customer.xrs", false, 3, "Init: Failed to load (xrs/string_customer.xrs)" },
        { "LoadStringFile xrs/string_language.xrs", true, all.size(),
            "Init: Failed to load (xrs/string_language.xrs)" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.failing);
        // Replaces the set of the row before. The first row's empty text matches no recorded call,
        // so nothing fails there.
        m_record.failing = { c.failing };
        m_record.calls.clear();
        // A sink for each row, so that a line logged for an earlier row cannot satisfy this one.
        ox::log::CaptureSink log;
        EXPECT_EQ(m_business->Init(), c.result);
        EXPECT_EQ(m_record.calls, Calls(all.begin(), all.begin() + long(c.calls)));
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged));
        }
    }
}

TEST_F(CasinoBusinessTest, BothStartUpStagesRunInOrderToDone)
{
    EXPECT_EQ(After({ { "CasinoBusiness.InitCommon" } }), kInitCommon);
    EXPECT_EQ(Answers("CasinoBusiness."), (Calls { "CasinoBusiness.InitCommon", "CasinoBusiness.InitCommon.Done" }));
    // After empties the bus record first. Without that the second list would also hold the
    // InitCommon messages, which share the prefix.
    EXPECT_EQ(After({ { "CasinoBusiness.Init" } }), kInit);
    EXPECT_EQ(Answers("CasinoBusiness."), (Calls { "CasinoBusiness.Init", "CasinoBusiness.Init.Done" }));
}

TEST_F(CasinoBusinessTest, ConfigurationSwitchesLeaveOutTheirSteps)
{
    // Saved logins kept, offline: no clearing and no player messages.
    m_record.config.useLoginSavePassword = true;
    m_record.config.useLoginSaveUsername = true;
    m_record.config.useNotewire = true;
    // Being offline is enough to leave Notewire out although useNotewire is set; the chat and the
    // free games start regardless.
    m_record.online = false;
    Calls common = After({ { "CasinoBusiness.InitCommon" } });
    EXPECT_EQ(common,
        (Calls { "PlayerInit EUR en DEMO Demo DC", "SetAppendCasinoShortnameToPin", "SetInitialForFunMoney",
            "SendMachineInfoAndProductId", "KeyCodeInit", "PlayerChat.Init", "FreeGames.Init" }));
    m_record.online = true;
    // The same business runs the stage again with just the online state changed, which ties the
    // missing Notewire.Init to that state.
    common = After({ { "CasinoBusiness.InitCommon" } });
    EXPECT_EQ(std::count(common.begin(), common.end(), "Notewire.Init"), 1) << "online with player messages";

    // No sound paths at all (an empty music path is not an error), no
    // fixed server settings, no muting.
    m_record.config = CasinoConfig {};
    // Has to be switched off by hand: the fixture never sets this field and kInit still expects
    // "SetMuteWhenLostFocus 1", so a default configuration mutes.
    m_record.config.muteSoundWhenFocusLost = false;
    // This is a question answered with no and not a failing step: the stage still ends in ".Done",
    // and SetValidateFlag is the call that goes missing.
    m_record.failing = { "ServerSettingsFixed" };
    ox::log::CaptureSink log;
    Calls const lobby = After({ { "CasinoBusiness.Init" } });
    EXPECT_EQ(lobby,
        (Calls { "ExternalMessages.Init", "SoundPlayerInit",
            "SettingsLoad xrs/config_casino_settings.xrs xrs/config_casino_defaultsettings.xrs",
            "SetMuteWhenLostFocus 0", "LoadDefineFile xrs/gui_casino_sounddef.xrs", "SetWindowTitle Kasino Ä",
            "PlaySound GUI_LOBBY_START wait", "PlaySound GUI_LOBBY_START2", "Tournaments.Init", "GameListInit",
            "DownloaderInit" }));
    EXPECT_FALSE(log.Contains("could not load lobby music"));
    EXPECT_EQ(Answers("CasinoBusiness.Init."), (Calls { "CasinoBusiness.Init.Done" }));
}

TEST_F(CasinoBusinessTest, AFailingStepEndsItsStageWithFailedAndItsLine)
{
    // `failing` must be the exact text the services record, arguments included, or the step would
    // succeed and the row would fail at calls.back().
    struct Case {
        char const* stage;
        char const* failing;
        char const* line;
    } const cases[] = {
        { "CasinoBusiness.InitCommon", "PlayerInit EUR en DEMO Demo DC", "OnInitCommon: Unable to init player." },
        { "CasinoBusiness.InitCommon", "SetAppendCasinoShortnameToPin",
            "OnInitCommon: Unable to set player AppendCasinoNameToPin." },
        { "CasinoBusiness.InitCommon", "SetInitialForFunMoney",
            "OnInitCommon: Unable to set player InitialForFunMoney." },
        { "CasinoBusiness.InitCommon", "SendMachineInfoAndProductId",
            "OnInitCommon: Unable to SendMachineInfoAndProductId." },
        { "CasinoBusiness.InitCommon", "KeyCodeInit", "OnInitCommon: Unable to init KeyCode." },
        { "CasinoBusiness.Init", "SoundPlayerInit", "OnInit: Failed to init SoundPlayer." },
        { "CasinoBusiness.Init", "SettingsLoad xrs/config_casino_settings.xrs xrs/config_casino_defaultsettings.xrs",
            "OnInit: Unable to init Settings." },
        { "CasinoBusiness.Init", "LoadDefineFile xrs/gui_casino_sounddef.xrs",
            "OnInit: Failed to load gui sound-def file." },
        { "CasinoBusiness.Init", "Tournaments.Init", "OnInit: Failed to init tournament business." },
        { "CasinoBusiness.Init", "GameListInit", "OnInitCommon: Unable to init game list" },
        { "CasinoBusiness.Init", "DownloaderInit", "OnInitCommon: Unable to init Downloader." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.failing);
        m_record.failing = { c.failing };
        ox::log::CaptureSink log;
        Calls const calls = After({ { c.stage } });
        // The failing call is recorded before it returns false, so finding it at the end proves
        // that the stage stopped there.
        EXPECT_EQ(calls.back(), c.failing) << "nothing after the failing step";
        EXPECT_TRUE(log.Contains(c.line));
        // The dot keeps the request itself out, so the list must be the one ".Failed" answer with
        // no ".Done" beside it.
        EXPECT_EQ(Answers(std::string(c.stage) + "."), (Calls { std::string(c.stage) + ".Failed" }));
    }
}

TEST_F(CasinoBusinessTest, ASoundThatDoesNotLoadIsLoggedAndTheStageGoesOn)
{
    m_record.failing = { "LoadBackgroundMusic sfx/music.ogg", "LoadSoundFile GUI_LOBBY_START sfx/start.wav" };
    ox::log::CaptureSink log;
    // Still the complete kInit: the two failing loads are recorded like the others, and the steps
    // after them follow in the usual order.
    EXPECT_EQ(After({ { "CasinoBusiness.Init" } }), kInit);
    EXPECT_TRUE(log.Contains("OnInit() could not load lobby music (sfx/music.ogg)"));
    EXPECT_TRUE(log.Contains("OnInit() could not load lobby music (sfx/start.wav)"));
    EXPECT_EQ(Answers("CasinoBusiness.Init."), (Calls { "CasinoBusiness.Init.Done" }));
}

TEST_F(CasinoBusinessTest, TickRunsTheServicesInOrderAndReportsAQuitOnce)
{
    // FreeGames is the one lobby service expected here. The other four slots record a Tick as
    // well, so the exact comparison would show it if the pass reached them.
    Calls const pass { "TaskManagerUpdate", "ConnectionTick", "PlayerTick", "DownloaderTick", "FreeGames.Tick",
        "SoundPlayerTick" };
    m_record.calls.clear();
    EXPECT_TRUE(m_business->Tick());
    EXPECT_EQ(m_record.calls, pass);

    // The order of the rows matters. MustRestart stays true once a restart was asked for, so the
    // shut-down row, which expects false, has to come first.
    struct Case {
        char const* message;
        Calls sounds;
        bool restart;
    } const cases[] = {
        { "Application.ShutDown",
            { "StopSound GUI_LOBBY_MUSIC", "PlaySound GUI_LOBBY_END wait", "PlaySound GUI_LOBBY_END2 wait" }, false },
        { "Application.Restart", {}, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message);
        // The closing sounds belong to the delivery of the message; the Tick below merely reports
        // the quit. A restart plays none.
        EXPECT_EQ(After({ { c.message } }), c.sounds);
        EXPECT_FALSE(m_business->Tick());
        EXPECT_TRUE(m_business->Tick()) << "false exactly once";
        EXPECT_EQ(m_business->MustRestart(), c.restart);
    }
    EXPECT_TRUE(m_business->MustRestart()) << "never cleared";
}

TEST_F(CasinoBusinessTest, AQuitRequestGetsOneAnswerByPrecedence)
{
    using Messages = std::vector<std::vector<std::string>>;
    // `before` opens and closes views by their bus messages, and `answers` is what one quit
    // request must then send. The rows give the precedence: tournaments, then table selection,
    // then return from game, then the exit question. Before "Lobby.Init" or during a game there is
    // no answer.
    struct Case {
        char const* name;
        Messages before;
        bool playing;
        Calls answers;
    } const cases[] = {
        { "before the lobby", {}, false, {} },
        { "during a game", { { "Lobby.Init" } }, true, {} },
        { "lobby only", { { "Lobby.Init" } }, false, { "ExitCasinoView.Show" } },
        { "return from game", { { "Lobby.Init" }, { "ReturnFromGameView.Show" } }, false,
            { "ReturnFromGameView.Close" } },
        { "table selection over return from game",
            { { "Lobby.Init" }, { "ReturnFromGameView.Show" }, { "TableSelectionView.Open" } }, false,
            { "CasinoMenu.ExitLobby" } },
        { "tournaments over the table selection",
            { { "Lobby.Init" }, { "TableSelectionView.Open" }, { "TournamentView.Show" } }, false,
            { "TournamentView.Close" } },
        { "closed views answer no more",
            { { "Lobby.Init" }, { "TableSelectionView.Open" }, { "TableSelectionView.Close" },
                { "ReturnFromGameView.Show" }, { "ReturnFromGameView.Close" } },
            false, { "ExitCasinoView.Show" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Which views are open is remembered in the business, so each row needs a fresh one. The
        // old one goes first, or it would hear the messages too.
        m_business.reset();
        Make();
        m_record.playing = c.playing;
        After(c.before);
        Calls const calls = After({ { "UserWantToQuit" } });
        // The pending quit is cleared only together with an answer; in the two rows without one,
        // no service is called at all.
        EXPECT_EQ(calls, c.answers.empty() ? Calls {} : Calls { "ClearUserWantToQuit" });
        Calls answers;
        // The answers have no common prefix, so everything on the bus but the request is
        // collected. A second answer to the same quit would therefore fail the row.
        for (auto const& text : m_bus.Messages())
            if (text != "UserWantToQuit")
                answers.push_back(text);
        EXPECT_EQ(answers, c.answers);
        EXPECT_TRUE(m_business->Tick()) << "a quit request never ends the loop by itself";
    }
}

TEST_F(CasinoBusinessTest, ClosingTheTournamentViewLetsTheNextQuitCloseTheTableSelection)
{
    After({ { "Lobby.Init" }, { "TableSelectionView.Open" }, { "TournamentView.Show" } });
    // No real view listens here, so the only sender of "TournamentView.Close" is the business. Its
    // own answer is enough for the tournaments to count as closed at the next quit.
    After({ { "UserWantToQuit" } });
    EXPECT_TRUE(m_bus.Has("TournamentView.Close"));
    After({ { "UserWantToQuit" } });
    EXPECT_TRUE(m_bus.Has("CasinoMenu.ExitLobby"));
    // After cleared the bus before the second request, so this speaks of that request alone.
    EXPECT_FALSE(m_bus.Has("TournamentView.Close"));
}

TEST_F(CasinoBusinessTest, ExitRunsTheFixedOrderOnceAlsoAfterAFailedStart)
{
    // SoundPlayerInit ends the Init stage before the tournaments are reached. Exit is nevertheless
    // expected to call Tournaments.Exit, so a service must bear an Exit without a preceding Init.
    m_record.failing = { "SoundPlayerInit", "Tournaments.Init" };
    After({ { "CasinoBusiness.InitCommon" }, { "CasinoBusiness.Init" } });
    m_record.calls.clear();
    m_business->Exit();
    // The connection closes before the player session, and the settings are saved last. The entry
    // "UnloadDefineFile " with its trailing space is a call with an empty path.
    EXPECT_EQ(m_record.calls,
        (Calls { "EnableFlipScreen 0", "EndAllTasks", "UnloadDefineFile xrs/gui_casino_sounddef.xrs",
            "UnloadDefineFile ", "SoundPlayerExit", "ExternalMessages.Exit", "ConnectionExit", "PlayerExit",
            "KeyCodeExit", "DownloaderExit", "FreeGames.Exit", "PlayerChat.Exit", "Notewire.Exit", "Tournaments.Exit",
            "SettingsSave" }));
    m_record.calls.clear();
    m_business->Exit();
    m_business.reset();
    EXPECT_EQ(m_record.calls, Calls {}) << "neither a second Exit nor the destructor repeats it";
}

TEST_F(CasinoBusinessTest, TheDestructorExits)
{
    m_record.calls.clear();
    m_business.reset();
    // Asserted and not just expected, because front() and back() on an empty vector are undefined.
    // The full order is pinned by the test before; the two ends suffice here.
    ASSERT_FALSE(m_record.calls.empty());
    EXPECT_EQ(m_record.calls.front(), "EnableFlipScreen 0");
    EXPECT_EQ(m_record.calls.back(), "SettingsSave");
}

TEST_F(CasinoBusinessTest, AScreenshotIsWrittenOnlyInsideTheScreenshotFolder)
{
    // The capture is the real one and needs a picture to write, so a small back buffer is made.
    ASSERT_TRUE(Render::Instance().CreateBackBuffer(64, 48));
    // `written` is the expected path, null where the name must be refused. ".png" is added unless
    // the name already ends so in either case. The check for ".." looks at the name as given:
    // "ends." passes and becomes "ends..png", while "x..png" is refused.
    struct Case {
        std::vector<std::string> arguments;
        char const* written;
    } const cases[] = {
        { { "lobby" }, "screenshots/lobby.png" },
        { { "Shot.PNG" }, "screenshots/Shot.PNG" },
        { { "two words.png", "ignored" }, "screenshots/two words.png" },
        { { "ends." }, "screenshots/ends..png" },
        { {}, nullptr },
        { { "" }, nullptr },
        { { "../x" }, nullptr },
        { { At("outside") }, nullptr },
        { { "/tmp/x" }, nullptr },
        { { "a/b" }, nullptr },
        { { "a\\b" }, nullptr },
        { { ".." }, nullptr },
        { { "x..png" }, nullptr },
        { { "line\nbreak" }, nullptr },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
        ox::log::CaptureSink log;
        std::vector<std::string> message { "Didiru.SaveScreen" };
        // Further arguments are sent along as well; the row with "ignored" shows that just the
        // first one names the file.
        message.insert(message.end(), c.arguments.begin(), c.arguments.end());
        Calls const calls = After({ message });
        if (c.written) {
            EXPECT_EQ(calls, Calls { std::string("CaptureScreen ") + c.written });
            EXPECT_TRUE(std::filesystem::exists(c.written));
            EXPECT_EQ(m_bus.ArgumentsOf("CasinoBusiness.ScreenSaved"), std::vector<std::string> { c.written });
        } else {
            // A refused name never gets as far as the capture, and it logs the same line as a
            // request without an argument.
            EXPECT_EQ(calls, Calls {});
            EXPECT_TRUE(log.Contains("OnRequestSaveScreen no filepath argument"));
            EXPECT_FALSE(m_bus.Has("CasinoBusiness.ScreenSaved"));
        }
    }
    // Nothing anywhere but the screenshots: not beside the installation, not
    // in it, not at the absolute path.
    std::vector<std::string> found;
    // Walks the whole temporary folder, installation and surroundings alike, so a file that
    // slipped out beside the installation would be listed too.
    for (auto const& entry : std::filesystem::recursive_directory_iterator(m_root))
        if (entry.is_regular_file())
            found.push_back(std::filesystem::relative(entry.path(), m_root).string());
    // Directory iteration has no fixed order. Sorting by bytes puts "Shot.PNG" ahead of the
    // lower-case names, as in the expected list.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
        (std::vector<std::string> { "install/screenshots/Shot.PNG", "install/screenshots/ends..png",
            "install/screenshots/lobby.png", "install/screenshots/two words.png" }));
    // The folder is shared with other programs, so a file of that name may already exist. It
    // counts against the test only when written within the last minute.
    EXPECT_FALSE(std::filesystem::exists("/tmp/x.png")
        && std::filesystem::last_write_time("/tmp/x.png")
            > std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
    // Render is shared by the whole process, so the back buffer is given up before the next test.
    Render::Instance().Exit();
}

// Files and folders planted in the installation: the answer comes only for a
// file written, and nothing is written through a link.
TEST_F(CasinoBusinessTest, AScreenshotIsAnnouncedOnlyOnceWrittenAndNeverThroughALink)
{
    ASSERT_TRUE(Render::Instance().CreateBackBuffer(64, 48));
    // Makes a folder where the picture "taken.png" would go, so that writing that file has to
    // fail.
    std::filesystem::create_directories("screenshots/taken.png");
    Put(At("outside.txt"), "keep");
    std::filesystem::create_symlink(At("outside.txt"), "screenshots/planted.png");
    // The 300-letter name is longer than common file systems allow, and "taken" meets the folder
    // made above; both pass the name check and fail at writing. "planted" meets a link and must
    // succeed by replacing it.
    struct Case {
        std::string name;
        bool saved;
        char const* logged;
    } const cases[] = {
        { std::string(300, 'n'), false, "CaptureScreen: could not write file" },
        { "taken", false, "CaptureScreen: could not write file" },
        { "planted", true, nullptr },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        ox::log::CaptureSink log;
        Calls const calls = After({ { "Didiru.SaveScreen", c.name } });
        // Calls and log lines are gathered as the message of the expectation, to show on a failure
        // how far the request came.
        std::string lines;
        for (std::string const& call : calls)
            lines += call + "\n";
        for (std::string const& line : log.Lines())
            lines += line + "\n";
        EXPECT_EQ(!m_bus.Starting("CasinoBusiness.ScreenSaved").empty(), c.saved) << lines;
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged));
        }
    }
    EXPECT_EQ(Get(At("outside.txt")), "keep");
    // symlink_status looks at the entry itself. Following the link would report a regular file
    // even if the link were still there, as its target is one.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("screenshots/planted.png")));

    // The whole folder a link to somewhere else.
    std::filesystem::remove_all("screenshots");
    std::filesystem::create_directory(At("elsewhere"));
    std::filesystem::create_directory_symlink(At("elsewhere"), "screenshots");
    ox::log::CaptureSink log;
    Calls const calls = After({ { "Didiru.SaveScreen", "lobby" } });
    // The folder is examined before the capture, so no CaptureScreen call is recorded, unlike for
    // a link in place of the file.
    EXPECT_EQ(calls, Calls {});
    EXPECT_TRUE(m_bus.Starting("CasinoBusiness.ScreenSaved").empty());
    EXPECT_TRUE(log.Contains("OnRequestSaveScreen: The folder screenshots is a link"));
    EXPECT_TRUE(std::filesystem::is_empty(At("elsewhere")));
    Render::Instance().Exit();
}

// The real services: a lobby start-up that fails half-way (no sound
// definitions in the installation) is still shut down whole, once.
TEST_F(CasinoBusinessTest, TheRealServicesShutDownSafelyAfterAFailedStart)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The player session's stored values stay inside the test's folder.
    ::setenv("XDG_CONFIG_HOME", At("config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", At("data").c_str(), 1);
    // The fixture's business would hear the same bus messages and post answers of its own, so it
    // goes before the real one is made.
    m_business.reset();
    RealServicesScope realServices;
    auto business = std::make_unique<CasinoBusiness>();
    m_bus.Clear();
    // Two passes for each stage: the first runs it, the second delivers the answer it posted.
    for (char const* stage : { "CasinoBusiness.InitCommon", "CasinoBusiness.Init" }) {
        Post(stage);
        msgcoord::Coordinator::Instance().ProcessQueue();
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    EXPECT_TRUE(m_bus.Has("CasinoBusiness.Init.Failed"));
    // A failed start is no quit: the loop is told to go on, and the tick must work with services
    // that were never started.
    EXPECT_TRUE(business->Tick());
    // Exit twice and then the destructor: the later ones must do nothing, here with the real
    // services behind them.
    business->Exit();
    business->Exit();
    // Destroyed explicitly while realServices is still in scope.
    business.reset();
}
