#pragma once

#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/fontdrawingcache.h"

#include <memory>

class CGroupbox;
class CStatic;

// A choice of a group: checked by a press on it or by its hotkey, unchecked
// only through its group (message 7) or SetState. With a box width above 0
// its text is a separate label right of the box. Notifications 6 checked and
// 7 unchecked carry the messaging value; every check also tells the group
// (message 13), which unchecks the other members.
class CRadiobutton : public CControlBase {
public:
    using CControlBase::Create;
    using CControlBase::SetParent;

    CRadiobutton();
    ~CRadiobutton() override;

    void TimerHandler(uint32_t, uint32_t, bool) override { }
    CControlBase* Clone() override;
    int32_t SetTextColor(TRGBA colour) override;
    int32_t SetPos(int32_t x, int32_t y) override;
    int32_t SetSize(int32_t w, int32_t h) override;
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    // XGUI_DISABLED leaves the state and makes the button inert for good.
    int32_t SetState(int32_t state) override;
    bool SetText(char const* text) override;
    bool SetText(std::string const& text) override;

    int32_t Create(int32_t id, char const* text, int32_t x, int32_t y, int32_t w, int32_t h, int32_t boxWidth,
        SpecialKey hotkey, int32_t flags);
    // `group` is not owned and must outlive the button's use of it.
    int32_t SetParent(int32_t parentId, CWindowBase* window, CGroupbox* group);
    // Not owned.
    void SetDisabledBitmaps(BitmapClip const* unchecked, BitmapClip const* checked);
    void UpdateMouseArea();
    [[nodiscard]] CStatic* GetLabel() const { return m_label.get(); }
    [[nodiscard]] bool IsEnabled() const { return m_enabled; }

private:
    void TellGroup();

    BitmapClip const* m_check { nullptr };
    int32_t m_boxWidth { 0 };
    int32_t m_latch { 0 };
    CGroupbox* m_group { nullptr };
    int32_t m_noLabel { 1 };
    std::unique_ptr<CStatic> m_label;
    FontDrawingCache m_cache;
    bool m_enabled { true };
    bool m_hover { false };
    BitmapClip const* m_disabledUnchecked { nullptr };
    BitmapClip const* m_disabledChecked { nullptr };
};
