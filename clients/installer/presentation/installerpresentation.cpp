/*
 * Runs the installer's screens as a step machine. Init loads the strings, builds the download and
 * language views and picks the first step; InitViews builds the remaining views once the language
 * is settled. Each Tick either serves the open exit confirmation or runs the current step, which
 * polls its view, swaps the views and sets the next step. Failures reported on the message bus
 * show the error dialog and park the machine in Idle, and closing that dialog requests the
 * shutdown. Steps return true while they wait, because a false ends the run.
 */
#include "installer/presentation/installerpresentation.h"

#include "installer/business/clientservices.h"
#include "installer/presentation/installermessages.h"

#include "common/business/downloader/downloadermessages.h"
#include "common/clientupdate/campaigncode.h"
#include "common/config/configmainxrs.h"
#include "common/format/tagreplace.h"
#include "common/player/keycode.h"
#include "groundwork/core/globals.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/validinput.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/process/process.h"
#include "groundwork/process/quitrequest.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"
#include "platform/file/programfolder.h"
#include "platform/window/window.h"
#include "tools/programnames.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

static ox::log::Log const log("installer.installerpresentation");

namespace installer {

namespace {

    using Presentation = InstallerPresentation;
    using Step = bool (InstallerPresentation::*)();

    struct NamedStep {
        Step step;
        char const* name;
    };
    // The order here is the order in which Init registers the steps, and CurrentStepName uses the
    // machine's index to look up the name. A step inserted in one place only would shift the
    // names. The names also end up in the screenshot files: index 1 gives "02-keycode.bmp".
    NamedStep const kSteps[] = {
        { &Presentation::ChooseLanguage, "language" },
        { &Presentation::EnterKeyCode, "keycode" },
        { &Presentation::ChooseGamePackage, "gamepackage" },
        { &Presentation::AskExistingPlayer, "existingplayer" },
        { &Presentation::RegisterNewPlayer, "newplayer" },
        { &Presentation::EnterPlayerInfo, "playerinfo" },
        { &Presentation::ShowRegistrationComplete, "registrationcomplete" },
        { &Presentation::WaitInstallationFinished, "finish" },
        { &Presentation::Idle, "idle" },
    };

    std::string String(char const* key)
    {
        return ResourceStrings::StringListManager::GetSharedInstance().GetString(key, "");
    }

    // The installation's own programs: always beside the installer.
    std::string InstallationFile(char const* name) { return platform::ProgramFolder() + "/" + name; }

