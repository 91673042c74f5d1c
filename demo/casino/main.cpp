// casino: the demo installation's lobby program. The updater starts it in the
// installation folder; it shows the lobby that the folder's resource files
// describe, driven by the casino business, until "Application.ShutDown" or
// "Application.Restart". See README.md for the test hook.
#include "hubframe/business/casinobusinessmessages.h"
#include "lobbyscreen.h"
#include "testhook.h"

#include "hubframe/business/casinobusiness.h"

#include "common/config/singlevaluexrs.h"

#include "groundwork/core/globals.h"
#include "groundwork/core/globalsscope.h"
#include "groundwork/core/tick.h"
#include "groundwork/crash/toplevelexceptionfilter.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/frame/framepacer.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/filesink.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"
#include "platform/file/programfolder.h"
#include "platform/ipc/namedmutex.h"
#include "platform/process/process.h"
#include "timer/alarm/timer.h"

#include <array>
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// SDL's X11 start-up opens a D-Bus connection and leaves libdbus's own global
// block behind at exit; it lies wholly inside libdbus, so the leak check of a
// sanitizer build would fail every run of the program over it.
extern "C" char const* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace {

char const kMutexName[] = "KESTRUM_Casino";
char const kProgramName[] = "casino";
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int32_t kFrameTime = 20;

// Ends the run when a start-up stage fails: the business reports, the host
// decides. The run then ends with exit code 1.
class StartWatch {
public:
    StartWatch()
    {
        m_hookup.Subscribe(hubframe::messages::kCasinoBusinessInitCommonFailed, &StartWatch::OnFailed);
        m_hookup.Subscribe(hubframe::messages::kCasinoBusinessInitFailed, &StartWatch::OnFailed);
    }
    [[nodiscard]] bool Failed() const { return m_failed; }

private:
    void OnFailed(std::list<std::string> const&)
    {
        if (m_failed)
            return;
        m_failed = true;
        std::fprintf(stderr, "casino: the lobby could not start; see the log\n");
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(hubframe::messages::kApplicationShutDown));
    }

    bool m_failed { false };
    msgcoord::SubscriptionHookup<StartWatch> m_hookup { this };
};

// The process globals and this thread's block, made as a host makes them and
// taken down in the reverse order.
class Globals {
private:
    // The window manager and the frame join before the globals are made.
    struct Join {
        Join()
        {
            CWinCtrl::JoinGlobals();
            Render::JoinFrame();
        }
        ~Join()
        {
            Render::LeaveFrame();
            CWinCtrl::LeaveGlobals();
        }
    };

    Join m_join;
    GlobalsScope m_globals;
};

bool Present(CResData& document, char const* keyword)
{
    document.FirstItem();
    return document.FindItem(keyword) != 0;
}

// The GUI from the main window on, with the installation's common resource
// files (window style, colours, fonts) where it has them; taken down with
// the object.
class Gui {
public:
    bool Start()
    {
        SetApplicationName(kProgramName);
        SetMinimumFrameTime(kFrameTime);
        if (!InitClientGUI(kWidth, kHeight))
            return false;
        m_started = true;
        LanguageHandler::Instance().SetCurrentLanguage(common::LanguageIsoXrs::Instance().GetLanguageIso());
        char const* const names[]
            = { "xrs/gui_common_main.xrs", "xrs/config_common_colors.xrs", "xrs/config_common_fonts.xrs" };
        for (size_t i = 0; i < m_documents.size(); ++i) {
            auto document = std::make_unique<CResData>();
            if (document->Load(LanguageHandler::Instance().GetLanguageFilename(names[i]).c_str()))
                m_documents[i] = std::move(document);
            else
                std::fprintf(stderr, "casino: %s is missing; using the defaults\n", names[i]);
        }
        ApplyWindowStyle();
        glb->windowManager->Create();
        return true;
    }
    ~Gui()
    {
        if (!m_started)
            return;
        glb->windowManager->RemoveAll();
        for (auto& document : m_documents)
            document.reset();
        Render::Instance().Exit();
        xExit();
    }

private:
    // A plain window unless "xrs/gui_common_main.xrs" asks for more.
    void ApplyWindowStyle()
    {
        bool titleBar = false;
        bool frame = false;
        bool fullScreen = false;
        if (m_documents[0]) {
            CResData& mainGui = *m_documents[0];
            mainGui.MainChunk();
            mainGui.FirstItem();
            if (mainGui.FindSubChunk("Data") && mainGui.EnterChunk()) {
                titleBar = Present(mainGui, "WINDOW_TITLEBAR");
                frame = Present(mainGui, "WINDOW_FRAME");
                fullScreen = !Present(mainGui, "WINDOW_NO_FULLSCREEN");
                mainGui.ExitChunk();
            }
        }
        Render::Instance().SetScreenWindowProperties(titleBar, frame, fullScreen);
    }

    bool m_started { false };
    // The main window's style, the colours and the fonts; null where missing.
    std::array<std::unique_ptr<CResData>, 3> m_documents;
};

struct RunResult {
    int exitCode { 0 };
    bool restart { false };
};

RunResult Run()
{
    Globals globals;
    Gui gui;
    if (!gui.Start()) {
        std::fprintf(stderr, "casino: the main window could not be made\n");
        return { 1, false };
    }
    // Made before every lobby service, so that it outlives their alarms at exit.
    timer::Timer::Instance();
    StartWatch watch;
    casinohost::TestHook hook = casinohost::TestHook::FromEnvironment();
    auto screen = std::make_unique<casinohost::LobbyScreen>();
    // The business loads the state flow, whose first state starts the two
    // start-up stages; everything after that is messages.
    auto business = std::make_unique<hubframe::CasinoBusiness>();
    if (!business->Init()) {
        std::fprintf(stderr, "casino: the resource strings could not be loaded\n");
        return { 1, false };
    }
    auto& bus = msgcoord::Coordinator::Instance();
    bus.ProcessQueue();
    xHandler();
    for (;;) {
        timer::Timer::Instance().Tick(::Tick(true));
        if (!business->Tick())
            break;
        bus.ProcessQueue();
        if (xHandler() != 0)
            break;
        if (screen->IsShown())
            hook.Pass();
    }
    xHandler();
    RunResult const result { watch.Failed() ? 1 : 0, business->MustRestart() };
    screen.reset();
    business->Exit();
    business.reset();
    return result;
}

} // namespace

int main()
{
    // First in, last out: the crash report covers the whole run, the log
    // file everything from the lock on.
    TopLevelExceptionFilter filter;
    // The operator's support asks for the log by shipping "logging.cfg"; the
    // file is emptied before it would grow past 4 MB.
    ox::log::FileSink logFile;
    logFile.StartWhenConfigured("logging.cfg", "logs/casino.txt", 4 * 1024 * 1024);
    platform::NamedMutex instance;
    bool existed = false;
    if (!instance.Create(kMutexName, existed)) {
        std::fprintf(stderr, "casino: the single-instance lock could not be made\n");
        return 1;
    }
    if (existed) {
        std::fprintf(stderr, "casino: another casino is running\n");
        return 0;
    }
    RunResult const result = Run();
    instance.Close();
    if (result.restart && result.exitCode == 0) {
        std::string self;
        uint32_t pid = 0;
        if (!platform::ProgramPathInProgramFolder(kProgramName, self) || !platform::StartProcess(self, {}, pid)) {
            std::fprintf(stderr, "casino: could not start again\n");
            return 1;
        }
    }
    return result.exitCode;
}
