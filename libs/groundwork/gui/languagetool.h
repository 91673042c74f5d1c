#pragma once

#include "groundwork/render/rectangle.h"
#include "groundwork/render/trgba.h"
#include "platform/window/window.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Bitmap;
class CFont;
class CWindowBase;

namespace msgcoord {
class Message;
template<typename T> class SubscriptionHookup;
} // namespace msgcoord

// The translator overlay of the process globals (glb->languageTool). While
// the debug option "showtextframes" is "yes" it opens a small tool window
// beside the screen; with "Show frames" ticked every text the fonts draw gets
// a frame and the text fields under the pointer a highlight, and text caches
// draw every frame. "Screenshots" (or the message
// "LanguageTool.Screenshots") saves every open window alone as a JPEG in a
// new folder "imgs_<time>" with an HTML index and opens the index.
class LanguageTool {
public:
    // Command ids of the tool window's buttons.
    enum Command : int32_t { kScreenshots = 0, kChangeColour = 1, kShowFrames = 2, kFontVariable = 4, kBoldFrames = 6 };

    LanguageTool();
    ~LanguageTool();
    LanguageTool(LanguageTool const&) = delete;
    LanguageTool& operator=(LanguageTool const&) = delete;

    // Lets the globals make and destroy the overlay with the window manager,
    // the debug options reach it and the fonts report their texts to it.
    static void JoinGlobals();
    static void LeaveGlobals();

    // False unless the key is "showtextframes"; then the option is whether
    // the value is "yes" (both without regard to case).
    bool ParseDebugOptions(char const* key, char const* value);
    [[nodiscard]] bool IsDialogShow() const { return m_dialogOption; }
    // With the option set: reads the colours of "xrs/languagetool.xrs" (a
    // missing or unreadable file leaves the overlay off), then makes the tool
    // window and the subscription.
    void Create();
    [[nodiscard]] bool IsCreated() const { return m_created; }
    // The frame loop pumps the thread's messages, the tool window's among them.
    void ProcessMessages() { }
    // The screenshot run, when one was asked for: `windows` front first.
    void SaveToScreenToFile(std::vector<CWindowBase*> const& windows);
    // Whether highlights are drawn this frame (the pointer moved or something
    // is dirty); the whole screen is then drawn again.
    bool RedrawScreen();
    void ClearTextFrames();
    // A text field (x, y, w, h); highlighted when the pointer lies in it,
    // edges included.
    void CheckTextFieldIntersect(int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawHighlight();
    // Frames a text bitmap of w x h pixels in place.
    void DrawBoundingRect(Bitmap* text, int16_t w, int16_t h, CFont* font);
    void OnScreenshots(msgcoord::Message const& message);
    // A click on a button of the tool window.
    void OnCommand(int32_t id);

    // What the resource file sets; at least one frame colour is kept.
    [[nodiscard]] std::vector<TRGBA> const& FrameColors() const { return m_frameColours; }
    [[nodiscard]] TRGBA HighlightColor() const { return m_highlight; }
    void SetFrameColors(std::vector<TRGBA> const& colours);
    void SetHighlightColor(TRGBA colour) { m_highlight = colour; }

    [[nodiscard]] bool ShowsFrames() const { return m_showFrames; }
    [[nodiscard]] int Thickness() const { return m_thickness; }
    [[nodiscard]] TRGBA FrameColor() const { return m_frameColour; }
    [[nodiscard]] std::vector<render::Rectangle<int>> const& Highlights() const { return m_highlights; }
    [[nodiscard]] platform::WindowHandle ToolWindow() const { return m_window; }
    // The tool window's button rectangle of a command (220 x 160 window).
    [[nodiscard]] static render::Rectangle<int> ButtonRect(int32_t id);

    // The overlay of the process globals, or null.
    static LanguageTool* Get();
    static bool IsDialogShowing();
    static void CheckTextField(int32_t x, int32_t y, int32_t w, int32_t h);
    // Replaces the opener of the screenshot index (null: the desktop's).
    static void SetOpenerForTesting(bool (*opener)(std::string const& path));
    // Characters of a resource id that may stand in a file name.
    [[nodiscard]] static std::string FileNamePart(std::string const& text);
    [[nodiscard]] static std::string EscapeHtml(std::string const& text);

private:
    bool ReadColours();
    void Refresh();
    void Paint();
    static intptr_t ToolProcedure(platform::WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam);

    platform::WindowHandle m_window { nullptr };
    bool m_created { false };
    bool m_screenshots { false };
    std::vector<render::Rectangle<int>> m_highlights;
    std::map<CFont*, int> m_fonts;
    std::vector<TRGBA> m_frameColours { TRGBA(255, 255, 255, 255) };
    TRGBA m_highlight { 255, 0, 0, 255 };
    int m_thickness { 1 };
    bool m_fontVariable { false };
    bool m_dialogOption { false };
    TRGBA m_frameColour { 255, 255, 255, 255 };
    bool m_showFrames { false };
    size_t m_paletteIndex { 0 };
    int32_t m_lastX { -1 };
    int32_t m_lastY { -1 };
    std::unique_ptr<CFont> m_font;
    std::unique_ptr<msgcoord::SubscriptionHookup<LanguageTool>> m_hookup;
};
