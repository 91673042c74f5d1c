#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/gui/winmsg.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class PacketSocket;
}

namespace common {

// Shows web pages in browser windows that the separate program "pagehost"
// owns. The first command of the process starts pagehost from the program
// folder with the path of a private record socket as its only argument;
// pagehost joins it and announces its host id (WM_USER), and later the id of
// each browser window it creates (WM_USER + 1). Both reach the main window
// and through it WinMsgHandler. Each command waits up to the time-out for
// pagehost's reply; a command it does not answer in time ends the
// connection, so that the next command starts a fresh pagehost. While the
// client waits for an announcement it runs the frame handler, so the program
// keeps drawing. Main thread only.
class PagehostClient : public CWinMsg {
public:
    static constexpr uint32_t kTimeout = 15000;
    static constexpr char const* kProgram = "pagehost";

    static PagehostClient& Instance();
    PagehostClient();
    ~PagehostClient() override;
    PagehostClient(PagehostClient const&) = delete;
    PagehostClient& operator=(PagehostClient const&) = delete;

    // Asks pagehost for a browser window over the main window; the four
    // values behind `a` go to pagehost unchanged. The new window's id, or 0.
    uint32_t Create(uint32_t a, int b, int c, int d, int e);
    bool ShowURL(std::string const& url);
    bool StopAndHide();
    // The stored browser window stays as it is.
    bool Destroy();
    [[nodiscard]] uint32_t GetBrowser() const { return m_browserWindow; }

    int32_t WinMsgHandler(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // The waits for pagehost's start, its replies and a new window (15 s
    // unless a test shortens them).
    void SetTimeout(uint32_t milliseconds) { m_timeout = milliseconds; }
    // Makes the next command start pagehost again, as at the first command
    // of a process.
    static void ResetForTesting();
    // The id of the pagehost process this client started last; 0 before.
    [[nodiscard]] uint32_t ProcessForTesting() const { return m_process; }

private:
    bool Connected();
    bool HostAlive() const;
    // Sends one command and waits for its reply; announcements that come
    // meanwhile are handed on. Callers Pump first.
    bool Send(std::vector<uint8_t> const& record);
    // Takes what pagehost has sent without waiting and hands every
    // announcement to the main window.
    void Pump();
    void Announce(uint32_t message, uint32_t id);
    // Runs frames until `done` or the time-out; true when done.
    template<typename Done> bool RunFramesUntil(Done done);
    void Disconnect(bool endProcess);

    uint32_t m_hostWindow { 0 };
    uint32_t m_browserWindow { 0 };
    Tick m_startTick;
    std::unique_ptr<platform::PacketSocket> m_socket;
    uint32_t m_process { 0 };
    uint32_t m_timeout { kTimeout };
};

} // namespace common