    bool KeyCode(std::string& code) { return common::KeyCode::Instance().GetKeyCode(code); }

} // namespace

InstallerPresentation::InstallerPresentation()
    : InstallerPresentation(MakeSetupViews(), true)
{
}

InstallerPresentation::InstallerPresentation(std::unique_ptr<Views> views, bool background)
    : m_views(std::move(views))
    , m_background(background)
    , m_hookup(std::make_unique<msgcoord::SubscriptionHookup<InstallerPresentation>>(this))
{
    m_hookup->SubscribeMessage("UnableToConnect", &InstallerPresentation::OnUnableToConnect);
    m_hookup->SubscribeMessage(common::messages::kDownloaderDownloadError, &InstallerPresentation::OnDownloadError);
    m_hookup->SubscribeMessage(messages::kInstallerErrorMessageClosed, &InstallerPresentation::OnErrorMessageClosed);
    // getenv gives null for an unset variable; the folder then stays empty and TakeScreenshot
    // returns at once.
    if (char const* folder = std::getenv("SETUPDESK_SCREENSHOTS"))
        m_screenshotFolder = folder;
}

InstallerPresentation::~InstallerPresentation()
{
    // The order matters. The views are exited while they still exist, the subscriptions end before
    // m_views goes because the message handlers use it, and the background dialog is destroyed
    // ahead of the resources it was created from.
    ExitViews();
    m_hookup.reset();
    m_views.reset();
    if (m_backgroundDialog)
        m_backgroundDialog->Destroy();
    m_backgroundDialog.reset();
    m_backgroundResources.reset();
}

// Runs in Init and again in InitViews, since the language may have been chosen in between. The old
// strings are cleared first, and the texts needed later are copied into members only after the
// files are loaded. A failed load does not stop the installer; for the GUI strings it is logged.
void InstallerPresentation::LoadStrings()
{
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    LanguageHandler const& language = LanguageHandler::Instance();
    if (!clientservices::LoadStringFile(language.GetLanguageFilename("xrs/string_gui.xrs")))
        log.Warning("Init: Failed to load (%s)", "xrs/string_gui.xrs");
    clientservices::LoadStringFile(language.GetLanguageFilename("xrs/string_customer.xrs"));
    clientservices::LoadStringFile(language.GetLanguageFilename("xrs/string_language.xrs"));
    ValidInput::Instance().ResetFilters();
    ValidInput::Instance().LoadConfig(language.GetLanguageFilename("xrs/config_common_validinput.xrs"));
    m_registrationUrl = String("CONST_STR_REGISTRATION_URL");
    m_gizmoRegistrationText = String("CONST_STR_GIZMO_INSTALLER_REGISTRATION_UC");
    m_connectionErrorCaption = String("CONST_MAIN_CONNECTION_ERROR");
    m_connectionErrorText = String("CONST_MAIN_UNABLE_TO_CONNECT");
    m_downloadErrorCaption = String("CONST_MAIN_DOWNLOAD_ERROR");
    m_downloadErrorText = String("CONST_MAIN_UNABLE_TO_DOWNLOAD");
    if (glb && sglb && sglb->mainWindow)
        platform::SetWindowTitle(
            static_cast<platform::WindowHandle>(sglb->mainWindow), String("CONST_CONFIG_INSTALLER_APPNAME"));
}

bool InstallerPresentation::InitViews()
{
    LoadStrings();
    // Init has already built this view, before the language was settled. It is taken down and
    // built again now that LoadStrings has run.
    m_views->Exit(View::Download);
    if (!m_views->Init(View::Download))
        return log.Error("Init: Failed to initialize download view.");
    m_views->Show(View::Download, true);
    struct Named {
        View view;
        char const* failure;
    };
    Named const views[] = {
        { View::KeyCode, "Init: Failed to initialize Key code view." },
        { View::GamePackage, "Init: Failed to initialize Selection view." },
        { View::ExistingPlayer, "Init: Failed to initialize Existing Player view." },
        { View::NewPlayer, "Init: Failed to initialize New Player view." },
        { View::PlayerInfo, "Init: Failed to initialize Player Info view." },
        { View::RegistrationComplete, "Init: Failed to initialize Registration Complete view." },
        { View::Finish, "Init: Failed to initialize Finish view." },
    };
    for (auto const& named : views)
        if (!m_views->Init(named.view))
            return log.Error("%s", named.failure);
    // From here on ExitViews has views to take down.
    m_viewsInitialised = true;
    if (!m_views->InitErrorDialog(messages::kInstallerErrorMessageClosed))
        return log.Error("Init: Failed to initialize error dialog.");
    if (!m_views->InitExitView())
        return log.Error("Init: Failed to initialize exit dialog.");
    return true;
}

// Does nothing before InitViews has built the views. Clearing the flag at the end makes a repeated
// call do nothing either.
void InstallerPresentation::ExitViews()
{
    if (!m_views || !m_viewsInitialised)
        return;
    for (View view : { View::KeyCode, View::Download, View::GamePackage, View::ExistingPlayer, View::NewPlayer,
             View::PlayerInfo, View::RegistrationComplete, View::Finish })
        m_views->Exit(view);
    m_viewsInitialised = false;
}

bool InstallerPresentation::Init()
{
    if (!m_views)
        return log.Error("Init: No views.");
    LoadStrings();
    if (m_background) {
        char const* const file = "xrs/gui_installer_background.xrs";
        m_backgroundResources = std::make_unique<CResData>();
        m_backgroundDialog = std::make_unique<CDialog>();
        // The dialog is created only after its resources have loaded. In the second condition ok
        // takes the result of the comparison with 0, not the raw return value, so both failures
        // log their own line and then meet in the return below.
        bool ok = m_backgroundResources->Load(file) != 0;
        if (!ok)
            log.Error("Init: Failed to load %s", file);
        else if (!(ok = m_backgroundDialog->Create(m_backgroundResources.get(), 1000, nullptr, 0, this) != 0))
            log.Error("Init: Couldn't create dlg. (id = %d)", 1000);
        if (!ok)
            return log.Error("Init: Failed to initialize background.");
    }
    if (!m_views->Init(View::Download))
        return log.Error("Init: Failed to initialize download view.");
    if (!m_views->Init(View::Language))
        return log.Error("Init: Failed to initialize Language Selection view.");
    if (!m_views->InitExitView())
        return log.Error("Init: Failed to initialize exit dialog.");
    if (!m_views->InitErrorDialog(messages::kInstallerErrorMessageClosed))
        return log.Error("Init: Failed to initialize error dialog.");
    // The steps are member function pointers and need an object to run on. They are registered
    // before SetStep picks one of them below.
    SetOwner(this);
    for (auto const& named : kSteps)
        AddStep(named.step);
    AddStep(&InstallerPresentation::Idle);
    m_views->Show(View::Download, true);
    // With the language selection skipped, the work that ChooseLanguage does after NEXT is done
    // here at once, and the machine starts at the key code or the package.
    if (!common::ConfigMainXrs::Instance().InstallerSkipLanguageSelection()) {
        m_views->Show(View::Language, true);
        SetStep(&InstallerPresentation::ChooseLanguage);
    } else {
        InitViews();
        ShowAfterLanguage();
    }
    return true;
}

// Picks the first step after the language; an available key code makes asking for one needless.
// The view is shown and its step set together, as everywhere in this class: a step polls only its
// own view, so a view shown without its step would have buttons that nothing reads.
void InstallerPresentation::ShowAfterLanguage()
{
    std::string code;
    if (KeyCode(code)) {
        m_views->Show(View::GamePackage, true);
        SetStep(&InstallerPresentation::ChooseGamePackage);
    } else {
        m_views->Show(View::KeyCode, true);
        SetStep(&InstallerPresentation::EnterKeyCode);
    }
}

// While the exit confirmation is open the current step does not run, so its view and its progress
// stay as they are and "No" resumes exactly there. An unanswered confirmation returns true and is
// asked again on the next tick.
bool InstallerPresentation::Tick()
{
    TakeScreenshot();
    if (m_exitViewShowing) {
        m_views->TickExitView();
        ExitAnswer const answer = m_views->ExitViewAnswer();
        if (answer == ExitAnswer::Yes) {
            m_exitViewShowing = false;
            // The main program of an installation whose package was chosen
            // is not to be started half-made.
            if (m_packageChosen)
                xFileDelete(InstallationFile(tools::kCasinoProgram).c_str());
            return ShutDown();
        }
        if (answer == ExitAnswer::No) {
            // The quit request has to be withdrawn on "No". Left standing, StepHead would find it
            // on the next tick and open the confirmation again.
            xSetUserWantToQuit(0);
            m_exitViewShowing = false;
        }
        return true;
    }
    return StateMachine::Tick();
}

// The fixed false lets a step end the run with "return ShutDown()". OnErrorMessageClosed has no
// result to pass on and relies on the posted message alone.
bool InstallerPresentation::ShutDown()
{
    log.Info("ShutDown: Shutting down installer");
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(messages::kInstallerShutdown));
    return false;
}

