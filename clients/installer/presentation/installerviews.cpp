/*
 * Connects the step machine's view interface to the real view objects. Each view sits in a slot
 * indexed by its View value, which holds the object through its common base and a closure that
 * shows it, so calls by enum value need not know the concrete class. The existing-player choice,
 * the error dialog and the exit confirmation are reached through members of their own. The views
 * share one services object, whose hooks lead to the sound player and the downloader and which has
 * to outlive them.
 */
#include "installer/presentation/installerpresentation.h"

#include "installer/business/clientservices.h"
#include "installer/presentation/downloadview.h"
#include "installer/presentation/existingplayerview.h"
#include "installer/presentation/gamepackageview.h"
#include "installer/presentation/languageselectionview.h"
#include "installer/presentation/setupview.h"

#include "installer/presentation/exitinstallerview.h"
#include "installer/presentation/finishview.h"
#include "installer/presentation/keycodeview.h"
#include "installer/presentation/liveviewservices.h"
#include "installer/presentation/newplayerview.h"
#include "installer/presentation/playerinfoview.h"
#include "installer/presentation/registrationcompleteview.h"

#include "common/messagedialog/messagedialog.h"
#include "common/sound/soundplayer.h"
#include "groundwork/core/globals.h"
#include "groundwork/gui/winctrl.h"

#include <array>
#include <functional>

namespace installer {

namespace {

    // The views' services over the lobby: the message box is the lobby's
    // message dialog (the services' own choice), sounds go to the sound
    // player, the package download to the downloader.
    LiveViewServices::Hooks LobbyHooks()
    {
        LiveViewServices::Hooks hooks;
        hooks.playSound
            = [](std::string const& name) { common::SoundPlayer::Instance().Play(name, true, false, false); };
        hooks.downloaderIsActive = [] { return clientservices::DownloaderIsActive(); };
        hooks.installAndUpdateModules = [](std::vector<std::string> const& modules, bool moduleByModule) {
            return clientservices::InstallAndUpdateModules(modules, moduleByModule);
        };
        return hooks;
    }

    using Presentation = InstallerPresentation;

    // Each View value needs its Add in the constructor, because the methods below use the slot
    // without a test. A value without one would leave a null view and an empty std::function,
    // which throws when called.
    class SetupViews : public Presentation::Views {
    public:
        SetupViews()
        {
            Add(Presentation::View::Language, std::make_unique<LanguageSelectionView>(m_services));
            Add(Presentation::View::Download, std::make_unique<DownloadView>(m_services));
            Add(Presentation::View::GamePackage, std::make_unique<GamePackageView>(m_services));
            auto existing = std::make_unique<ExistingPlayerView>(m_services);
            // Taken before the move, which leaves the unique_ptr null. The object itself stays
            // where it is, so the pointer is good for as long as the slot owns the view.
            m_existing = existing.get();
            Add(Presentation::View::ExistingPlayer, std::move(existing));
            Add(Presentation::View::KeyCode, std::make_unique<KeyCodeView>(m_services));
            Add(Presentation::View::NewPlayer, std::make_unique<NewPlayerView>(m_services));
            Add(Presentation::View::PlayerInfo, std::make_unique<PlayerInfoView>(m_services));
            Add(Presentation::View::RegistrationComplete, std::make_unique<RegistrationCompleteView>(m_services));
            Add(Presentation::View::Finish, std::make_unique<FinishView>(m_services));
            m_exit = std::make_unique<ExitInstallerView>(m_services);
        }
        ~SetupViews() override
        {
            // The views go before the services they use.
            for (auto& slot : m_slots)
                slot.view.reset();
            m_exit.reset();
        }
        SetupViews(SetupViews const&) = delete;
        SetupViews& operator=(SetupViews const&) = delete;

        bool Init(Presentation::View view) override { return Slot(view).view->Init(); }
        void Exit(Presentation::View view) override { Slot(view).view->Exit(); }
        bool Show(Presentation::View view, bool show) override { return Slot(view).show(show); }
        bool IsNextPressed(Presentation::View view) override { return Slot(view).view->IsNextPressed(); }
        bool TakeCancelPressed(Presentation::View view) override { return Slot(view).view->TakeCancelPressed(); }
        bool Tick(Presentation::View view) override { return Slot(view).view->Tick(); }
        Presentation::PlayerChoice ExistingPlayerChoice() override
        {
            // The cast relies on GetChoice using the numbers of PlayerChoice: 0 for none, 1 for a
            // new account, 2 for an existing one.
            return static_cast<Presentation::PlayerChoice>(m_existing->GetChoice());
        }
        bool InitErrorDialog(std::string const& closedMessage) override
        {
            return m_errorDialog.Init(closedMessage, std::string());
        }
        void ShowErrorDialog(std::string const& caption, std::string const& text) override
        {
            m_errorDialog.Show(
                caption, text, common::MessageDialog::ICON_ERROR, common::MessageDialog::DIALOG_TYPE_OK, true, false);
        }
        bool InitExitView() override { return m_exit->Init(); }
        bool ShowExitView() override { return m_exit->Show(); }
        void TickExitView() override { m_exit->Tick(); }
        Presentation::ExitAnswer ExitViewAnswer() override
        {
            using Answer = Presentation::ExitAnswer;
            // "Yes" is asked first and would win if both were set; None tells Tick to go on
            // waiting.
            return m_exit->IsYesChosen() ? Answer::Yes : m_exit->IsNoChosen() ? Answer::No : Answer::None;
        }

    private:
        struct ViewSlot {
            std::unique_ptr<SetupView> view;
            // Show is called on the concrete type, so the slot keeps it as a closure beside the
            // base pointer.
            std::function<bool(bool)> show;
        };

        // A template, because the closure needs the concrete type for Show and GetDialog. It
        // captures a plain pointer while the slot takes the ownership, so it must not be called
        // after the slot's view has been reset.
        template<typename T> void Add(Presentation::View which, std::unique_ptr<T> view)
        {
            T* raw = view.get();
            ViewSlot& slot = Slot(which);
            slot.view = std::move(view);
            // The view shown comes to the front, where the keyboard's input goes.
            slot.show = [raw](bool show) {
                bool const shown = raw->Show(show);
                // Without globals or a window manager the view is still shown, just not reordered.
                // Hiding a view, or showing one that is already in front, leaves the order alone.
                CWinCtrl* manager = glb ? glb->windowManager : nullptr;
                CWindowBase* front = manager ? manager->WindowAt(0) : nullptr;
                if (show && front && front != &raw->GetDialog())
                    manager->MoveBefore(raw->GetDialog().GetID(), front->GetID());
                return shown;
            };
        }
        // The enum value is the index, from Language at 0 to Finish at 8. The array access has no
        // range check, so kViewCount has to grow with the enum.
        ViewSlot& Slot(Presentation::View view) { return m_slots[static_cast<size_t>(view)]; }

        // Declared ahead of the views that use it: members are built in this order and destroyed
        // in reverse. The constructor body can therefore already pass it to each view.
        LiveViewServices m_services { LobbyHooks() };
        std::array<ViewSlot, Presentation::kViewCount> m_slots;
        ExistingPlayerView* m_existing { nullptr };
        common::MessageDialog m_errorDialog;
        std::unique_ptr<ExitInstallerView> m_exit;
    };

} // namespace

std::unique_ptr<InstallerPresentation::Views> MakeSetupViews() { return std::make_unique<SetupViews>(); }

} // namespace installer
