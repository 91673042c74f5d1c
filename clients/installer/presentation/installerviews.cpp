#include "installer/presentation/installerpresentation.h"

#include "installer/business/lobbyviewservices.h"
#include "installer/presentation/downloadview.h"
#include "installer/presentation/existingplayerview.h"
#include "installer/presentation/gamepackageview.h"
#include "installer/presentation/languageselectionview.h"
#include "installer/presentation/setupview.h"

#if __has_include("installer/presentation/keycodeview.h")
#include "installer/presentation/keycodeview.h"
#define SETUPDESK_HAS_KEYCODEVIEW 1
#endif
#if __has_include("installer/presentation/newplayerview.h")
#include "installer/presentation/newplayerview.h"
#define SETUPDESK_HAS_NEWPLAYERVIEW 1
#endif
#if __has_include("installer/presentation/playerinfoview.h")
#include "installer/presentation/playerinfoview.h"
#define SETUPDESK_HAS_PLAYERINFOVIEW 1
#endif
#if __has_include("installer/presentation/registrationcompleteview.h")
#include "installer/presentation/registrationcompleteview.h"
#define SETUPDESK_HAS_REGISTRATIONCOMPLETEVIEW 1
#endif
#if __has_include("installer/presentation/finishview.h")
#include "installer/presentation/finishview.h"
#define SETUPDESK_HAS_FINISHVIEW 1
#endif
#if __has_include("installer/presentation/exitinstallerview.h")
#include "installer/presentation/exitinstallerview.h"
#define SETUPDESK_HAS_EXITVIEW 1
#endif

#include "common/messagedialog/messagedialog.h"

#include <array>
#include <functional>

namespace installer {

namespace {

    // A screen not built into this program: it hands the step on at once.
    class PassingView : public SetupView {
    public:
        explicit PassingView(ViewServices& services)
            : SetupView(services)
        {
        }
        bool Init() override { return true; }
        void Exit() override { }
        [[nodiscard]] bool IsNextPressed() const override { return true; }
        bool Show(bool) { return true; }
    };

    using Presentation = InstallerPresentation;

    class SetupViews : public Presentation::Views {
    public:
        SetupViews()
        {
            Add(Presentation::View::Language, std::make_unique<LanguageSelectionView>(m_services));
            Add(Presentation::View::Download, std::make_unique<DownloadView>(m_services));
            Add(Presentation::View::GamePackage, std::make_unique<GamePackageView>(m_services));
            auto existing = std::make_unique<ExistingPlayerView>(m_services);
            m_existing = existing.get();
            Add(Presentation::View::ExistingPlayer, std::move(existing));
#ifdef SETUPDESK_HAS_KEYCODEVIEW
            Add(Presentation::View::KeyCode, std::make_unique<KeyCodeView>(m_services));
#else
            Add(Presentation::View::KeyCode, std::make_unique<PassingView>(m_services));
#endif
#ifdef SETUPDESK_HAS_NEWPLAYERVIEW
            Add(Presentation::View::NewPlayer, std::make_unique<NewPlayerView>(m_services));
#else
            Add(Presentation::View::NewPlayer, std::make_unique<PassingView>(m_services));
#endif
#ifdef SETUPDESK_HAS_PLAYERINFOVIEW
            Add(Presentation::View::PlayerInfo, std::make_unique<PlayerInfoView>(m_services));
#else
            Add(Presentation::View::PlayerInfo, std::make_unique<PassingView>(m_services));
#endif
#ifdef SETUPDESK_HAS_REGISTRATIONCOMPLETEVIEW
            Add(Presentation::View::RegistrationComplete, std::make_unique<RegistrationCompleteView>(m_services));
#else
            Add(Presentation::View::RegistrationComplete, std::make_unique<PassingView>(m_services));
#endif
#ifdef SETUPDESK_HAS_FINISHVIEW
            Add(Presentation::View::Finish, std::make_unique<FinishView>(m_services));
#else
            Add(Presentation::View::Finish, std::make_unique<PassingView>(m_services));
#endif
#ifdef SETUPDESK_HAS_EXITVIEW
            m_exit = std::make_unique<ExitInstallerView>(m_services);
#endif
        }
        ~SetupViews() override
        {
            // The views go before the services they use.
            for (auto& slot : m_slots)
                slot.view.reset();
#ifdef SETUPDESK_HAS_EXITVIEW
            m_exit.reset();
#endif
        }
        SetupViews(SetupViews const&) = delete;
        SetupViews& operator=(SetupViews const&) = delete;

        bool Init(Presentation::View view) override { return Slot(view).view->Init(); }
        void Exit(Presentation::View view) override { Slot(view).view->Exit(); }
        bool Show(Presentation::View view, bool show) override { return Slot(view).show(show); }
        bool IsNextPressed(Presentation::View view) override { return Slot(view).view->IsNextPressed(); }
        bool TakeCancelPressed(Presentation::View view) override { return Slot(view).view->TakeCancelPressed(); }
        bool Tick(Presentation::View view) override { return Slot(view).view->Tick(); }
        int ExistingPlayerChoice() override { return m_existing->GetChoice(); }
        bool InitErrorDialog(std::string const& closedMessage) override
        {
            return m_errorDialog.Init(closedMessage, std::string());
        }
        void ShowErrorDialog(std::string const& caption, std::string const& text) override
        {
            m_errorDialog.Show(caption, text, 4, common::MessageDialog::DIALOG_TYPE_OK, true, false);
        }
#ifdef SETUPDESK_HAS_EXITVIEW
        bool InitExitView() override { return m_exit->Init(); }
        bool ShowExitView() override { return m_exit->Show(); }
        void TickExitView() override { m_exit->Tick(); }
        int ExitViewAnswer() override { return m_exit->IsYesChosen() ? 1 : m_exit->IsNoChosen() ? 2 : 0; }
#else
        bool InitExitView() override { return true; }
        bool ShowExitView() override { return true; }
        void TickExitView() override { }
        int ExitViewAnswer() override { return 1; }
#endif

    private:
        struct ViewSlot {
            std::unique_ptr<SetupView> view;
            std::function<bool(bool)> show;
        };

        template<typename T> void Add(Presentation::View which, std::unique_ptr<T> view)
        {
            T* raw = view.get();
            ViewSlot& slot = Slot(which);
            slot.view = std::move(view);
            slot.show = [raw](bool show) { return raw->Show(show); };
        }
        ViewSlot& Slot(Presentation::View view) { return m_slots[static_cast<size_t>(view)]; }

        LobbyViewServices m_services;
        std::array<ViewSlot, Presentation::kViewCount> m_slots;
        ExistingPlayerView* m_existing { nullptr };
        common::MessageDialog m_errorDialog;
#ifdef SETUPDESK_HAS_EXITVIEW
        std::unique_ptr<ExitInstallerView> m_exit;
#endif
    };

} // namespace

std::unique_ptr<InstallerPresentation::Views> MakeSetupViews() { return std::make_unique<SetupViews>(); }

} // namespace installer