// The flag is set only when the confirmation really opened. Otherwise Tick would stop running the
// steps and wait for an answer that cannot come.
bool InstallerPresentation::ShowExitDialog()
{
    bool const shown = m_views->ShowExitView();
    if (shown)
        m_exitViewShowing = true;
    return shown;
}

// Gives back two values: the return value says whether the step may make its transition, and
// result is what the step returns to Tick if it may not. Waiting gives false with result true; a
// failed view tick gives false with result false, which ends the installer; NEXT gives true. A
// null tickFailure leaves the view's Tick out.
bool InstallerPresentation::StepHead(View view, char const* tickFailure, bool& result)
{
    result = true;
    // Tested ahead of NEXT, so leaving wins when both were pressed before the same tick.
    if (xDoUserWantToQuit() || m_views->TakeCancelPressed(view)) {
        ShowExitDialog();
        return false;
    }
    if (tickFailure && !m_views->Tick(view)) {
        result = log.Error("%s", tickFailure);
        return false;
    }
    return m_views->IsNextPressed(view);
}

bool InstallerPresentation::ChooseLanguage()
{
    bool result = true;
    if (!StepHead(View::Language, nullptr, result))
        return result;
    // Has to come before ShowAfterLanguage, which shows one of the views built here. The language
    // view stays on screen until that work is done.
    InitViews();
    m_views->Show(View::Language, false);
    ShowAfterLanguage();
    return true;
}

bool InstallerPresentation::EnterKeyCode()
{
    bool result = true;
    if (!StepHead(View::KeyCode, "RegisterNewPlayer: KeyCodeView::Tick() failed.", result))
        return result;
    m_views->Show(View::KeyCode, false);
    m_views->Show(View::GamePackage, true);
    SetStep(&InstallerPresentation::ChooseGamePackage);
    return true;
}

bool InstallerPresentation::ChooseGamePackage()
{
    bool result = true;
    if (!StepHead(View::GamePackage, nullptr, result))
        return result;
    m_views->Show(View::GamePackage, false);
    // From here on a confirmed exit also deletes the main program, see Tick.
    m_packageChosen = true;
    if (common::ConfigMainXrs::Instance().InstallerSkipUserRegistration()) {
        m_views->Show(View::Finish, true);
        SetStep(&InstallerPresentation::WaitInstallationFinished);
    } else {
        m_views->Show(View::ExistingPlayer, true);
        SetStep(&InstallerPresentation::AskExistingPlayer);
    }
    return true;
}

