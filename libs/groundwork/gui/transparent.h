#pragma once

#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/winmsg.h"

#include <cstdint>
#include <memory>

class Bitmap;
class BitmapClip;
namespace platform {
class NativeOverlay;
}

// Reserves a rectangle of a rendered window for a native window lying over
// the main window (an embedded browser, the hosted overlay) and a
// click-catching overlay of its own, both kept aligned with the control when
// the main window changes size. A click on the catcher (WM_COMMAND 1000,
// BN_CLICKED) becomes notification 2 unless a modal window is open. The
// control draws a grey placeholder, or the last snapshot of the hosted
// window. Where no native overlay exists the area stays grey.
class CTransparent : public CControlBase, public CWinMsg {
public:
    using CControlBase::Create;
    static constexpr int32_t kId = 1004;
    static constexpr uint32_t kChildId = 1000;
    static constexpr uint32_t kWmCommand = 0x111;
    static constexpr uint32_t kWmCtlColorBtn = 0x135;
    static constexpr uint32_t kBnClicked = 0;

    CTransparent();
    ~CTransparent() override;

    CControlBase* Clone() override;
    int32_t SetSize(int32_t w, int32_t h) override;
    int32_t GuiMsgHandler(int32_t, intptr_t, intptr_t, intptr_t, void*) override { return 1; }
    void Draw(int32_t x, int32_t y) override;
    int32_t SetState(int32_t state) override;
    int32_t WinMsgHandler(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // `window` is the rendered window the control sits in. 0 when the base
    // creation fails.
    int32_t Create(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags, CWindowBase* window);
    // `browser` is not owned and must outlive the control or be replaced;
    // with `place` it is put over the control.
    void SetBrowser(platform::NativeOverlay* browser, bool show, bool place);
    // True hides the click catcher, false shows it.
    void EnableMouseClickButton(bool enable);
    // Copies the hosted window's pixels into the control's image, at most
    // once in two seconds.
    void DoCopyImage();

    // Null for a clone.
    [[nodiscard]] platform::NativeOverlay const* GetClickCatcher() const { return m_child.get(); }
    // Not owned.
    [[nodiscard]] Bitmap const* GetImage() const { return m_bitmap; }

private:
    void MakeImage(int32_t w, int32_t h);
    void ReleaseImage();
    void MoveWindows();

    platform::NativeOverlay* m_browser { nullptr };
    Bitmap* m_bitmap { nullptr };
    BitmapClip* m_clip { nullptr };
    std::unique_ptr<platform::NativeOverlay> m_child;
    int16_t m_childX { 0 };
    int16_t m_childY { 0 };
    int64_t m_lastSnapshot { 0 };
    // The main window's client size from its last WM_SIZE; 0 before one.
    int32_t m_clientWidth { 0 };
    int32_t m_clientHeight { 0 };
};
