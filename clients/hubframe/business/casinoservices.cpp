/*
 * Maps the casino business's calls onto the process-wide singletons that do the work. Most methods
 * forward one call, and some add a little: file names go through the language handler,
 * configuration is gathered into one struct, and global structures are checked for null first. The
 * lobby services sit in slots instead, each wrapping a start, an optional tick and an exit call,
 * so that Plug can exchange one without the business noticing. The constructor must fill each slot
 * before it is used, because Slot and Plug dereference without a check.
 */
#include "hubframe/business/casinoservices.h"
#include "hubframe/business/singletonservice.h"

#include "hubframe/condition/conditionhandler.h"
#include "hubframe/states/statehandler.h"
#include "hubframe/strings/dynamicresourcestrings.h"
#include "hubframe/taskfactory/taskfactory.h"
#include "hubframe/taskfactory/taskfactoryhandler.h"
#include "hubframe/taskfactory/taskhandler.h"
#include "hubframe/urldispatcher/urldispatcher.h"

#include "common/bridge/externalmessages.h"
#include "common/business/downloader/downloader.h"
#include "common/business/freegames/freegamesbusiness.h"
#include "common/business/gamelist/gamelist.h"
#include "common/business/notewire/notewirebusiness.h"
#include "common/business/tournament/tournamentbusiness.h"
#include "common/chat/playerchat.h"
#include "common/config/configmainxrs.h"
#include "common/config/singlevaluexrs.h"
#include "common/connection/connection.h"
#include "common/connection/filemapclient.h"
#include "common/connection/initparams.h"
#include "common/player/keycode.h"
#include "common/player/player.h"
#include "common/settings/settings.h"
#include "common/sound/soundplayer.h"
#include "common/task/taskmanager.h"
#include "groundwork/core/globals.h"
#include "groundwork/gui/validinput.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/process/quitrequest.h"
#include "groundwork/render/render.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/text/characterconvert.h"
#include "platform/window/window.h"
#include "timer/alarm/timer.h"

