/*
 * Drives a separate browser process over a packet socket, turning each public command into one
 * record and one awaited reply. A command passes through Connected, which starts the process when
 * no live host is known, then Pump, which empties the socket of older records, and last Send.
 * Announcements take a longer way: Pump and Send hand them to the main window, and WinMsgHandler
 * stores the ids they carry, which the waits in Connected and Create watch for. A host that is
 * lost or silent during Send is disconnected, so the next command begins with a new process.
 */
#include "common/browser/pagehostclient.h"

#include "common/browser/pagehostrecords.h"
#include "groundwork/core/globals.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/log/log.h"
#include "groundwork/process/process.h"
#include "platform/file/programfolder.h"
#include "platform/ipc/packetsocket.h"
#include "platform/process/process.h"
#include "platform/window/window.h"

#include <cstdint>

static ox::log::Log const log("common.pagehostclient");

namespace common {

namespace {

    // Set at start: the first connection of the process always starts
    // pagehost, whatever host it may think it knows.
    bool s_startHost = true;

    platform::WindowHandle MainWindow()
    {
        // Without the global state there is no main window: Connected then gives up and Announce
        // drops its message.
        return sglb ? static_cast<platform::WindowHandle>(sglb->mainWindow) : nullptr;
    }

} // namespace

PagehostClient& PagehostClient::Instance()
{
    static PagehostClient instance;
    return instance;
}

PagehostClient::PagehostClient()
    : m_startTick(true)
    , m_socket(std::make_unique<platform::PacketSocket>())
{
}

PagehostClient::~PagehostClient()
{
    // Unregistered first, so that no window message reaches an object that is being taken down.
    UnRegisterWinMsgAll(this);
    Disconnect(false);
}

void PagehostClient::ResetForTesting() { s_startHost = true; }

void PagehostClient::Disconnect(bool endProcess)
{
    m_socket->Close();
    // Cleared even when no process is known, so HostAlive is false from here on.
    m_hostWindow = 0;
    if (m_process == 0)
        return;
    if (endProcess)
        (void)platform::KillProcess(m_process);
    // pagehost ends when its socket closes; reap it rather than leave it.
    int32_t code = 0;
    // A killed process gets up to 1000 ms to be collected, one left to end by itself 200 ms. If
    // that is not enough the id stays, and a later Disconnect waits again unless Connected has
    // stored a newer process by then.
    if (platform::WaitProcess(m_process, endProcess ? 1000 : 200, code))
        m_process = 0;
}

// The id shows that the host has announced itself, the peer test that it has not gone since;
// neither is enough alone.
bool PagehostClient::HostAlive() const { return m_hostWindow != 0 && m_socket->PeerAlive(); }

void PagehostClient::Announce(uint32_t message, uint32_t id)
{
    if (platform::WindowHandle const window = MainWindow())
        (void)platform::SendMessage(window, message, 0, static_cast<intptr_t>(id));
}

void PagehostClient::Pump()
{
    // Until pagehost has joined there is nothing to receive, so a failed Accept just ends this
    // pass and the next Pump tries again.
    if (m_socket->IsListening() && !m_socket->Accept(m_process))
        return;
    uint8_t buffer[pagehost::kAnnouncementSize];
    size_t size = 0;
    while (m_socket->IsConnected()) {
        // With a wait of 0, TimedOut means that the queue is empty, which is the normal way out of
        // the loop.
        platform::PacketSocket::Result const result = m_socket->Receive(buffer, sizeof buffer, size, 0);
        if (result == platform::PacketSocket::Result::TimedOut)
            return;
        if (result != platform::PacketSocket::Result::Record) {
            if (result == platform::PacketSocket::Result::Closed)
                m_hostWindow = 0;
            return;
        }
        pagehost::HostRecord record;
        // A reply that came too late for its command is dropped here.
        if (ParseHostRecord(buffer, size, record) && record.kind == pagehost::HostRecord::Announcement)
            Announce(record.message, record.value);
    }
}

template<typename Done> bool PagehostClient::RunFramesUntil(Done done)
{
    m_startTick = Tick(true);
    for (;;) {
        // Pump runs before the test, and the test before the time-out: a wait that is already
        // satisfied runs no frame, and an announcement that came during the last frame still
        // counts.
        Pump();
        if (done())
            return true;
        if (m_startTick.Timeout(m_timeout))
            return false;
        xHandler();
    }
}

bool PagehostClient::Connected()
{
    if (!s_startHost && HostAlive())
        return true;
    // Used up even when the attempt fails below; after that HostAlive alone decides whether a host
    // is started.
    s_startHost = false;
    platform::WindowHandle const mainWindow = MainWindow();
    if (!mainWindow)
        return false;
    // Both messages are registered before the launch, so that the first announcement already finds
    // WinMsgHandler.
    RegisterWinMsg(this, platform::WM_USER);
    RegisterWinMsg(this, platform::WM_USER + 1);

    std::string path;
    if (!platform::ProgramPathInProgramFolder(kProgram, path))
        return log.Error("PagehostClient::Connected: Failed to start browser host '%s'.", kProgram);
    Disconnect(false);
    uint32_t process = 0;
    // The socket must be listening before the launch, because its path is the argument with which
    // pagehost joins.
    if (!m_socket->Listen("pagehost") || xExecuteFile(path.c_str(), { m_socket->Path() }, process) != 0) {
        m_socket->Close();
        // Another user may have taken the socket folder's name first.
        if (platform::RefusedObject const& refused = m_socket->Refused(); !refused.path.empty())
            return log.Error("PagehostClient::Connected: Failed to start browser host '%s': the socket folder %s.",
                path.c_str(), platform::DescribeRefusal(refused).c_str());
        return log.Error("PagehostClient::Connected: Failed to start browser host '%s'.", path.c_str());
    }
    m_process = process;
    // A host that ended without announcing itself is not waited for.
    RunFramesUntil(
        [this] { return m_hostWindow != 0 || platform::QueryProcess(m_process) != platform::ProcessState::Running; });
    // Asked again instead of using the result of the wait, which also ends when the process has
    // stopped running.
    if (HostAlive())
        return true;
    log.Error("PagehostClient::Connected: The browser host did not announce itself within %u ms.", m_timeout);
    Disconnect(true);
    return false;
}

// True only for a reply other than 0. A reply of 0 fails the command but keeps the connection.
bool PagehostClient::Send(std::vector<uint8_t> const& record)
{
    if (!m_socket->Send(record.data(), record.size())) {
        Disconnect(true);
        return log.Error("PagehostClient::Send: The browser host is gone.");
    }
    m_startTick = Tick(true);
    uint8_t buffer[pagehost::kAnnouncementSize];
    for (;;) {
        uint32_t const elapsed = m_startTick.Elapsed();
        // The time-out covers the whole wait, not each record: with 15000 ms and an announcement
        // handled after 4000, the next Receive waits 11000. The comparison keeps the unsigned
        // difference from wrapping once the time is over.
        uint32_t const left = elapsed >= m_timeout ? 0 : m_timeout - elapsed;
        size_t size = 0;
        platform::PacketSocket::Result const result = m_socket->Receive(buffer, sizeof buffer, size, left);
        if (result == platform::PacketSocket::Result::TimedOut) {
            // As good as hung: a fresh pagehost serves the next command.
            Disconnect(true);
            return log.Error("PagehostClient::Send: No answer from the browser host within %u ms.", m_timeout);
        }
        if (result != platform::PacketSocket::Result::Record) {
            Disconnect(true);
            return log.Error("PagehostClient::Send: The browser host is gone.");
        }
        pagehost::HostRecord answer;
        if (!ParseHostRecord(buffer, size, answer))
            continue;
        if (answer.kind == pagehost::HostRecord::Announcement) {
            Announce(answer.message, answer.value);
            continue;
        }
        return answer.value != 0;
    }
}

uint32_t PagehostClient::Create(uint32_t a, int b, int c, int d, int e)
{
    if (!Connected())
        return 0;
    platform::WindowHandle const mainWindow = MainWindow();
    if (!platform::IsWindow(mainWindow))
        return 0;
    // What pagehost announced before the command is not its answer; a
    // window announced from here on is, before the reply or behind it.
    Pump();
    // Cleared before sending, so that the wait below cannot end on the id of an earlier window.
    m_browserWindow = 0;
    if (!Send(pagehost::CreateRecord(platform::NativeWindowId(mainWindow), a, b, c, d, e)))
        return 0;
    // If Send has already handed on the announcement, this returns at once.
    if (RunFramesUntil([this] { return m_browserWindow != 0; }))
        return m_browserWindow;
    log.Error("PagehostClient::Create: Timeout of %u ms when trying to create new browser window.", m_timeout);
    return 0;
}

bool PagehostClient::ShowURL(std::string const& url)
{
    if (!Connected())
        return false;
    // Send takes the first reply it reads as its own, so older records have to be out of the
    // socket before it.
    Pump();
    return Send(pagehost::ShowURLRecord(m_browserWindow, url));
}

bool PagehostClient::StopAndHide()
{
    if (!Connected())
        return false;
    Pump();
    return Send(pagehost::WindowRecord(pagehost::kStopAndHide, m_browserWindow));
}

bool PagehostClient::Destroy()
{
    if (!Connected())
        return false;
    Pump();
    return Send(pagehost::WindowRecord(pagehost::kDestroy, m_browserWindow));
}

// Called while Connected, Create or Send is still running: the ids stored here are what their
// waiting conditions test.
int32_t PagehostClient::WinMsgHandler(platform::WindowHandle, uint32_t message, uintptr_t, intptr_t lParam)
{
    if (message == platform::WM_USER) {
        m_hostWindow = static_cast<uint32_t>(lParam);
        return 1;
    }
    if (message == platform::WM_USER + 1) {
        m_browserWindow = static_cast<uint32_t>(lParam);
        return 1;
    }
    return 0;
}

} // namespace common
