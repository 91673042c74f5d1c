#pragma once

#include "groundwork/gui/windowbase.h"

class Bitmap;
class BitmapClip;

// A window that draws itself: an optional frame bitmap (drawn while frame
// flag 4 is set), then its controls, the whole blended at its opacity.
class CWindow : public CWindowBase {
public:
    CWindow() = default;
    ~CWindow() override;

    int32_t Create(
        std::string const& fileName, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags);
    int32_t SetSize(int32_t width, int32_t height) override;
    void Draw(CTooltip*& tooltip) override;
    void InvalidateRect(CRect const* rect) override;
    void Invalidate() override;

    // Not owned; sized to the window.
    void SetBitmap(BitmapClip const* clip);
    void SetBitmap(Bitmap const* bitmap);
    [[nodiscard]] BitmapClip const* GetBitmap() const { return m_frame; }
    void SetOpacity(unsigned char opacity);
    [[nodiscard]] unsigned char GetOpacity() const { return m_opacity; }
    bool Clone(CWindow& other);
    int32_t Destroy() override;

private:
    void DrawContent(CTooltip*& tooltip);

    BitmapClip const* m_frame { nullptr };
    unsigned char m_opacity { 255 };
};
