/*
 * Carries the installer from process set-up to its exit code. Run makes the globals, turns the
 * command line into arguments and sets up the thread data, then hands over to Main. Main takes the
 * single-instance mutex, has Startup open the window and load the resource documents, and loops on
 * one thread through timers, business, presentation, queued messages and the frame handler.
 * Teardown goes the other way: presentation, business, Cleanup, thread data, globals. The other
 * steps use glb and sglb, so they need the globals that Run makes first.
 */
#include "installer/startup/installerprogram.h"

#include "installer/business/installerbusiness.h"
#include "installer/presentation/installermessages.h"
#include "installer/presentation/installerpresentation.h"
#include "installer/startup/commandline.h"
#include "installer/startup/replaydriver.h"

#include "common/config/singlevaluexrs.h"
#include "groundwork/core/globals.h"
#include "groundwork/core/tick.h"
#include "groundwork/crash/toplevelexceptionfilter.h"
#include "groundwork/debug/debugoptions.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/frame/framepacer.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/filesink.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"
#include "platform/file/programfolder.h"
#include "platform/ipc/namedmutex.h"
#include "platform/process/sharedlibrary.h"
#include "platform/process/terminationrequest.h"
#include "platform/window/messagebox.h"
#include "platform/window/window.h"
#include "timer/alarm/timer.h"
#include "wirelink/socket/commcontext.h"

static ox::log::Log const log("installer.main");
static ox::log::Log const startupLog("installer.startup");

namespace installer {

namespace {

    // Globals and this thread's block, made and taken down as the entry point does.
    class ProcessGlobals {
    public:
        ProcessGlobals()
        {
            glb = new SGlobals;
            sglb = new SSysGlobals;
            m_ok = xCreateGlobals() != 0;
        }
        ~ProcessGlobals()
        {
            // Runs while both objects still exist, as the counterpart of xCreateGlobals. The
            // pointers are set to null afterwards, so a later test of glb or sglb finds them gone.
            xFreeGlobals();
            delete glb;
            delete sglb;
            glb = nullptr;
            sglb = nullptr;
        }
        ProcessGlobals(ProcessGlobals const&) = delete;
        ProcessGlobals& operator=(ProcessGlobals const&) = delete;
        [[nodiscard]] bool Ok() const { return m_ok; }

    private:
        bool m_ok { false };
    };

    void Box(char const* text, platform::MessageBoxIcon icon) { platform::ShowMessageBox("Error", text, icon); }

    struct WindowManagerJoin {
        WindowManagerJoin() { CWinCtrl::JoinGlobals(); }
        ~WindowManagerJoin() { CWinCtrl::LeaveGlobals(); }
        WindowManagerJoin(WindowManagerJoin const&) = delete;
        WindowManagerJoin& operator=(WindowManagerJoin const&) = delete;
    };

