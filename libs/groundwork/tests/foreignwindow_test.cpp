/*
 * Runs the calls that find, raise, minimise and message windows of other programs against real
 * peers: a forked child with a window of its own, sockets bound by hand, and a window of the test
 * process itself. The peers meet through sockets in a window folder below the runtime directory,
 * which the fixture points at a scratch folder that forked children inherit. A socket is named
 * "t." or "c." plus the title or class in hex digits. Further tests check that folder's mode and
 * owner, a swap of it after its check, the strict reading of requests, and the message box without
 * a display.
 */
#include "groundwork/frame/clientgui.h"
#include "groundwork/frame/framepacer.h"
#include "groundwork/gui/winmsg.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/process/foreignwindow.h"
#include "groundwork/process/quitrequest.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/window/messagebox.h"
#include "platform/window/window.h"
#include "platform/window/windowdirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::WM_USER;

namespace {

// The child's main window answers WM_USER + 1 with 42, WM_USER + 2 with
// whether it is minimised and WM_USER + 3 with the input messages it got.
class ChildReceiver : public CWinMsg {
public:
    ChildReceiver()
    {
        // The two input messages are registered as well, so that one getting through would be
        // counted and not pass unnoticed.
        for (uint32_t message :
            { WM_USER + 1, WM_USER + 2, WM_USER + 3, platform::WM_KEYDOWN, platform::WM_LBUTTONDOWN })
            RegisterWinMsg(this, message);
    }
    int32_t WinMsgHandler(platform::WindowHandle window, uint32_t message, uintptr_t, intptr_t) override
    {
        switch (message) {
        case WM_USER + 1:
            return 42;
        case WM_USER + 2:
            return platform::IsMinimized(window) ? 1 : 0;
        case WM_USER + 3:
            return m_input;
        // Of the registered messages just the key and button ones end here, so the count is one of
        // input alone.
        default:
            ++m_input;
            return 0;
        }
    }
    int32_t m_input { 0 };
};

// The result becomes the child's exit status: 0 after a request to quit, 2 without a window, 3 if
// the pipe could not be written, 4 if the time ran out. `ready` is the write end of the parent's
// pipe.
int RunChild(std::string const& application, std::string const& title, int ready)
{
    // Declared before the receiver and so destroyed after it.
    HostGlobals globals;
    SetApplicationName(application.c_str());
    if (!InitClientGUI(64, 64))
        return 2;
    platform::SetWindowTitle(static_cast<platform::WindowHandle>(sglb->mainWindow), title);
    ChildReceiver receiver;
    SetMinimumFrameTime(2);
    // The byte goes out once the title is set and the receiver registered. The parent blocks on
    // it, so it cannot look for the window too early.
    char const byte = 1;
    if (::write(ready, &byte, 1) != 1)
        return 3;
    // The limit ends the child even when the parent fails an assertion and never sends WM_CLOSE.
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!xDoUserWantToQuit() && std::chrono::steady_clock::now() < end)
        xHandler();
    xExit();
    return xDoUserWantToQuit() ? 0 : 4;
}

class ForeignWindowTest : public ::testing::Test {
protected:
    // Both variables are overwritten before the test body runs, so neither a window nor a look-up
    // there uses the caller's display or runtime directory.
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
    }

    // gtest builds a new fixture for each test, so sockets left by one test are not met by the
    // next.
    ScratchFolder m_runtime;
};

} // namespace

