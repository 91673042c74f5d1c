#pragma once

#include "groundwork/dynlib/dynamiclibrary.h"
#include "groundwork/gui/winmsg.h"

#include <cstdint>
#include <string>

namespace common {

// A pop-up window laid over a rectangle of a parent window, holding a web
// browser object of the outside library noteview ("noteview.dll", loaded
// from the program folder only). It follows the main window: moved with it,
// hidden while it is minimised and shown again at the same place when it is
// restored, if it was shown before. Without the library every operation does
// nothing. Main thread only.
//
// The library exports, as C functions taking the window's native id (see
// platform::NativeWindowId): "EmbedBrowserObject" and "UnEmbedBrowserObject"
// (id), "DisplayHTMLPage" (id, URL) and "DisplayHTMLStr" (id, HTML text);
// their results are not used.
class Browser : public CWinMsg {
public:
    using EmbedFunction = int32_t (*)(uint32_t window);
    using DisplayFunction = int32_t (*)(uint32_t window, char const* text);
    static constexpr char const* kLibrary = "noteview.dll";
    // The pop-up's class, as a plain static control's.
    static constexpr char const* kWindowClass = "STATIC";

    Browser() = default;
    ~Browser() override;
    Browser(Browser const&) = delete;
    Browser& operator=(Browser const&) = delete;

    bool Init();
    // (x, y) is the place inside `parent`, whose position on the screen it
    // keeps; the window starts hidden.
    void CreateBrowserWindow(platform::WindowHandle parent, int x, int y, int width, int height);
    void DisplayPage(std::string const& url);
    void DisplayString(std::string const& html);
    void ShowWindow(bool show);
    // Takes the browser object out; the pop-up stays until Destroy.
    void DeleteBrowserWindow();
    // As before Init: no browser object, no pop-up, no library.
    void Destroy();

    int32_t WinMsgHandler(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // The pop-up, null while there is none.
    [[nodiscard]] platform::WindowHandle GetBrowserWindow() const { return m_browserWindow; }

private:
    void UpdatePosition();

    EmbedFunction m_embed { nullptr };
    EmbedFunction m_unEmbed { nullptr };
    DisplayFunction m_displayPage { nullptr };
    DisplayFunction m_displayString { nullptr };
    CDynamicLibrary m_library;
    platform::WindowHandle m_browserWindow { nullptr };
    platform::WindowHandle m_parentWindow { nullptr };
    int m_left { 0 };
    int m_top { 0 };
    int m_right { 0 };
    int m_bottom { 0 };
    bool m_windowExists { false };
    bool m_libraryLoaded { false };
    // What the owner last asked of ShowWindow: a restore brings back only a
    // window that was shown.
    bool m_shown { false };
};

} // namespace common