bool InstallerPresentation::AskExistingPlayer()
{
    bool const integration = common::ConfigMainXrs::Instance().IntegrationCustomer();
    bool result = true;
    if (!StepHead(View::ExistingPlayer, nullptr, result))
        return result;
    // Without an integration customer a new account leads to the installer's own registration
    // form. With one it opens the web page and goes to the finish view, where an existing account
    // goes directly. None of these chosen means no transition, and the step runs again on the next
    // tick.
    PlayerChoice const choice = m_views->ExistingPlayerChoice();
    if (choice == PlayerChoice::NewAccount && !integration) {
        m_views->Show(View::ExistingPlayer, false);
        m_views->Show(View::NewPlayer, true);
        SetStep(&InstallerPresentation::RegisterNewPlayer);
    } else if (choice == PlayerChoice::NewAccount || choice == PlayerChoice::ExistingAccount) {
        if (choice == PlayerChoice::NewAccount) {
            // Registration happens on the operator's web page.
            std::string code;
            std::string const url = KeyCode(code) ? RegistrationUrl(m_registrationUrl, code) : m_registrationUrl;
            SendUrlMessage(common::ConfigMainXrs::Instance().UseGizmoForInstaller(), url, m_gizmoRegistrationText);
        }
        m_views->Show(View::ExistingPlayer, false);
        m_views->Show(View::Finish, true);
        SetStep(&InstallerPresentation::WaitInstallationFinished);
    }
    return true;
}

bool InstallerPresentation::RegisterNewPlayer()
{
    bool result = true;
    if (!StepHead(View::NewPlayer, "RegisterNewPlayer: NewPlayerView::Tick() failed.", result))
        return result;
    m_views->Show(View::NewPlayer, false);
    m_views->Show(View::PlayerInfo, true);
    SetStep(&InstallerPresentation::EnterPlayerInfo);
    return true;
}

bool InstallerPresentation::EnterPlayerInfo()
{
    bool result = true;
    if (!StepHead(View::PlayerInfo, "RegisterNewPlayer: PlayerInfoView::Tick() failed.", result))
        return result;
    m_views->Show(View::PlayerInfo, false);
    m_views->Show(View::RegistrationComplete, true);
    SetStep(&InstallerPresentation::ShowRegistrationComplete);
    return true;
}

bool InstallerPresentation::ShowRegistrationComplete()
{
    bool result = true;
    if (!StepHead(
            View::RegistrationComplete, "ShowRegistrationComplete: RegistrationCompleteView::Tick() failed.", result))
        return result;
    m_views->Show(View::RegistrationComplete, false);
    m_views->Show(View::Finish, true);
    SetStep(&InstallerPresentation::WaitInstallationFinished);
    return true;
}

// Waits for the finish view's NEXT and then hands over to the updater. Whether the updater starts,
// fails to start or is absent, the installer shuts down; the difference shows only in the log.
bool InstallerPresentation::WaitInstallationFinished()
{
    bool result = true;
    if (!StepHead(View::Finish, "WaitInstallationFinished: FinishView::Tick() failed.", result))
        return result;
    // Only the updater of this installation, never one found elsewhere.
    std::string const updater = InstallationFile(tools::kUpdaterProgram);
    if (xFileExists(updater.c_str())) {
        uint32_t process = 0;
        // A single argument carries both settings, separated by a comma: the restart switch and
        // the name of the program to restart.
        std::string const restart = std::string("updateconf=restart=1,restart_app=") + tools::kCasinoProgram;
        // Zero means the process was started.
        if (xExecuteFile(updater.c_str(), std::vector<std::string> { restart }, process) != 0)
            log.Error("WaitInstallationFinished: Failed to start %s", updater.c_str());
        else
            log.Info("WaitInstallationFinished: Handed over to the updater.");
    } else {
        log.Error("WaitInstallationFinished: No updater at %s", updater.c_str());
    }
    return ShutDown();
}

// Keeps the program alive without polling any view or the quit request. After an error the way on
// is to close the dialog, which leads to OnErrorMessageClosed.
bool InstallerPresentation::Idle() { return true; }

