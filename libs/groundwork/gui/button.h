#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/fontdrawingcache.h"
#include "groundwork/gui/tooltip.h"

#include <memory>
#include <string>
#include <vector>

// The push button: a bitmap per state with an optional overlay, a caption,
// the states released, highlight and pressed following the mouse, a hotkey,
// a tooltip, and on each click an optional coordinator message (the release
// message). Notifications: 1 pressed, 2 click, 3 highlighted, 20 highlight
// left without a click, 30 second click within 300 ms.
class CButton : public CControlBase {
public:
    using CControlBase::Create;
    // How strongly a disabled button's caption is drawn (of 255).
    static constexpr int kDisabledTextOpacity = 120;

    CButton();
    ~CButton() override;

    CControlBase* Clone() override;
    [[nodiscard]] CTooltip* GetTooltip() override { return m_tooltip.get(); }
    int32_t SetSize(int32_t w, int32_t h) override;
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    // "press" 1, "release" 2, "highlight" 3, "nohighlight" 20, without a
    // change of state; nothing while disabled or hidden.
    void OnGuiCommandMsg(std::string command, std::list<std::string> const& arguments) override;

    int32_t Create(
        int32_t id, char const* text, int32_t x, int32_t y, int32_t w, int32_t h, SpecialKey hotkey, int32_t flags);
    // The first string names the message, later ones are its arguments.
    void AddReleaseMessage(std::string const& text) { m_releaseMessage.push_back(text); }
    // Not owned; slots as the state bitmaps.
    void SetOverlayBitmaps(
        BitmapClip const* normal, BitmapClip const* pressed, BitmapClip const* highlight, BitmapClip const* disabled);
    void EnableMoveText(bool on) { m_moveText = on; }

    int32_t SetTooltip(
        int32_t id, char const* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags);
    void SetTooltipText(char const* text);
    void ShowTooltip(std::string text, int32_t timeout);
    void HideTooltip();
    void EnableToolTip(bool on);
    void SetTooltipPosition(int32_t x, int32_t y);
    void SetTooltipMessage(std::string const& text);
    [[nodiscard]] int IsTooltipVisible() const;

protected:
    void PostReleaseMessage() const;
    void StopTooltip(bool reset);
    void RestartTooltip();

    std::unique_ptr<CTooltip> m_tooltip;
    FontDrawingCache m_cache;
    std::vector<std::string> m_releaseMessage;
    BitmapClip const* m_overlays[4] {};
    Tick m_lastClick { true };
    bool m_moveText { false };

private:
    int32_t HandleKey(KeyboardEvent const* event);
};
