/*
 * Drives the installer's start-up through posted messages and a step machine that Tick advances.
 * Init brings up the services and sets CheckInternetConnection, which leads to RequestFilemap and
 * then to Idle. From there messages carry the work on: a filemap success opens the remote
 * connection, the connection message starts the country list request, and WaitCountryList polls
 * that request before the machine idles again. Finished ends the main loop by returning false.
 */
#include "installer/business/installerbusiness.h"

#include "installer/business/clientservices.h"
#include "installer/presentation/installermessages.h"

#include "common/business/gamelist/gamelist.h"
#include "common/clientupdate/countrylist.h"
#include "common/config/configmainxrs.h"
#include "common/config/singlevaluexrs.h"
#include "common/connection/connection.h"
#include "common/connection/connectionmessages.h"
#include "common/connection/filemapclient.h"
#include "common/connection/filemapclientmessages.h"
#include "common/connection/initparams.h"
#include "common/player/keycode.h"
#include "common/player/player.h"
#include "common/task/taskmanager.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/text/characterconvert.h"
#include "platform/machine/machineidentity.h"

#include <string>

static ox::log::Log const log("installer.installerbusiness");

namespace installer {

InstallerBusiness::InstallerBusiness()
    : m_hookup(std::make_unique<msgcoord::SubscriptionHookup<InstallerBusiness>>(this))
{
    m_hookup->SubscribeMessage(common::messages::kFilemapClientSuccess, &InstallerBusiness::OnRequestSuccess);
    m_hookup->SubscribeMessage(common::messages::kFilemapClientFailed, &InstallerBusiness::OnRequestFailed);
    m_hookup->SubscribeMessage(messages::kInstallerShutdown, &InstallerBusiness::OnShutdownMessage);
    m_hookup->SubscribeMessage(
        common::messages::kConnectionConnectedToAppServer, &InstallerBusiness::OnConnectedToAppServer);
    m_hookup->SubscribeMessage(messages::kLanguageChanged, &InstallerBusiness::OnLanguageChanged);
}

InstallerBusiness::~InstallerBusiness()
{
    // Does nothing if the owner has already called Exit. The hookup is then dropped explicitly, so
    // that no handler runs on an object whose members are going.
    Exit();
    m_hookup.reset();
}

void InstallerBusiness::LoadCharacterConversion()
{
    std::string file = LanguageHandler::Instance().GetLanguageFilename("xrs/config_char_convert.xrs");
    CharacterConvert::Instance().Load(file);
}

// A service that fails to start ends Init at once, before the steps are registered. What was
// started earlier is left to Exit, which the destructor calls.
bool InstallerBusiness::Init()
{
    clientservices::StartTasks();
    if (!clientservices::DownloaderInit())
        return log.Error("Init: Unable to init downloader.");
    if (!common::KeyCode::Instance().Init())
        return log.Error("Init(): Unable to init KeyCode.");
    common::Connection& connection = common::Connection::Instance();
    // Has to come before the online check below, which decides whether modules are queued at all.
    connection.SetOnline(true);
    common::ConfigMainXrs& config = common::ConfigMainXrs::Instance();
    if (!common::Player::Instance().Init(common::CurrencyIsoXrs::Instance().GetCurrencyIso(),
            common::LanguageIsoXrs::Instance().GetLanguageIso(), config.GetCasinoPrefix(), config.GetRegistryPath(),
            config.GetCasinoShortname()))
        return log.Error("Init: Unable to init player.");
    if (!common::GameList::Instance().Init(false))
        return log.Error("Init: Unable to init game list");
    if (connection.IsOnline()) {
        clientservices::AddInstalledModule("Main");
        clientservices::AddInstalledModule("Installer");
        auto const& games = common::GameList::Instance().GetGamesList();
        // Walks the list from its end, so the last game is handed to the downloader first.
        for (auto game = games.rbegin(); game != games.rend(); ++game)
            clientservices::InstallModule((*game)->GetModName());
    }
    LoadCharacterConversion();
    m_machine.SetOwner(this);
    m_machine.AddStep(&InstallerBusiness::Idle);
    m_machine.AddStep(&InstallerBusiness::CheckInternetConnection);
    m_machine.AddStep(&InstallerBusiness::RequestFilemap);
    m_machine.AddStep(&InstallerBusiness::Idle);
    m_machine.AddStep(&InstallerBusiness::WaitCountryList);
    m_machine.AddStep(&InstallerBusiness::Finished);
    return m_machine.SetStep(&InstallerBusiness::CheckInternetConnection);
}

bool InstallerBusiness::Tick()
{
    // The current step runs first, and a false from it or from one of the three services below
    // ends the pass before the tasks are updated.
    if (!m_machine.Tick())
        return false;
    if (!clientservices::DownloaderTick())
        return false;
    if (!common::Connection::Instance().Tick())
        return false;
    if (!common::Player::Instance().Tick())
        return false;
    common::TaskManager::Instance().Update();
    return true;
}

// Selects the step and no more; the loop ends at the next Tick, when Finished returns false.
bool InstallerBusiness::OnShutdown() { return m_machine.SetStep(&InstallerBusiness::Finished); }

void InstallerBusiness::Exit()
{
    // The owner and the destructor may both get here, and the flag keeps the services from being
    // ended twice.
    if (m_exited)
        return;
    m_exited = true;
    // The player session keeps nothing to close here.
    clientservices::DownloaderExit();
    common::FilemapClient::Instance().Exit();
    common::TaskManager::Instance().EndAllTasks();
    // The country list is process-wide; the installer is its only user here.
    CCountryList::DumpList();
}

bool InstallerBusiness::HasNetworkConnection()
{
    uint8_t address[4] {};
    return platform::FirstIPv4Address(address);
}

bool InstallerBusiness::Idle() { return true; }

bool InstallerBusiness::CheckInternetConnection()
{
    // The connection state comes from the network interfaces; there is no
    // dial-up to try, so only the log line depends on it.
    if (HasNetworkConnection())
        log.Info("CheckInternetConnection: User is connected to the internet...\n");
    else
        log.Info("CheckInternetConnection: No active connection, check if using modem....");
    // The next step follows in both cases, so a missing connection does not stop the sequence
    // here.
    return m_machine.SetStep(&InstallerBusiness::RequestFilemap);
}

bool InstallerBusiness::RequestFilemap()
{
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(common::messages::kFilemapClientRequest));
    // Idles while the answer is awaited, since it arrives as a message in OnRequestSuccess or
    // OnRequestFailed and not through a step.
    return m_machine.SetStep(&InstallerBusiness::Idle);
}