    // The position goes back to the first item before the search, so the result does not depend on
    // which keyword was looked up before. Only the presence of the item counts; its value is not
    // read.
    bool Present(CResData& document, char const* keyword)
    {
        document.FirstItem();
        return document.FindItem(keyword) != 0;
    }

} // namespace

InstallerProgram::InstallerProgram() = default;

InstallerProgram::~InstallerProgram() = default;

// A plain text goes to Split unchanged. When Unpack refuses a packed one, the list has already
// been cleared, so the caller never sees arguments of an earlier call.
bool InstallerProgram::Arguments(std::string const& commandLine, std::vector<std::string>& arguments)
{
    arguments.clear();
    std::string text = commandLine;
    if (CommandLine::IsPacked(commandLine) && !CommandLine::Unpack(commandLine, text))
        return false;
    arguments = CommandLine::Split(text);
    return true;
}

int InstallerProgram::Run(std::string const& commandLine, std::string const& ownFileName)
{
    TopLevelExceptionFilter filter;
    ox::log::FileSink sink;
    sink.StartWhenConfigured("logging.cfg", "logs/log.txt");
    SetUsingObjectPools(true);
    // The globals make the window manager once it has joined them; the frame
    // takes the renderer itself.
    WindowManagerJoin const join;
    // Declared after the join, so it is destroyed before it: the globals are freed while the
    // window manager's join is still in force, on every return path below.
    ProcessGlobals globals;
    if (!glb || !sglb) {
        Box("Out of memory error\n\nUnable to allocate memory for glb or/and sglb", platform::MessageBoxIcon::Error);
        return 0;
    }
    if (!globals.Ok()) {
        Box("Failed to create globals", platform::MessageBoxIcon::Error);
        return 0;
    }
    std::vector<std::string> arguments;
    if (!Arguments(commandLine, arguments)) {
        log.Error("Main: Refused the packed command line");
        Box("Invalid command line", platform::MessageBoxIcon::Error);
        return 0;
    }
    if (!xThreadLocalData_GlobalInit())
        return 0;
    // The global part has succeeded by now and must be undone here, since this return skips the
    // common exit below.
    if (!xThreadLocalData_LocalInit()) {
        xThreadLocalData_GlobalExit();
        return 0;
    }
    int code = 0;
    // With an empty file name Main is skipped, but the thread data is still released and the code
    // stays 0.
    if (!ownFileName.empty()) {
        SetOwnFilename(ownFileName.c_str());
        code = Main(arguments);
    }
    xThreadLocalData_LocalExit();
    xThreadLocalData_GlobalExit();
    return code;
}

void InstallerProgram::LogElevation()
{
    // Per-user installation: nothing is ever started elevated. The elevation
    // library only tells whether this process already runs as root.
    std::string path;
    platform::SharedLibrary library;
    // Stays 0 when the library or its function is missing, in which case nothing is logged. The
    // library object lives to the end of the method, so it outlasts the call into it.
    int elevated = 0;
    if (platform::LibraryPathInProgramFolder("raiseguard", path) && library.Open(path)) {
        using IsElevatedFunction = int (*)(int*);
        if (auto const isElevated = reinterpret_cast<IsElevatedFunction>(library.Symbol("IsElevated")))
            isElevated(&elevated);
    }
    if (elevated == 1)
        log.Info("Main: Running as root: installing into root's own per-user folders");
}

bool InstallerProgram::TakeSingleInstance()
{
    // Held in a member, so the mutex object lives as long as the program object and not just for
    // this check.
    m_instance = std::make_unique<platform::NamedMutex>();
    bool existed = false;
    bool const created = m_instance->Create(kMutexName, existed);
    // A newly created mutex is taken without waiting; the result does not influence the decision
    // below.
    if (created && !existed)
        (void)m_instance->Wait(0);
    // A mutex that could not be created is treated like one that already existed. With debugFlag
    // set, both cases pass and a second installer may run beside the first.
    if ((!created || existed) && !(glb && glb->debugFlag)) {
        platform::ShowMessageBox("Error", kAlreadyRunning, platform::MessageBoxIcon::Warning);
        return false;
    }
    return true;
}

int InstallerProgram::Main(std::vector<std::string> const& arguments)
{
    LogElevation();
    // This callback is in place while the window is opened; Startup clears it once InitClientGUI
    // has succeeded.
    SetLoadDataCallback(DefaultLoadDataCallback);
    // Comes before TakeSingleInstance, which looks at glb->debugFlag.
    xGetDebugOptions("installer_debugoptions.cfg", nullptr);
    if (!TakeSingleInstance())
        return 1;
    // The services' alarms go back to the timer when they are destroyed at
    // exit: the timer is made first, so that it goes last.
    timer::Timer::Instance();
    for (size_t i = 0; i < arguments.size(); ++i)
        log.Info("Main: Argument %zu: %s\n", i, arguments[i].c_str());
    // Made before the window's start-up, so SDL keeps its hands off the
    // signals: a SIGTERM then ends the installer as its own shutdown does.
    platform::TerminationRequest const termination;
    // Keeps a request that stays set over many passes from sending the shutdown message more than
    // once.
    bool terminating = false;
    if (!Startup()) {
        log.Info("Main: Unable to initialize installer\n");
        Cleanup();
        return 0;
    }
    std::unique_ptr<InstallerBusiness> business = std::make_unique<InstallerBusiness>();
    std::unique_ptr<InstallerPresentation> presentation;
    if (!business->Init()) {
        log.Error("Main: Failed to init installer! (business)");
    } else {
        presentation = std::make_unique<InstallerPresentation>();
        if (!presentation->Init()) {
            log.Error("Main: Failed to init installer! (presentation)");
        } else {
            // The clock takes the tick the frame read; it never reads the clock itself.
            ::Tick clock(false);
            ReplayDriver replay;
            bool const replaying = replay.StartFromEnvironment();
            // One round of messages and frame handling precedes the loop, so that the clock has
            // been updated before the timer first receives it.
            msgcoord::Coordinator::Instance().ProcessQueue();
            xHandler();
            clock.Update();
            for (;;) {
                if (replaying)
                    replay.Pass();
                if (termination.Requested() && !terminating) {
                    terminating = true;
                    log.Info("Main: Signal %d: shutting down installer", termination.Signal());
                    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(messages::kInstallerShutdown));
                }
                timer::Timer::Instance().Tick(clock);
                // A false result leaves the loop at once, without another round of messages in
                // this pass.
                if (!business->Tick())
                    break;
                // When the presentation is finished it is destroyed first, then the business is
                // asked whether it can stop. If OnShutdown returns true, the loop goes on without
                // a presentation, hence the null test, until the business ends it from its own
                // Tick.
                if (presentation && !presentation->Tick()) {
                    presentation.reset();
                    if (!business->OnShutdown())
                        break;
                }
                msgcoord::Coordinator::Instance().ProcessQueue();
                xHandler();
                clock.Update();
            }
        }
    }
    // Also reached when one of the two objects failed to initialise, so the result is 1 then too.
    // The presentation goes before the business, and both go before Cleanup drops the resource
    // documents.
    xHandler();
    presentation.reset();
    business.reset();
    Cleanup();
    return 1;
}

