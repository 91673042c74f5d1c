#pragma once

#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/fontdrawingcache.h"

#include <string>

class Bitmap;

// A passive progress bar: a value within a range shown as a bar growing from
// the left of a display area, cut from a named nine-part template at its
// current width, over the control's normal-state clip, with an optional
// caption. The composed picture is rebuilt only when the bar moves by a
// whole pixel. It takes no input.
class CProgressEx : public CControlBase {
public:
    using CControlBase::Create;

    CProgressEx() = default;
    ~CProgressEx() override;

    int32_t Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flags) override;
    CControlBase* Clone() override;
    int32_t GuiMsgHandler(int32_t, intptr_t, intptr_t, intptr_t, void*) override { return 1; }
    void Draw(int32_t x, int32_t y) override;

    // Nothing is redrawn; Init composes with the name.
    void SetBarBitmap(std::string const& name, int32_t flags);
    // Makes the composed picture, sets the bar rectangle (inside the control)
    // and the range (0, 1). 1.
    int32_t Init(int32_t barX, int32_t barY, int32_t barWidth, int32_t barHeight);
    // Re-applies the current value. 1.
    int32_t SetRange(double minimum, double maximum);
    int32_t GetRange(double& minimum, double& maximum) const;
    [[nodiscard]] double GetValue() const { return m_value; }
    // Clamps into the range. 1.
    int32_t SetValue(double value);
    int32_t Exit();

    // The bar's pixel width at `value`; 0 at or below 0 and for an empty range.
    [[nodiscard]] int32_t BarWidth(double value) const;
    // How often the picture was composed, for tests of what redraws.
    [[nodiscard]] int32_t ComposeCount() const { return m_composed; }
    // Not owned; null before Init.
    [[nodiscard]] Bitmap const* GetComposed() const { return m_bitmap; }

private:
    void Compose();

    Bitmap* m_bitmap { nullptr };
    std::string m_barName;
    int32_t m_barFlags { 0 };
    int32_t m_barX { 0 };
    int32_t m_barY { 0 };
    int32_t m_barWidth { 0 };
    int32_t m_barHeight { 0 };
    double m_value { 0.0 };
    double m_minimum { 0.0 };
    double m_maximum { 1.0 };
    FontDrawingCache m_cache;
    int32_t m_composed { 0 };
};
