#pragma once

#include "groundwork/gui/controlbase.h"

class Bitmap;

// A passive count-down pie: over the control's normal-state clip, a black
// sector from twelve o'clock, clockwise, covering (maximum - value) /
// (maximum - minimum) of a disc; the whole disc at either end of the range.
// Redrawn only when the value's percentage of the maximum changes; a falling
// value paints over the last pie, a rising one starts again from the
// background. It takes no input.
class CTimeout : public CControlBase {
public:
    using CControlBase::Create;

    CTimeout() = default;
    ~CTimeout() override;

    int32_t Destroy() override;
    int32_t GuiMsgHandler(int32_t, intptr_t, intptr_t, intptr_t, void*) override { return 1; }
    void Draw(int32_t x, int32_t y) override;

    // Width and height are rounded down to a multiple of 4 and grow by 4.
    // The centre is inside the control. 0 when the base creation fails.
    int32_t Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t centreX, int32_t centreY,
        int32_t radius, int32_t flags);
    // Nothing is redrawn. 1.
    int32_t SetRange(int32_t minimum, int32_t maximum);
    int32_t GetRange(int32_t& minimum, int32_t& maximum) const;
    // Clamps into the range. 1.
    int32_t SetValue(int32_t value);
    [[nodiscard]] int32_t GetValue() const { return m_value; }
    // Not owned; null before Create.
    [[nodiscard]] Bitmap const* GetPie() const { return m_pie; }
    // How often the pie was painted, for tests of what redraws.
    [[nodiscard]] int32_t PaintCount() const { return m_painted; }

private:
    void Prime();

    int32_t m_value { 0 };
    int32_t m_maximum { 0 };
    int32_t m_minimum { 0 };
    int32_t m_centreX { 0 };
    int32_t m_centreY { 0 };
    int32_t m_radius { 0 };
    bool m_primed { false };
    Bitmap* m_pie { nullptr };
    int32_t m_painted { 0 };
};
