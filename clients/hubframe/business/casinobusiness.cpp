/*
 * Turns bus messages into calls on the casino services, and answers with further messages.
 * Construction loads the handlers and then subscribes; after that, two start-up messages bring the
 * services up step by step, and the first fatal failure stops its sequence with a failure message.
 * Messages about views only set flags, which the quit handler reads to choose its single answer.
 * Shut-down and restart requests set flags too, and the next Tick turns them into the end of the
 * main loop. The services are reached through m_services, which must outlive Exit.
 */
#include "hubframe/business/casinobusiness.h"
#include "hubframe/business/casinobusinessmessages.h"
#include "hubframe/business/screenshotname.h"

#include "common/business/lobbymessages.h"
#include "common/business/tournament/tournamentviewmessages.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "platform/file/filesystem.h"
#include "platform/file/privatefile.h"

#include <utility>

namespace hubframe {

namespace {
    ox::log::Log const log("hubframe.casinobusiness");

    char const kSoundDefinitions[] = "xrs/gui_casino_sounddef.xrs";
    char const kLobbyMusic[] = "GUI_LOBBY_MUSIC";
    char const kLobbyStart[] = "GUI_LOBBY_START";
    char const kLobbyStart2[] = "GUI_LOBBY_START2";
    char const kLobbyEnd[] = "GUI_LOBBY_END";
    char const kLobbyEnd2[] = "GUI_LOBBY_END2";

    // Queues the message instead of calling its receivers, so a handler can post its answer
    // without being re-entered. The flag tells "no argument" apart from "an empty argument", which
    // the string alone could not do.
    void Post(std::string const& name, std::string const& argument = {}, bool withArgument = false)
    {
        msgcoord::Message message(name);
        if (withArgument)
            message.AddArgument(argument);
        msgcoord::Coordinator::Instance().SendAsync(std::move(message));
    }