namespace hubframe::business {

namespace {
    // Asks the language handler which file to open for a name, so callers pass the plain name and
    // the current language decides the rest.
    std::string Localised(std::string const& fileName)
    {
        return LanguageHandler::Instance().GetLanguageFilename(fileName);
    }
} // namespace

// Fills the slots but starts nothing: the singletons are named inside the lambdas and are first
// touched when a slot's call runs. A new LobbySlot value needs a plug call here, or using it would
// dereference an empty pointer.
CasinoServices::CasinoServices()
{
    // The services' alarms leave the timer when they are destroyed at exit:
    // made before any service starts, the timer goes after them.
    timer::Timer::Instance();
    // The enumerator's value is the index into m_slots. A slot that passes no reach gets
    // AfterInit; only the free games ask for something else.
    auto plug = [this](LobbySlot slot, SingletonService::InitCall init, SingletonService::Call tick,
                    SingletonService::Call exit, SingletonService::Reach reach = SingletonService::Reach::AfterInit) {
        m_slots[static_cast<size_t>(slot)] = std::make_unique<SingletonService>(init, tick, exit, reach);
    };
    // The bridge to the outside process: Init is false also when the
    // installation does not ask for it. The bridge ends a half-made start
    // itself; a closed bridge ignores Exit.
    plug(
        LobbySlot::ExternalMessages, [] { return common::ExternalMessages::Instance().Init(); }, nullptr,
        [] { common::ExternalMessages::Instance().Exit(); });
    // The tournaments: their requests advance on the timer's alarms.
    plug(
        LobbySlot::Tournaments, [] { return common::TournamentBusiness::Instance().Init(); },
        [] { common::TournamentBusiness::Instance().Tick(); }, [] { common::TournamentBusiness::Instance().Exit(); });
    // The player-message inbox: its task part is started, and the library is
    // driven by the service's own alarms. Stop ends the login thread, so that
    // no attempt runs on while the process shuts down.
    plug(
        LobbySlot::Notewire,
        [] {
            // Going through the base reference makes the lookup of Init begin in Task, so an Init
            // with other parameters in the derived class could not hide it. The result is passed
            // on as the slot's own.
            common::Task& task = common::NotewireBusiness::Instance();
            return task.Init();
        },
        nullptr, [] { common::NotewireBusiness::Instance().Stop(); });
    // The chat: its task part is started, after which it opens by itself when
    // the lobby announces itself. Exit ends the connection and its thread.
    plug(
        LobbySlot::PlayerChat,
        [] {
            // Started through the Task base for the same reason as the inbox above.
            common::Task& task = common::PlayerChat::Instance();
            return task.Init();
        },
        nullptr, [] { common::PlayerChat::Instance().Exit(); });
    // The free-game offers tick from the first frame on; their start has no
    // failure to report.
    plug(
        LobbySlot::FreeGames,
        [] {
            // Always reports success. The business ticks this slot on each pass, also before
            // OnInitCommon has called this Init, which is why the slot is given the Always reach
            // below.
            common::FreeGamesBusiness::Instance().Init();
            return true;
        },
        [] { (void)common::FreeGamesBusiness::Instance().Tick(); },
        [] { common::FreeGamesBusiness::Instance().Exit(); }, SingletonService::Reach::Always);
}

// Ends no service explicitly; CasinoBusiness::Exit does that while this object is still alive.
CasinoServices::~CasinoServices() = default;

// Replaces a slot's service and takes ownership of the new one. The old service is ended before it
// is destroyed, and null becomes an idle service, so the slot never turns empty: after
// Plug(LobbySlot::FreeGames, nullptr) the business goes on ticking that slot as before.
void CasinoServices::Plug(LobbySlot slot, std::unique_ptr<LobbyService> service)
{
    auto& held = m_slots[static_cast<size_t>(slot)];
    held->Exit();
    held = service ? std::move(service) : std::make_unique<IdleLobbyService>();
}

// The reference belongs to the service held at this moment. Plug destroys that service, so fetch
// the slot anew for each use rather than keeping the reference.
LobbyService& CasinoServices::Slot(LobbySlot slot) { return *m_slots[static_cast<size_t>(slot)]; }

void CasinoServices::LoadTaskHandler() { taskfactory::TaskHandler::Instance().Load(); }
void CasinoServices::LoadConditionHandler() { condition::ConditionHandler::Instance().Load(); }
void CasinoServices::LoadStateHandler() { states::StateHandler::Instance().Load(); }

// Turns a name into a type, which templates need at compile time; hence one branch for each task
// type. The registry takes ownership of the factory. A name without a branch is ignored silently,
// so a new type needs a branch here as well as its name in the business's list.
void CasinoServices::AddFactory(std::string const& name)
{
    auto& registry = taskfactory::TaskFactoryHandler::Instance();
    if (name == "DynamicResourceStrings")
        registry.AddFactory(std::make_unique<taskfactory::TaskFactory<DynamicResourceStrings>>(name));
    else if (name == "FilemapClient")
        registry.AddFactory(std::make_unique<taskfactory::TaskFactory<common::FilemapClient>>(name));
    else if (name == "URLDispatcher")
        registry.AddFactory(std::make_unique<taskfactory::TaskFactory<URLDispatcher>>(name));
}

// False when the localised file could not be loaded; the business decides whether that is fatal,
// as the same call serves required and optional files.
bool CasinoServices::LoadStringFile(std::string const& fileName)
{
    return DynamicResourceStrings::LoadStringFile(Localised(fileName));
}

void CasinoServices::LoadValidInput(std::string const& fileName)
{
    ValidInput::Instance().LoadConfig(Localised(fileName));
}

void CasinoServices::LoadCharacterConvert(std::string const& fileName)
{
    std::string localised = Localised(fileName);
    CharacterConvert::Instance().Load(localised);
}

// Builds a fresh snapshot on each call. OnInitCommon and OnInit each take their own, so neither
// depends on the other having run. Currency and language come from their own single-value sources,
// the rest from the main configuration. A new field has to be filled here, or it keeps its
// default.
CasinoConfig CasinoServices::ReadConfig()
{
    auto& main = common::ConfigMainXrs::Instance();
    CasinoConfig config;
    config.currencyIso = common::CurrencyIsoXrs::Instance().GetCurrencyIso();
    config.languageIso = common::LanguageIsoXrs::Instance().GetLanguageIso();
    config.casinoPrefix = main.GetCasinoPrefix();
    config.registryPath = main.GetRegistryPath();
    config.casinoShortname = main.GetCasinoShortname();
    config.useLoginSavePassword = main.UseLoginSavePassword();
    config.useLoginSaveUsername = main.UseLoginSaveUsername();
    config.appendCasinoShortnameToPin = main.AppendCasinoShortnameToPin();
    config.initialForFunMoney = main.GetInitialForFunMoney();
    config.useNotewire = main.UseNotewire();
    config.muteSoundWhenFocusLost = main.MuteSoundWhenFocusLost();
    config.lobbyMusicPath = main.GetLobbyMusicPath();
    config.lobbyStartPath = main.GetLobbyStartPath();
    config.lobbyStartPath2 = main.GetLobbyStartPath2();
    config.lobbyEndPath = main.GetLobbyEndPath();
    config.lobbyEndPath2 = main.GetLobbyEndPath2();
    return config;
}

// Passes five of the configuration's fields by position. Where neighbouring ones share a type, the
// compiler would not notice a swap, so check the order against Player::Init when changing it.
bool CasinoServices::PlayerInit(CasinoConfig const& config)
{
    return common::Player::Instance().Init(
        config.currencyIso, config.languageIso, config.casinoPrefix, config.registryPath, config.casinoShortname);
}
// Overwrites the stored value in the player, so it belongs after PlayerInit, as OnInitCommon has
// it.
void CasinoServices::ClearStoredPassword() { common::Player::Instance().SetStoredPassword(""); }
void CasinoServices::ClearStoredUsername() { common::Player::Instance().SetStoredUsername(""); }
bool CasinoServices::SetAppendCasinoShortnameToPin(bool value)
{
    return common::Player::Instance().SetAppendCasinoShortnameToPin(value);
}
bool CasinoServices::SetInitialForFunMoney(xmoney const& value)
{
    return common::Player::Instance().SetInitialForFunMoney(value);
}
bool CasinoServices::SendMachineInfoAndProductId() { return common::Player::Instance().SendMachineInfoAndProductId(); }
bool CasinoServices::KeyCodeInit() { return common::KeyCode::Instance().Init(); }
bool CasinoServices::IsOnline() { return common::Connection::Instance().IsOnline(); }
bool CasinoServices::IsPlaying() { return common::Player::Instance().IsPlaying(); }

bool CasinoServices::SoundPlayerInit() { return common::SoundPlayer::Instance().Init(); }
// Takes two files, the casino's settings and the defaults, and gives one result for both; OnInit
// treats false as fatal.
bool CasinoServices::SettingsLoad(std::string const& fileName, std::string const& defaultFileName)
{
    return common::Settings::Instance().Load(fileName, defaultFileName);
}
// The sound player takes a number here, so the bool is turned into exactly 1 or 0.
void CasinoServices::SetMuteWhenLostFocus(bool mute)
{
    common::SoundPlayer::Instance().SetMuteWhenLostFocus(mute ? 1 : 0);
}
bool CasinoServices::LoadDefineFile(std::string const& path)
{
    return common::SoundPlayer::Instance().LoadDefineFile(path);
}
bool CasinoServices::UnloadDefineFile(std::string const& path)
{
    return common::SoundPlayer::Instance().UnloadDefineFile(path);
}
// Name first, then path. Both are strings, so swapped arguments would compile and register the
// sound under its path.
bool CasinoServices::LoadSoundFile(std::string const& name, std::string const& path)
{
    return common::SoundPlayer::Instance().LoadFile(name, path);
}
bool CasinoServices::LoadBackgroundMusic(std::string const& path)
{
    return common::SoundPlayer::Instance().LoadBackgroundMusic(path);
}
// Only the last flag is the caller's choice; the two in the middle are off for every sound played
// through here.
void CasinoServices::PlaySound(std::string const& name, bool wait)
{
    common::SoundPlayer::Instance().Play(name, false, false, wait);
}
void CasinoServices::StopSound(std::string const& name) { common::SoundPlayer::Instance().Stop(name); }

std::string CasinoServices::ResourceString(std::string const& key)
{
    return ResourceStrings::StringListManager::GetSharedInstance().GetString(key, "");
}

// Without the globals or a main window the title is dropped silently, and nothing sets it later by
// itself. The globals hold the window in a general form, hence the cast to the platform's handle
// type.
void CasinoServices::SetWindowTitle(std::string const& title)
{
    // SDL takes the title as UTF-8 as it stands: no wide-character detour.
    if (sglb && sglb->mainWindow)
        platform::SetWindowTitle(static_cast<platform::WindowHandle>(sglb->mainWindow), title);
}

bool CasinoServices::ServerSettingsFixed() { return common::InitParams::Instance().serverSettingsFixed; }

// Does nothing while the globals do not exist. OnInit calls it only when the server settings are
// fixed, and before the game list and downloader start, so both find the flag set.
void CasinoServices::SetValidateFlag()
{
    if (glb)
        glb->validate = 1;
}

bool CasinoServices::GameListInit() { return common::GameList::Instance().Init(true); }
bool CasinoServices::DownloaderInit() { return common::Downloader::Instance().Init(); }

void CasinoServices::TaskManagerUpdate() { common::TaskManager::Instance().Update(); }
void CasinoServices::ConnectionTick() { common::Connection::Instance().Tick(); }
void CasinoServices::PlayerTick() { common::Player::Instance().Tick(); }
// Called on each business pass, so it also runs before DownloaderInit, which waits for the message
// that OnInit handles.
void CasinoServices::DownloaderTick() { common::Downloader::Instance().Tick(); }
void CasinoServices::SoundPlayerTick() { common::SoundPlayer::Instance().Tick(); }

void CasinoServices::EnableFlipScreen(bool enable) { Render::Instance().EnableFlipScreen(enable); }
void CasinoServices::EndAllTasks() { common::TaskManager::Instance().EndAllTasks(); }
void CasinoServices::SoundPlayerExit() { common::SoundPlayer::Instance().Exit(); }
void CasinoServices::ConnectionExit() { common::Connection::Instance().Exit(); }
// The player session keeps nothing that needs ending before the process ends.
void CasinoServices::PlayerExit() { }
void CasinoServices::KeyCodeExit() { common::KeyCode::Instance().Exit(); }
// Runs in the business's Exit whether or not DownloaderInit was ever reached.
void CasinoServices::DownloaderExit() { common::Downloader::Instance().Exit(); }
void CasinoServices::SettingsSave() { common::Settings::Instance().Save(); }

// Lowers the process-level request, which is separate from the business's own m_quitRequested:
// this one says that the user asked, the other that the loop has to end.
void CasinoServices::ClearUserWantToQuit() { xSetUserWantToQuit(0); }
// Uses the path as given. The checks on name and folder are made in OnRequestSaveScreen, so
// another caller has to make them itself. The result decides whether the saved message is sent.
bool CasinoServices::CaptureScreen(std::string const& path) { return Render::Instance().CaptureScreen(path); }

} // namespace hubframe::business
