#pragma once

#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/fontdrawingcache.h"
#include "groundwork/gui/tooltip.h"

#include <memory>

class CStatic;

// A box checked (6) or unchecked (7) by a mouse press on it or by its
// hotkey, with a caption: with a box width above 0 a separate static text
// right of the box, else its own text in its text area. Each press toggles
// once; notifications 6 and 7 carry the new state, 2 the hotkey's release.
class CCheckbox : public CControlBase {
public:
    using CControlBase::Create;
    CCheckbox() = default;
    ~CCheckbox() override;

    // A check box runs no frame animations.
    void TimerHandler(uint32_t, uint32_t, bool) override { }
    int32_t SetTextColor(TRGBA colour) override;
    [[nodiscard]] CTooltip* GetTooltip() override { return m_tooltip.get(); }
    int32_t SetPos(int32_t x, int32_t y) override;
    int32_t SetSize(int32_t w, int32_t h) override;
    int32_t SetParent(int32_t id, CWindowBase* window) override;
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    int32_t SetState(int32_t s) override;
    bool SetText(char const* text) override;
    bool SetText(std::string const& text) override;
    // "check" and "uncheck"; nothing while disabled or hidden.
    void OnGuiCommandMsg(std::string command, std::list<std::string> const& arguments) override;

    int32_t Create(int32_t id, char const* text, int32_t x, int32_t y, int32_t w, int32_t h, int32_t boxWidth,
        SpecialKey hotkey, int32_t flags);
    // The box plus the caption's painted text, or the whole control.
    void UpdateMouseArea();
    int32_t SetTooltip(
        int32_t id, char const* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags);
    void ShowTooltip(std::string text, int32_t timeout);
    void HideTooltip();
    void EnableToolTip(bool on);
    [[nodiscard]] CStatic* GetCaption() const { return m_caption.get(); }

private:
    int32_t HandleKey(KeyboardEvent const* event);

    BitmapClip const* m_check { nullptr };
    int32_t m_boxWidth { 0 };
    int m_toggled { 0 };
    int m_ownText { 0 };
    std::unique_ptr<CStatic> m_caption;
    std::unique_ptr<CTooltip> m_tooltip;
    FontDrawingCache m_cache;
};
