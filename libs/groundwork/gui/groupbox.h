#pragma once

#include "groundwork/gui/controlbase.h"

#include <vector>

class CRadiobutton;

// Holds radio buttons (not owned, in the order added) and keeps at most one
// checked: the first added starts checked; when one is checked (message 13)
// every other gets message 7. It hands mouse and keyboard input to its
// members and draws them after itself; positions given to Add are relative
// to the group.
class CGroupbox : public CControlBase {
public:
    using CControlBase::Clone;
    using CControlBase::Create;

    CGroupbox() = default;
    ~CGroupbox() override;

    int32_t SetPos(int32_t x, int32_t y) override;
    int32_t SetParent(int32_t id, CWindowBase* window) override;
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    // The members, not the group's own area.
    void Invalidate() override;
    int32_t SetState(int32_t state) override;
    // The id of the first checked member, or -1.
    [[nodiscard]] int32_t GetSelected() const override;
    // Checks the members with that id and unchecks the others; 0 when none
    // had it.
    int32_t SetSelected(int32_t id) override;

    int32_t Create(int32_t id, char const* text, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flags);
    int32_t Add(CRadiobutton* button);
    int32_t Remove(CRadiobutton* button);
    [[nodiscard]] CRadiobutton* Get(int32_t id) const;
    // A new copy owned by the caller, or null.
    [[nodiscard]] CRadiobutton* Clone(int32_t id) const;
    [[nodiscard]] size_t Count() const { return m_members.size(); }

private:
    std::vector<CRadiobutton*> m_members;
};