    using business::LobbySlot;
} // namespace

CasinoBusiness::CasinoBusiness()
    : CasinoBusiness(std::make_unique<business::CasinoServices>())
{
}

// A null pointer falls back to the real services, so m_services is set in every object and the
// methods use it without a check.
CasinoBusiness::CasinoBusiness(std::unique_ptr<business::CasinoServices> services)
    : m_services(services ? std::move(services) : std::make_unique<business::CasinoServices>())
{
    // Loading the state handler enters its initial state; the messages that
    // sends reach the subscriptions below on the next ProcessQueue.
    m_services->LoadTaskHandler();
    m_services->LoadConditionHandler();
    m_services->LoadStateHandler();
    Subscribe();
    // These names must match the ones CasinoServices::AddFactory compares with; an unknown name
    // there registers nothing and reports nothing.
    for (char const* factory : { "DynamicResourceStrings", "FilemapClient", "URLDispatcher" })
        m_services->AddFactory(factory);
}

CasinoBusiness::~CasinoBusiness()
{
    // Exit needs m_services, so it runs in the destructor body, before the members go. The hookup
    // holds this object's address and is dropped straight after.
    Exit();
    m_subscription.reset();
}

void CasinoBusiness::Subscribe()
{
    m_subscription = std::make_unique<msgcoord::SubscriptionHookup<CasinoBusiness>>(this);
    auto& hookup = *m_subscription;
    hookup.Subscribe(messages::kCasinoBusinessInit, &CasinoBusiness::OnInit);
    hookup.Subscribe(messages::kCasinoBusinessInitCommon, &CasinoBusiness::OnInitCommon);
    hookup.Subscribe(common::messages::kLobbyInit, &CasinoBusiness::OnLobbyInit);
    hookup.Subscribe("TableSelectionView.Open", &CasinoBusiness::OnGameLobbyShow);
    hookup.Subscribe("TableSelectionView.Close", &CasinoBusiness::OnGameLobbyHide);
    hookup.Subscribe(common::messages::kTournamentViewShow, &CasinoBusiness::OnTournamentLobbyShow);
    hookup.Subscribe(common::messages::kTournamentViewClose, &CasinoBusiness::OnTournamentLobbyClose);
    hookup.Subscribe("ReturnFromGameView.Show", &CasinoBusiness::OnReturnFromGameShow);
    hookup.Subscribe("ReturnFromGameView.Close", &CasinoBusiness::OnReturnFromGameClose);
    hookup.Subscribe(messages::kApplicationShutDown, &CasinoBusiness::OnApplicationShutDown);
    hookup.Subscribe(messages::kApplicationRestart, &CasinoBusiness::OnApplicationRestart);
    hookup.Subscribe("UserWantToQuit", &CasinoBusiness::OnUserWantToQuit);
    hookup.Subscribe(messages::kDidiruSaveScreen, &CasinoBusiness::OnRequestSaveScreen);
}

// The three files in the loop are required and the first one missing ends the load, so the later
// ones are not tried.
bool CasinoBusiness::Init()
{
    for (char const* file : { "xrs/string_gui.xrs", "xrs/string_games.xrs", "xrs/string_customer.xrs" })
        if (!m_services->LoadStringFile(file))
            return log.Error("Init: Failed to load (%s)", file);
    // The language strings are optional: a failure is logged as a warning and the start goes on.
    if (!m_services->LoadStringFile("xrs/string_language.xrs"))
        log.Warning("Init: Failed to load (%s)", "xrs/string_language.xrs");
    m_services->LoadValidInput("xrs/config_common_validinput.xrs");
    m_services->LoadCharacterConvert("xrs/config_char_convert.xrs");
    return true;
}

// Runs one pass in a fixed order. The calls do not wait for the start-up messages, so the first
// passes can come before OnInit and OnInitCommon have started anything.
bool CasinoBusiness::Tick()
{
    m_services->TaskManagerUpdate();
    m_services->ConnectionTick();
    m_services->PlayerTick();
    m_services->DownloaderTick();
    m_services->Slot(LobbySlot::FreeGames).Tick();
    m_services->SoundPlayerTick();
    // The request is used up here. A shut-down handled after pass 7 lets pass 8 do its full work
    // and return false; a pass 9 would return true again.
    if (m_quitRequested) {
        m_quitRequested = false;
        return false;
    }
    return true;
}

void CasinoBusiness::Exit()
{
    // A second run would end services twice, and the destructor always runs.
    if (m_exited)
        return;
    // Set before the work, so that a call made while the sequence is running also returns at once.
    m_exited = true;
    m_services->EnableFlipScreen(false);
    // Tasks end first, while the sound player, connection and downloader they may use are still
    // running.
    m_services->EndAllTasks();
    m_services->UnloadDefineFile(kSoundDefinitions);
    m_services->UnloadDefineFile("");
    m_services->SoundPlayerExit();
    m_services->Slot(LobbySlot::ExternalMessages).Exit();
    m_services->ConnectionExit();
    m_services->PlayerExit();
    m_services->KeyCodeExit();
    m_services->DownloaderExit();
    // The lobby services of other libraries, in the reverse order of their
    // start; each copes with never having started.
    for (LobbySlot slot : { LobbySlot::FreeGames, LobbySlot::PlayerChat, LobbySlot::Notewire, LobbySlot::Tournaments })
        m_services->Slot(slot).Exit();
    // Saved last, so that a setting changed while the services end still gets into the file.
    m_services->SettingsSave();
}

// Starts the player session. The player comes first because the steps after it write into the
// player; each failing step posts the failure message and returns, so exactly one of Done and
// Failed is sent for a request.
void CasinoBusiness::OnInitCommon(Arguments const&)
{
    business::CasinoConfig const config = m_services->ReadConfig();
    auto fail = [](char const* line) {
        log.Error("%s", line);
        Post(messages::kCasinoBusinessInitCommonFailed);
    };
    if (!m_services->PlayerInit(config))
        return fail("OnInitCommon: Unable to init player.");
    // Password and username are judged separately: with saving off for the password and on for the
    // username, only the password is wiped.
    if (!config.useLoginSavePassword)
        m_services->ClearStoredPassword();
    if (!config.useLoginSaveUsername)
        m_services->ClearStoredUsername();
    if (!m_services->SetAppendCasinoShortnameToPin(config.appendCasinoShortnameToPin))
        return fail("OnInitCommon: Unable to set player AppendCasinoNameToPin.");
    if (!m_services->SetInitialForFunMoney(config.initialForFunMoney))
        return fail("OnInitCommon: Unable to set player InitialForFunMoney.");
    if (!m_services->SendMachineInfoAndProductId())
        return fail("OnInitCommon: Unable to SendMachineInfoAndProductId.");
    if (!m_services->KeyCodeInit())
        return fail("OnInitCommon: Unable to init KeyCode.");
    // The inbox starts only when the connection is online and the configuration asks for it. The
    // results of these three slots are not looked at, so none of them can fail the session.
    if (m_services->IsOnline() && config.useNotewire)
        m_services->Slot(LobbySlot::Notewire).Init();
    m_services->Slot(LobbySlot::PlayerChat).Init();
    m_services->Slot(LobbySlot::FreeGames).Init();
    Post(messages::kCasinoBusinessInitCommonDone);
}

// Starts sounds, settings, tournaments, game list and downloader. Services started before a
// failing step are left running; Exit ends them later.
void CasinoBusiness::OnInit(Arguments const&)
{
    auto fail = [](char const* line) {
        log.Error("%s", line);
        Post(messages::kCasinoBusinessInitFailed);
    };
    m_services->Slot(LobbySlot::ExternalMessages).Init();
    if (!m_services->SoundPlayerInit())
        return fail("OnInit: Failed to init SoundPlayer.");
    if (!m_services->SettingsLoad("xrs/config_casino_settings.xrs", "xrs/config_casino_defaultsettings.xrs"))
        return fail("OnInit: Unable to init Settings.");
    business::CasinoConfig const config = m_services->ReadConfig();
    m_services->SetMuteWhenLostFocus(config.muteSoundWhenFocusLost);
    if (!m_services->LoadDefineFile(kSoundDefinitions))
        return fail("OnInit: Failed to load gui sound-def file.");
    // The pairs refer to strings inside config rather than copying them, so config has to live
    // until the loop is done.
    std::pair<std::string const&, char const*> const sounds[] = { { config.lobbyMusicPath, "" },
        { config.lobbyStartPath, kLobbyStart }, { config.lobbyStartPath2, kLobbyStart2 },
        { config.lobbyEndPath, kLobbyEnd }, { config.lobbyEndPath2, kLobbyEnd2 } };
    // A sound that fails to load costs a log line, not the start. LoadSound reports an unset path
    // as success, so a casino without that sound logs nothing.
    for (auto const& [path, name] : sounds)
        if (!LoadSound(path, name))
            log.Error("OnInit() could not load lobby music (%s)", path.c_str());
    m_services->SetWindowTitle(m_services->ResourceString("CONST_CONFIG_CASINO_APPNAME"));
    // Has to follow the loop above, which loads the sounds under the names played here.
    PlayStartSound();
    // Among the slots started by the two handlers, this is the one whose failure stops the start.
    if (!m_services->Slot(LobbySlot::Tournaments).Init())
        return fail("OnInit: Failed to init tournament business.");
    if (m_services->ServerSettingsFixed())
        m_services->SetValidateFlag();
    if (!m_services->GameListInit())
        return fail("OnInitCommon: Unable to init game list");
    if (!m_services->DownloaderInit())
        return fail("OnInitCommon: Unable to init Downloader.");
    Post(messages::kCasinoBusinessInitDone);
}

// An empty path means the sound is not configured and counts as loaded. An empty name selects the
// background music, which is loaded without a name; any other name goes to the named sounds.
bool CasinoBusiness::LoadSound(std::string const& path, std::string const& name)
{
    if (path.empty())
        return true;
    if (name.empty())
        return m_services->LoadBackgroundMusic(path);
    return m_services->LoadSoundFile(name, path);
}

void CasinoBusiness::PlayStartSound()
{
    m_services->PlaySound(kLobbyStart, true);
    m_services->PlaySound(kLobbyStart2, false);
}

void CasinoBusiness::PlayEndSound()
{
    m_services->StopSound(kLobbyMusic);
    m_services->PlaySound(kLobbyEnd, true);
    m_services->PlaySound(kLobbyEnd2, true);
}

// Nothing lowers this flag again: once the lobby has announced itself, quit requests are
// considered for the rest of the object's life.
void CasinoBusiness::OnLobbyInit(Arguments const&) { m_lobbyInitialised = true; }
void CasinoBusiness::OnGameLobbyShow(Arguments const&) { m_tableSelectionOpen = true; }
void CasinoBusiness::OnGameLobbyHide(Arguments const&) { m_tableSelectionOpen = false; }
void CasinoBusiness::OnTournamentLobbyShow(Arguments const&) { m_tournamentLobbyOpen = true; }
void CasinoBusiness::OnTournamentLobbyClose(Arguments const&) { m_tournamentLobbyOpen = false; }
void CasinoBusiness::OnReturnFromGameShow(Arguments const&) { m_returnFromGameOpen = true; }
void CasinoBusiness::OnReturnFromGameClose(Arguments const&) { m_returnFromGameOpen = false; }

// Only notes the request, since a message handler cannot end the main loop itself; the next Tick
// does that.
void CasinoBusiness::OnApplicationShutDown(Arguments const&)
{
    log.Debug("OnApplicationShutDown(): Shutting down application.");
    PlayEndSound();
    m_quitRequested = true;
}

// Ends the loop as a shut-down does, but without the end sounds. The restart flag is never
// lowered, so it can still be read after Tick has returned false, and a shut-down arriving as well
// does not cancel it.
void CasinoBusiness::OnApplicationRestart(Arguments const&)
{
    log.Debug("OnApplicationRestart(): Restarting application.");
    m_quitRequested = true;
    m_mustRestart = true;
}

// Chooses one answer by a fixed priority. With the tournament lobby and the table selection both
// open, the first request posts only the tournament close message; this object hears that message
// too and lowers its flag, so the next request gets as far as the table selection.
void CasinoBusiness::OnUserWantToQuit(Arguments const&)
{
    // Returning here leaves the process's quit flag as it is, because the flag is cleared only
    // when an answer follows.
    if (!m_lobbyInitialised || m_services->IsPlaying())
        return;
    m_services->ClearUserWantToQuit();
    if (m_tournamentLobbyOpen)
        Post(common::messages::kTournamentViewClose);
    else if (m_tableSelectionOpen)
        Post(common::messages::kCasinoMenuExitLobby);
    else if (m_returnFromGameOpen)
        Post("ReturnFromGameView.Close");
    else
        Post("ExitCasinoView.Show");
}

void CasinoBusiness::OnRequestSaveScreen(Arguments const& arguments)
{
    // The name comes from the bus: it may only name a file inside the
    // installation's screenshot folder.
    std::string const path = arguments.empty() ? std::string() : business::ScreenshotPath(arguments.front());
    // A missing argument and a name that ScreenshotPath refuses both end here, with the same log
    // line.
    if (path.empty()) {
        log.Error("OnRequestSaveScreen no filepath argument");
        return;
    }
    // A link in place of the folder would carry the file anywhere.
    if (platform::IsLink(business::kScreenshotFolder)) {
        log.Error("OnRequestSaveScreen: The folder %s is a link: not writing %s", business::kScreenshotFolder,
            path.c_str());
        return;
    }
    // The result of creating the folder is not tested: the capture decides, and the saved message
    // goes out only when it returns true.
    if (!platform::FolderExists(business::kScreenshotFolder))
        platform::CreateFolder(business::kScreenshotFolder);
    // The capture writes its own line when it fails.
    if (m_services->CaptureScreen(path))
        Post(messages::kCasinoBusinessScreenSaved, path, true);
}

} // namespace hubframe
