#pragma once

#include "common/task/statemachine.h"

#include <memory>
#include <string>

class CDialog;
class CResData;

namespace msgcoord {
class Message;
template<typename T> class SubscriptionHookup;
}

namespace installer {

// The visible half of the installer: the background, the views, the error
// dialog and the exit confirmation, run as a step machine: language,
// campaign key code, game package, existing or new player, registration,
// registration complete, and the wait for the end of the installation, after
// which it starts the updater and shuts the installer down. Tick false means
// the program deletes it and ends. Main thread only.
class InstallerPresentation : public ox2::common::StateMachine<InstallerPresentation> {
public:
    // The views as the step machine uses them.
    enum class View {
        Language,
        Download,
        KeyCode,
        GamePackage,
        ExistingPlayer,
        NewPlayer,
        PlayerInfo,
        RegistrationComplete,
        Finish,
    };
    static constexpr int kViewCount = 9;
    // The existing-player view's answer.
    enum class PlayerChoice { None = 0, NewAccount = 1, ExistingAccount = 2 };
    // The exit confirmation's answer; None while it is still open.
    enum class ExitAnswer { None = 0, Yes = 1, No = 2 };

    // The view objects behind the steps: each view's Init, Exit, Show, flags
    // and Tick (true for views without one), the existing-player choice, the
    // error dialog and the exit confirmation.
    class Views {
    public:
        virtual ~Views() = default;
        virtual bool Init(View view) = 0;
        virtual void Exit(View view) = 0;
        virtual bool Show(View view, bool show) = 0;
        virtual bool IsNextPressed(View view) = 0;
        virtual bool TakeCancelPressed(View view) = 0;
        virtual bool Tick(View view) = 0;
        virtual PlayerChoice ExistingPlayerChoice() = 0;
        virtual bool InitErrorDialog(std::string const& closedMessage) = 0;
        virtual void ShowErrorDialog(std::string const& caption, std::string const& text) = 0;
        virtual bool InitExitView() = 0;
        virtual bool ShowExitView() = 0;
        virtual void TickExitView() = 0;
        virtual ExitAnswer ExitViewAnswer() = 0;
    };

    // With the installer's own views.
    InstallerPresentation();
    // With the given views (the tests' stand-ins); `background` false skips
    // the background dialog, which needs the GUI.
    InstallerPresentation(std::unique_ptr<Views> views, bool background);
    ~InstallerPresentation() override;
    InstallerPresentation(InstallerPresentation const&) = delete;
    InstallerPresentation& operator=(InstallerPresentation const&) = delete;

    bool Init();
    bool Tick();
    // Posts "Installer.Shutdown"; false.
    bool ShutDown();
    bool ShowExitDialog();

    // The steps.
    bool ChooseLanguage();
    bool EnterKeyCode();
    bool ChooseGamePackage();
    bool AskExistingPlayer();
    bool RegisterNewPlayer();
    bool EnterPlayerInfo();
    bool ShowRegistrationComplete();
    bool WaitInstallationFinished();
    bool Idle();

    // The registration address with the campaign values of `keyCode` put in
    // for its tags "{CAMPAIGNNAME}", "{CAMPAIGNCODE}", "{CAMPAIGNID}" and
    // "{CAMPCODE}", each value percent-encoded.
    static std::string RegistrationUrl(std::string url, std::string const& keyCode);
    static std::string PercentEncoded(std::string const& value);

    // For the tests and the screenshots: the current step's name.
    [[nodiscard]] std::string CurrentStepName() const;

private:
    void LoadStrings();
    bool InitViews();
    void ExitViews();
    bool SendUrlMessage(bool useBrowserWindow, std::string const& url, std::string const& text);
    // The quit test, the view's tick and the next flag every step but Idle
    // starts with; true when the step is to go on to its transition.
    bool StepHead(View view, char const* tickFailure, bool& result);
    void ShowAfterLanguage();
    void OnUnableToConnect(msgcoord::Message const& message);
    void OnDownloadError(msgcoord::Message const& message);
    void OnErrorMessageClosed(msgcoord::Message const& message);
    void TakeScreenshot();

    std::unique_ptr<CResData> m_backgroundResources;
    std::unique_ptr<CDialog> m_backgroundDialog;
    std::unique_ptr<Views> m_views;
    bool m_background { true };
    bool m_exitViewShowing { false };
    std::string m_registrationUrl;
    std::string m_gizmoRegistrationText;
    std::unique_ptr<msgcoord::SubscriptionHookup<InstallerPresentation>> m_hookup;
    std::string m_connectionErrorCaption;
    std::string m_connectionErrorText;
    std::string m_downloadErrorCaption;
    std::string m_downloadErrorText;
    bool m_packageChosen { false };
    bool m_viewsInitialised { false };
    // Screenshots of each step as it becomes current (SETUPDESK_SCREENSHOTS).
    std::string m_screenshotFolder;
    int m_screenshotStep { -2 };
    int m_screenshotCount { 0 };
};

// The installer's own views; null until they are built into the program.
std::unique_ptr<InstallerPresentation::Views> MakeSetupViews();

} // namespace installer