// Passes the request object to the scanner, then stays the current step while the list is still
// being requested, so the scan is repeated at each Tick. Without a request object the scan is
// skipped and IsRequesting alone decides.
bool InstallerBusiness::WaitCountryList()
{
    if (AppServerRequest* request = common::Connection::Instance().GetAppServerRequest())
        CCountryList::ScanResponse(*request);
    if (CCountryList::IsRequesting())
        return true;
    return m_machine.SetStep(&InstallerBusiness::Idle);
}

bool InstallerBusiness::Finished() { return false; }

void InstallerBusiness::OnRequestSuccess(msgcoord::Message const&)
{
    common::InitParams const& parameters = common::InitParams::Instance();
    // On success the step is left unchanged, and OnConnectedToAppServer continues the sequence
    // when its message arrives. A failure is logged and not retried here.
    if (!common::Connection::Instance().InitRemote(parameters.mainServerHosts, parameters.mainServerPort,
            parameters.appServerHosts, parameters.appServerPort, parameters.proxyConfig))
        log.Info("OnRequestSuccess: Failed init Connection.");
}

void InstallerBusiness::OnRequestFailed(msgcoord::Message const&)
{
    log.Info("OnRequestFailed: Querying of filemap failed.");
    m_machine.SetStep(&InstallerBusiness::Idle);
}

void InstallerBusiness::OnShutdownMessage(msgcoord::Message const&) { OnShutdown(); }

void InstallerBusiness::OnConnectedToAppServer(msgcoord::Message const&)
{
    // The cached list is loaded before the server is asked, and the request is made with or
    // without it.
    if (xFileExists(CCountryList::kCacheFileName))
        CCountryList::LoadFromFile();
    AppServerRequest* request = common::Connection::Instance().GetAppServerRequest();
    std::string const database = common::ConfigMainXrs::Instance().GetCountryListDBConnection();
    if (request && CCountryList::Request(*request, database.c_str()))
        m_machine.SetStep(&InstallerBusiness::WaitCountryList);
    else
        log.Info("OnRequestSuccess: Failed to start country list request.");
}

// Reads the language from the settings and not from the message, so they must be changed before it
// is sent. The old conversion table is reset before the file for the current language is loaded.
void InstallerBusiness::OnLanguageChanged(msgcoord::Message const&)
{
    common::Player::Instance().SetLanguage(common::LanguageIsoXrs::Instance().GetLanguageIso());
    CharacterConvert::Instance().Reset();
    LoadCharacterConversion();
}

} // namespace installer