void InstallerProgram::WindowProperties(
    CResData& mainGui, bool debugScreen, bool& titleBar, bool& frame, bool& fullScreen)
{
    // These values stand when the chunk is missing. A chunk holding just WINDOW_TITLEBAR gives a
    // title bar, no frame and full screen, because the full-screen item works in reverse: its
    // presence switches the mode off.
    titleBar = false;
    frame = false;
    fullScreen = true;
    mainGui.MainChunk();
    mainGui.FirstItem();
    if (mainGui.FindSubChunk("Data") && mainGui.EnterChunk()) {
        titleBar = Present(mainGui, "WINDOW_TITLEBAR");
        frame = Present(mainGui, "WINDOW_FRAME");
        fullScreen = !Present(mainGui, "WINDOW_NO_FULLSCREEN");
        mainGui.ExitChunk();
    }
    // Tested last, so it overrides what the document says.
    if (debugScreen)
        fullScreen = false;
}

bool InstallerProgram::Startup()
{
    SetApplicationName("App.Installer");
    if (!InitClientGUI(800, 600))
        return false;
    SetLoadDataCallback(nullptr);
    // Must precede the loop below, which asks the language handler for the file name to load for
    // each document.
    LanguageHandler::Instance().SetCurrentLanguage(common::LanguageIsoXrs::Instance().GetLanguageIso());
    struct Document {
        std::unique_ptr<CResData>& holder;
        char const* name;
        char const* failure;
    };
    Document const documents[] = {
        { m_mainGui, "xrs/gui_common_main.xrs", "Startup(): Failed to load (xrs/gui_common_main.xrs)" },
        { m_colors, "xrs/config_common_colors.xrs", "StartiO(): Failed to load (xrs/config_common_colors.xrs)" },
        { m_fonts, "xrs/config_common_fonts.xrs", "Startup(): Failed to load (xrs/config_common_fonts.xrs)" },
    };
    for (auto const& document : documents) {
        // The holder is a reference to the member, so the document lands in the program object
        // itself. The first failed load ends the start; Main then calls Cleanup, which releases
        // whatever was loaded up to that point.
        document.holder = std::make_unique<CResData>();
        std::string const file = LanguageHandler::Instance().GetLanguageFilename(document.name);
        if (!document.holder->Load(file.c_str()))
            return startupLog.Error("%s", document.failure);
    }
    bool titleBar = false;
    bool frame = false;
    bool fullScreen = true;
    // Needs m_mainGui, so it cannot move above the loop.
    WindowProperties(*m_mainGui, glb->debugScreen != 0, titleBar, frame, fullScreen);
    Render::Instance().SetScreenWindowProperties(titleBar, frame, fullScreen);
    if (sglb->mainWindow)
        platform::SetWindowTitle(static_cast<platform::WindowHandle>(sglb->mainWindow), std::string());
    if (glb->mouse)
        glb->mouse->Init();
    if (glb->windowManager)
        glb->windowManager->Create();
    SetMinimumFrameTime(20);
    return true;
}

// Also runs after a failed Startup, so it has to cope with a partial start: resetting an empty
// pointer does nothing, and the mouse is tested first. Run calls it, through Main, before the
// thread data and globals go.
void InstallerProgram::Cleanup()
{
    m_fonts.reset();
    m_mainGui.reset();
    m_colors.reset();
    Render::Instance().Exit();
    if (glb && glb->mouse)
        glb->mouse->Exit();
    xCommClosedown();
    xExit();
}

} // namespace installer