// False means there was no address and nothing was posted. True says only that the message was
// posted, not that a page has opened. The flag selects the message name, while the arguments are
// the same for both.
bool InstallerPresentation::SendUrlMessage(bool useBrowserWindow, std::string const& url, std::string const& text)
{
    if (url.empty())
        return false;
    msgcoord::Message message(useBrowserWindow ? "GIZMO" : "URL");
    message.AddArgument(url);
    message.AddArgument(text);
    msgcoord::Coordinator::Instance().SendAsync(message);
    return true;
}

std::string InstallerPresentation::PercentEncoded(std::string const& value)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned char because a plain char may be negative, which isalnum
    // does not accept and which would give a negative index after the shift. A space, 32, gives
    // digits 2 and 0 and so "%20"; a UTF-8 letter of two bytes becomes two such groups.
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string InstallerPresentation::RegistrationUrl(std::string url, std::string const& keyCode)
{
    // DecodeCampaign is given no sizes, so the arrays must be large enough for what it writes:
    // they hold up to 20, 30 and 10 characters and the terminating zero. A change of lengths there
    // has to be followed here.
    char name[21] {};
    char code[31] {};
    char id[11] {};
    if (DecodeCampaign(keyCode.c_str(), nullptr, name, code, id)) {
        // Encoding keeps a value from changing the structure of the address: "R&D" goes in as
        // "R%26D" instead of starting a new parameter. Braces are encoded too, so a value cannot
        // bring in a tag that a later replacement would fill.
        common::ReplaceStringTag(url, "CAMPAIGNNAME", PercentEncoded(name));
        common::ReplaceStringTag(url, "CAMPAIGNCODE", PercentEncoded(code));
        common::ReplaceStringTag(url, "CAMPAIGNID", PercentEncoded(id));
    }
    // This tag takes the key code as it was passed in, so it is replaced even when the code could
    // not be decoded.
    common::ReplaceStringTag(url, "CAMPCODE", PercentEncoded(keyCode));
    return url;
}

std::string InstallerPresentation::CurrentStepName() const
{
    // An index outside kSteps gives "none" instead of a read past the table.
    int const index = GetCurrentStepIndex();
    if (index < 0 || static_cast<size_t>(index) >= std::size(kSteps))
        return "none";
    return kSteps[index].name;
}

void InstallerPresentation::OnUnableToConnect(msgcoord::Message const&)
{
    log.Info("OnUnableToConnect: No server of the casino answered.");
    m_views->ShowErrorDialog(m_connectionErrorCaption, m_connectionErrorText);
    // Idle keeps a NEXT in the view behind the dialog from moving the installer on. The dialog's
    // closing message then ends the program.
    SetStep(&InstallerPresentation::Idle);
}

// Ends the installer once the dialog is closed. That differs from a download that cannot be
// started in the package view, where the view stays and NEXT can be tried again.
void InstallerPresentation::OnDownloadError(msgcoord::Message const&)
{
    log.Info("OnDownloadError: The games could not be downloaded.");
    m_views->ShowErrorDialog(m_downloadErrorCaption, m_downloadErrorText);
    SetStep(&InstallerPresentation::Idle);
}

void InstallerPresentation::OnErrorMessageClosed(msgcoord::Message const&) { ShutDown(); }

void InstallerPresentation::TakeScreenshot()
{
    if (m_screenshotFolder.empty())
        return;
    // A step's screen is shot a few frames after it became current, once drawn.
    static constexpr int kSettleFrames = 40;
    // Each step has two keys, so the exit confirmation gets a picture of its own. Step index 2
    // gives 4, or 5 with the confirmation open; both halve to 2 again, for "03-gamepackage.bmp"
    // and "03-gamepackage-exit.bmp".
    int const key = GetCurrentStepIndex() * 2 + (m_exitViewShowing ? 1 : 0);
    if (key != m_screenshotStep) {
        m_screenshotStep = key;
        m_screenshotCount = kSettleFrames;
        return;
    }
    // Counts from 40 down and shoots on the tick that reaches zero. After that the first test
    // stops further calls, so one picture is taken until the key changes. Coming back to an
    // earlier step shoots it again under the same name.
    if (m_screenshotCount <= 0 || --m_screenshotCount > 0)
        return;
    char name[64];
    std::snprintf(name, sizeof(name), "/%02d-%s%s.bmp", m_screenshotStep / 2 + 1, CurrentStepName().c_str(),
        m_exitViewShowing ? "-exit" : "");
    std::error_code error;
    // The overload with an error code does not throw, so a folder that cannot be created does not
    // stop the installer.
    std::filesystem::create_directories(m_screenshotFolder, error);
    Render::Instance().CaptureScreen(m_screenshotFolder + name);
}

} // namespace installer