TEST_F(ForeignWindowTest, AnotherProgramsWindowIsFoundRaisedMinimisedAndAnswers)
{
    // The process id keeps the names of test runs going on at the same time apart.
    std::string const application = "ChildApp" + std::to_string(::getpid());
    std::string const title = "Child Title " + std::to_string(::getpid());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t const child = ::fork();
    // The child leaves through _exit, so it neither runs on into the parent's assertions nor runs
    // the exit handlers it inherited.
    if (child == 0) {
        ::close(fds[0]);
        ::_exit(RunChild(application, title, fds[1]));
    }
    ::close(fds[1]);
    // With the parent's copy of the write end closed, a child that dies early makes read return 0,
    // and the test fails instead of blocking.
    char byte = 0;
    ASSERT_EQ(::read(fds[0], &byte, 1), 1) << "the child did not start its window";
    ::close(fds[0]);

    EXPECT_EQ(xFindWindow(title.c_str()), 1);
    EXPECT_EQ(xFindWindow(application.c_str()), 1);
    EXPECT_EQ(xFindWindow("NoSuchWindow"), 0);
    // None of the child's answers is -1, so a reply that was never filled in shows up.
    intptr_t reply = -1;
    EXPECT_EQ(xSetWindowMiniMized(title.c_str()), 1);
    // The child is asked for its own view of the window, as a result of 1 from the call before
    // would not prove that it was minimised.
    EXPECT_EQ(xSendMessageToApplication(title.c_str(), WM_USER + 2, 0, 0, &reply), 1);
    EXPECT_EQ(reply, 1);
    EXPECT_EQ(xSetForegroundWindow(application.c_str()), 1);
    EXPECT_EQ(xSendMessageToApplication(title.c_str(), WM_USER + 2, 0, 0, &reply), 1);
    EXPECT_EQ(reply, 0) << "raising restores";
    EXPECT_EQ(xSendMessageToApplication(application.c_str(), WM_USER + 1, 0, 0, &reply), 1);
    EXPECT_EQ(reply, 42);
    {
        ox::log::CaptureSink sink;
        EXPECT_EQ(xSendMessageToApplication(title.c_str(), platform::WM_KEYDOWN, 13, 0), 0);
        EXPECT_EQ(xSendMessageToApplication(title.c_str(), platform::WM_LBUTTONDOWN, 1, 0), 0);
        EXPECT_TRUE(sink.Contains("xSendMessageToApplication: Message not accepted"));
    }
    // The refusals above tell only what the sender saw; the child's own count shows that nothing
    // arrived.
    EXPECT_EQ(xSendMessageToApplication(title.c_str(), WM_USER + 3, 0, 0, &reply), 1);
    EXPECT_EQ(reply, 0) << "no input reached the child";
    // The close request ends the child's loop through xDoUserWantToQuit, which gives the exit
    // status 0 checked below; 4 would mean that it was ignored until the time limit.
    EXPECT_EQ(xSendMessageToApplication(title.c_str(), platform::WM_CLOSE, 0, 0), 1);
    int status = 0;
    // Waiting comes before the last look-up, which expects the window to be gone together with its
    // process.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(xFindWindow(title.c_str()), 0);
}

TEST_F(ForeignWindowTest, OwnWindowIsHandledDirectlyAndADeadPeerIsNotFound)
{
    HostGlobals globals;
    SetApplicationName("OwnWindowApp");
    ASSERT_TRUE(InitClientGUI(64, 64));
    EXPECT_EQ(xFindWindow("OwnWindowApp"), 1) << "no wait on our own pump";

    // A socket left by a program that died: the file is there, nobody listens.
    std::string folder;
    ASSERT_TRUE(platform::windowdirectory::FolderPath(folder));
    std::string const path = folder + "/t." + std::string("4465616450656572"); // "DeadPeer"
    int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path has to fit sun_path: snprintf never writes past the field, but a longer path would
    // be cut and name another file.
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    // Binding creates the file, and closing the descriptor does not remove it. Without a listen
    // call, a connection to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    EXPECT_EQ(xFindWindow("DeadPeer"), 0);

    // A stale socket under our own title is replaced, so we are found by it.
    platform::SetWindowTitle(static_cast<platform::WindowHandle>(sglb->mainWindow), "DeadPeer");
    EXPECT_EQ(xFindWindow("DeadPeer"), 1);
    xExit();
    // After xExit even the process's own name is no longer found.
    EXPECT_EQ(xFindWindow("OwnWindowApp"), 0);
}

// A program that stopped serving its window still holds its socket: its
// queue fills, and every later look-up gives up within its budget instead of
// hanging. The look-ups run in a child, so that a hang fails the test.
TEST_F(ForeignWindowTest, APeerThatStoppedServingCannotHangALookUp)
{
    std::string folder;
    ASSERT_TRUE(platform::windowdirectory::FolderPath(folder));
    std::string const name = "Stuck";
    std::string const stuck = folder + "/t.537475636b"; // "Stuck"
    int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", stuck.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Nothing ever accepts here. Connections wait in a queue with a backlog of 1, and once it is
    // full a blocking connect would wait without end.
    ASSERT_EQ(::listen(fd, 1), 0);

    pid_t const child = ::fork();
    if (child == 0) {
        bool found = false;
        // Twelve look-ups are far more than the queue holds, so the later ones meet it full. Once
        // one reports anything but NotFound the rest are skipped, and the exit status is 3.
        for (int i = 0; i < 12; ++i)
            found = found || platform::windowdirectory::Find(name, 100) != platform::windowdirectory::Status::NotFound;
        ::_exit(found ? 3 : 0);
    }
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int status = 0;
    pid_t done = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so the parent can watch the clock
    // between polls.
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A child that hangs is killed and reaped before the assertions, which may leave the test
    // early. `done` stays 0, so the failure is still reported.
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(fd);
    ASSERT_EQ(done, child) << "a look-up hung";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a stuck peer is not found";
}

