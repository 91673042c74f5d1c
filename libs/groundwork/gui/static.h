#pragma once

#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/fontdrawingcache.h"
#include "groundwork/gui/tooltip.h"

#include <memory>

// A text, optionally with a bitmap per state, that does not react to clicks
// but can show a tooltip while the pointer rests on it. Every static control
// has the id 1004 until SetID gives it another.
class CStatic : public CControlBase {
public:
    using CControlBase::Create;
    static constexpr int32_t kId = 1004;

    CStatic() = default;
    ~CStatic() override;

    CControlBase* Clone() override;
    [[nodiscard]] CTooltip* GetTooltip() override { return m_tooltip.get(); }
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    [[nodiscard]] int32_t GetTextWidth() override;

    int32_t Create(char const* text, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
    // Creates the tooltip on first use (later calls create it again with
    // the new arguments) with this control as its owner.
    int32_t SetTooltip(
        int32_t id, char const* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags);

private:
    std::unique_ptr<CTooltip> m_tooltip;
    FontDrawingCache m_cache;
};
