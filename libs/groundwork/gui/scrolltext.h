#pragma once

#include "groundwork/gui/static.h"

#include <cstdint>
#include <string>

class Bitmap;

// Told when a ticker's text has left at the left edge.
class IScrollTextCallbackInterface {
public:
    virtual ~IScrollTextCallbackInterface() = default;
    virtual void OnScrollEnd() = 0;
};

// A ticker: one line of text that enters at the right edge and moves left a
// fixed number of pixels per step (at most one step per frame) until it has
// left at the left edge; then it stops and tells its listener. The text is
// rendered once into a bitmap as wide as the control plus the text.
class CScrollText : public CStatic {
public:
    using CStatic::Create;
    // Widest text bitmap kept; a longer text is refused like a bitmap that
    // cannot be made.
    static constexpr int32_t kMaxBitmapWidth = 1 << 20;

    CScrollText() = default;
    ~CScrollText() override;

    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;
    void Draw(int32_t x, int32_t y) override;
    // Stops the ticker and renders the text; false, leaving no text bitmap,
    // when the bitmap cannot be made.
    bool SetText(char const* text) override { return SetText(std::string(text ? text : "")); }
    bool SetText(std::string const& text) override;

    int32_t Create(char const* text, int32_t x, int32_t y, int32_t w, int32_t h, int32_t pixelsPerStep, int32_t flags);
    // Moves on every `interval` ms from where it stands; the timer's result.
    int32_t Start(uint32_t interval);
    // Back to the start, not moving. 1.
    int32_t Stop();
    [[nodiscard]] int32_t IsScrolling() const { return m_scrolling; }
    int32_t SetPixPerFrame(int32_t pixels);
    // Not owned; null for none.
    void SetCallbackInterface(IScrollTextCallbackInterface* listener) { m_listener = listener; }
    // Empties the text bitmap until the next SetText.
    void ClearBackground();
    [[nodiscard]] int32_t GetOffset() const { return m_offset; }
    [[nodiscard]] int32_t GetTextPixelWidth() const { return m_textWidth; }
    // Not owned; null without a text.
    [[nodiscard]] Bitmap const* GetTextBitmap() const { return m_bitmap; }

private:
    void Render(std::string const& text);

    uint32_t m_interval { 0 };
    int32_t m_offset { 0 };
    int32_t m_length { 0 };
    int32_t m_pixelsPerStep { 1 };
    Bitmap* m_bitmap { nullptr };
    int32_t m_scrolling { 0 };
    IScrollTextCallbackInterface* m_listener { nullptr };
    int32_t m_textWidth { 0 };
};