TEST_F(ForeignWindowTest, AFolderOfWrongModeOrOwnerIsRefused)
{
    // The test makes the window folder itself, before the first look-up, with a mode that lets
    // others read and enter it.
    std::string const folder = m_runtime / "casino-windows";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::string path;
    {
        ox::log::CaptureSink sink;
        EXPECT_FALSE(platform::windowdirectory::FolderPath(path));
        EXPECT_EQ(xFindWindow("Anything"), 0);
        EXPECT_TRUE(sink.Contains("xFindWindow: Window folder refused"));
    }
    // The same folder is accepted once its owner alone has access, so the mode was the reason for
    // the refusal.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_TRUE(platform::windowdirectory::FolderPath(path));
    // Giving a folder to another user takes root's rights, so this part is skipped for everybody
    // else.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 12345, 12345), 0);
        EXPECT_FALSE(platform::windowdirectory::FolderPath(path)) << "another user's folder";
    }
}

// Another user who may rename in the folder above the window folder swaps
// it, after its check, for a link to a folder of theirs holding entries named
// like the window's sockets (a file, a link to a file). The socket is made,
// given its mode and removed in the folder that was checked: what lies behind
// the link keeps its mode (0644) and its kind, and no socket appears there.
TEST_F(ForeignWindowTest, AFolderSwappedAfterItsCheckLeadsNoSocketOrModeElsewhere)
{
    namespace directory = platform::windowdirectory;
    // Writes two lower-case digits per byte, so "Swapped" begins with 5377. The bytes are taken as
    // unsigned, since a negative char would print more than two digits.
    auto const hex = [](std::string const& text) {
        std::string out;
        char digits[3];
        for (unsigned char c : text) {
            std::snprintf(digits, sizeof(digits), "%02x", c);
            out += digits;
        }
        return out;
    };
    // Looks at a link itself unless told to follow it. The result 0 stands for a missing name, as
    // the mode of an existing file has type bits set.
    auto const modeOf = [](std::string const& path, bool follow = false) {
        struct stat info { };
        if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
            return mode_t { 0 };
        return info.st_mode;
    };
    auto const socketsIn = [](std::string const& folder) {
        int count = 0;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (dirent const* entry = ::readdir(dir)) {
                struct stat info { };
                if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(info.st_mode))
                    ++count;
            }
            ::closedir(dir);
        }
        return count;
    };
    // A failed ASSERT returns from the test at once. The destructor still removes the hook, which
    // refers to local variables of the test.
    struct ResetHook {
        ~ResetHook() { directory::SetAfterFolderCheckForTesting(nullptr); }
    } const reset;

    std::string folder;
    ASSERT_TRUE(directory::FolderPath(folder));
    std::string const checked = m_runtime / "checked";
    std::string const elsewhere = m_runtime / "elsewhere";
    std::string const outside = m_runtime / "outside";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    // Before the swap `checked` is the link and `folder` the real window folder; after it the two
    // names have changed places.
    ASSERT_EQ(::symlink(elsewhere.c_str(), checked.c_str()), 0);
    int const made = ::open(outside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(made, 0);
    ::close(made);
    // The umask may have taken bits from the mode given to open, so it is set again to exactly
    // 0644 for the comparisons below.
    ASSERT_EQ(::chmod(outside.c_str(), 0644), 0);

    platform::WindowProcedure const quiet
        = [](platform::WindowHandle, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; };
    ASSERT_NE(platform::RegisterWindowClass("SwapClass", quiet), 0);
    // The title's socket meets a file; the class's (a window without a title)
    // a link to a file outside.
    for (std::string const title : { "Swapped", "" }) {
        SCOPED_TRACE(title.empty() ? "class" : "title");
        std::string const name = title.empty() ? "c." + hex("SwapClass") : "t." + hex(title);
        std::string const there = elsewhere + "/" + name;
        if (title.empty()) {
            ASSERT_EQ(::symlink(outside.c_str(), there.c_str()), 0);
        } else {
            int const file = ::open(there.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(file, 0);
            ::close(file);
            ASSERT_EQ(::chmod(there.c_str(), 0644), 0);
        }
        int swaps = 0;
        directory::SetAfterFolderCheckForTesting([&] {
            // Only the first call swaps, as a second exchange would put the real folder back.
            if (swaps++ == 0) {
                // RENAME_EXCHANGE trades the two names in one step, so both must exist and neither
                // is missing in between.
                ASSERT_EQ(::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, checked.c_str(), RENAME_EXCHANGE), 0);
            }
        });
        platform::WindowHandle const window = platform::CreateWindow("SwapClass", title, 0, 0, 1, 1);
        directory::SetAfterFolderCheckForTesting(nullptr);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(swaps, 1);

        EXPECT_EQ(socketsIn(elsewhere), 0) << "a socket through the link";
        if (title.empty()) {
            EXPECT_TRUE(S_ISLNK(modeOf(there)));
            EXPECT_TRUE(S_ISREG(modeOf(outside)));
            EXPECT_EQ(modeOf(outside) & 07777, 0644u);
        } else {
            EXPECT_TRUE(S_ISREG(modeOf(there)));
            EXPECT_EQ(modeOf(there) & 07777, 0644u);
        }
        // The socket lies in the folder that was checked, with its mode.
        EXPECT_TRUE(S_ISSOCK(modeOf(checked + "/" + name)));
        EXPECT_EQ(modeOf(checked + "/" + name) & 07777, 0600u);
        std::string path;
        bool const usable = directory::FolderPath(path);
        // errno is saved at once, before the assertion macros can run calls that change it.
        int const error = errno;
        EXPECT_FALSE(usable) << "the folder's name leads to a link";
        EXPECT_EQ(error, EPERM);

        // Withdrawn from the folder that was checked, not through the link.
        EXPECT_TRUE(platform::DestroyWindow(window));
        // Mode 0 means that the name is gone, while the entry behind the link must still exist.
        EXPECT_EQ(modeOf(checked + "/" + name), 0u);
        EXPECT_NE(modeOf(there), 0u);
        // Following links reads the outside file in the class case and the plain file in the title
        // case; both must have kept 0644.
        EXPECT_EQ(modeOf(there, true) & 07777, 0644u);
        // Swapping back puts the real folder under its own name again for the next turn.
        ASSERT_EQ(::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, checked.c_str(), RENAME_EXCHANGE), 0);
    }
    EXPECT_TRUE(platform::UnregisterWindowClass("SwapClass"));
}

TEST_F(ForeignWindowTest, ForeignRequestsAreReadStrictly)
{
    namespace directory = platform::windowdirectory;
    // The eight bytes of wParam all differ, so a changed byte order or a lost half would show, and
    // the negative lParam checks that the sign survives.
    directory::Request const sent { directory::RequestKind::Send, WM_USER + 1, 0x1122334455667788u, -2 };
    uint8_t bytes[directory::kRequestSize];
    directory::WriteRequest(sent, bytes);
    directory::Request read;
    ASSERT_TRUE(directory::ParseRequest(bytes, sizeof(bytes), read));
    EXPECT_EQ(read.kind, sent.kind);
    EXPECT_EQ(read.number, sent.number);
    EXPECT_EQ(read.wParam, sent.wParam);
    EXPECT_EQ(read.lParam, sent.lParam);
    EXPECT_FALSE(directory::ParseRequest(bytes, sizeof(bytes) - 1, read));
    uint8_t broken[directory::kRequestSize];
    // Each turn starts from a fresh copy with a single bit flipped, so a refusal can be blamed on
    // that byte alone.
    for (size_t at : { size_t { 0 }, size_t { 4 }, size_t { 12 } }) {
        std::copy(std::begin(bytes), std::end(bytes), broken);
        broken[at] ^= 0x40;
        EXPECT_FALSE(directory::ParseRequest(broken, sizeof(broken), read)) << "byte " << at;
    }
    // The upper limit is tested from both sides: 0xBFFF is still accepted, 0xC000 no longer.
    for (uint32_t number : { platform::WM_CLOSE, WM_USER, 0xBFFFu })
        EXPECT_TRUE(directory::AcceptsForeignMessage(number)) << number;
    for (uint32_t number : { platform::WM_KEYDOWN, platform::WM_LBUTTONDOWN, platform::WM_CHAR, 0xC000u })
        EXPECT_FALSE(directory::AcceptsForeignMessage(number)) << number;
}

TEST(MessageBox, NeverBlocksWithoutARealDisplay)
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Capturing starts before the call because the text goes to stderr when no box can be shown.
    testing::internal::CaptureStderr();
    platform::ShowMessageBox("Error", "Something went wrong", platform::MessageBoxIcon::Error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Something went wrong\n");

    // Being static, the string can be used by the recorder without a capture.
    static std::string recorded;
    platform::SetMessageBoxRecorderForTesting([](std::string const& caption, std::string const& text,
                                                  platform::MessageBoxIcon) { recorded = caption + "|" + text; });
    platform::ShowMessageBox("A", "B", platform::MessageBoxIcon::Information);
    platform::SetMessageBoxRecorderForTesting(nullptr);
    EXPECT_EQ(recorded, "A|B");
}
