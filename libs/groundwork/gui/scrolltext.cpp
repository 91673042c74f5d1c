/*
 * Scrolls a text by moving a window over a bitmap made beforehand. SetText measures the text in
 * runs and draws them behind a blank stretch as wide as the control, so at offset 0 no text shows
 * yet. TimerHandler then adds the step to m_offset, and Draw copies the part of the bitmap that
 * begins there. Stop, which SetText also calls, puts the offset back to 0.
 */
#include "groundwork/gui/scrolltext.h"

#include "groundwork/fontsystem/font.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/text/unicode.h"

#include <algorithm>
#include <vector>

namespace {

// Characters measured and drawn at once: far below the 16-bit pixel limit
// of the font interface for any font size in use.
constexpr size_t kRun = 64;

// Splits the text into zero-terminated runs of code points: 130 characters give runs of 64, 64 and
// 2. A zero or negative code point ends the text there.
std::vector<std::vector<int>> Runs(std::string const& text)
{
    std::vector<std::vector<int>> runs;
    int position = 0;
    while (position < static_cast<int>(text.size())) {
        int const ch = ConvertUTF8toUSC4Char(text, position);
        if (ch < 1)
            break;
        if (runs.empty() || runs.back().size() == kRun)
            runs.emplace_back();
        runs.back().push_back(ch);
    }
    // The terminators come last so that the size test above counts characters alone.
    for (std::vector<int>& run : runs)
        run.push_back(0);
    return runs;
}

} // namespace

CScrollText::~CScrollText()
{
    Stop();
    BitmapManager::Instance().Destroy(m_bitmap);
}

int32_t CScrollText::Create(
    char const* text, int32_t x, int32_t y, int32_t w, int32_t h, int32_t pixelsPerStep, int32_t flags)
{
    // The size must be set before SetText, which takes the bitmap's width and height from it.
    CStatic::Create(text, x, y, w, h, static_cast<uint32_t>(flags));
    SetPixPerFrame(pixelsPerStep);
    SetText(std::string(text ? text : ""));
    return 1;
}

int32_t CScrollText::SetPixPerFrame(int32_t pixels)
{
    m_pixelsPerStep = pixels;
    return 1;
}

int32_t CScrollText::Start(uint32_t interval)
{
    m_scrolling = 1;
    // TimerHandler knows the ticker's timer by this interval.
    m_interval = interval;
    return AddTimer(interval, true, false);
}

int32_t CScrollText::Stop()
{
    RemoveAllTimers();
    m_scrolling = 0;
    m_offset = 0;
    Invalidate();
    return 1;
}

bool CScrollText::SetText(std::string const& text)
{
    Stop();
    CControlBase::SetText(text);
    m_length = GetStringUTF8Length(text);
    BitmapManager::Instance().Destroy(m_bitmap);
    m_textWidth = 0;
    std::vector<std::vector<int>> const runs = Runs(text);
    std::vector<int32_t> widths;
    // Summed in 64 bits, so that a very long text reaches the width limit below instead of
    // overflowing.
    int64_t total = 0;
    for (std::vector<int> const& run : runs) {
        // Without a font each run is 0 wide, which leaves a blank bitmap as wide as the control.
        int32_t const width = m_font ? std::max<int32_t>(0, m_font->GetTextWidth(run.data(), -1, -1, 0)) : 0;
        widths.push_back(width);
        total += width;
    }
    // A control 200 wide with a text of 900 gets a bitmap of 1100: the text begins at 200, and
    // steps of 3 pixels end the pass at the 367th step, where 1101 passes the width.
    int64_t const bitmapWidth = int64_t { GetWidth() } + total;
    if (bitmapWidth < 1 || bitmapWidth > kMaxBitmapWidth || GetHeight() < 1)
        return false;
    m_bitmap = BitmapManager::Instance().Create(static_cast<int>(bitmapWidth), GetHeight());
    if (!m_bitmap)
        return false;
    m_textWidth = static_cast<int32_t>(total);
    m_bitmap->Clear();
    if (m_font) {
        // Each run goes through a small bitmap of its own, so that a text
        // wider than the font interface's 16-bit coordinates still lands in
        // place.
        int32_t x = GetWidth();
        int16_t const height = static_cast<int16_t>(std::min(GetHeight(), 32767));
        for (size_t i = 0; i < runs.size(); ++i) {
            if (widths[i] > 0) {
                Bitmap* piece = BitmapManager::Instance().Create(widths[i], GetHeight());
                if (piece) {
                    piece->Clear();
                    TRGBA colour = m_textColour;
                    m_font->Text(
                        piece, runs[i].data(), 0, 1, static_cast<int16_t>(widths[i]), height, &colour, nullptr, 0);
                    Render::Instance().Copy(piece, m_bitmap, x, 0, 0, 0, widths[i], GetHeight());
                    BitmapManager::Instance().Destroy(piece);
                }
            }
            // Moves on even when the piece could not be made, so later runs keep their places and
            // a gap stays.
            x += widths[i];
        }
    }
    m_offset = 0;
    return true;
}

void CScrollText::TimerHandler(uint32_t interval, uint32_t, bool)
{
    if (interval != m_interval || !m_bitmap)
        return;
    int64_t const next = int64_t { m_offset } + m_pixelsPerStep;
    // A step of 0 or below would never let the text leave: it ends the pass.
    if (next >= m_bitmap->GetWidth() || next < 0 || m_pixelsPerStep <= 0) {
        // Stop comes before the listener is told, so a Start made in OnScrollEnd is not undone.
        // The listener must not destroy the ticker, as Invalidate still runs on it afterwards.
        Stop();
        if (m_listener)
            m_listener->OnScrollEnd();
    } else {
        m_offset = static_cast<int32_t>(next);
    }
    Invalidate();
}

void CScrollText::ClearBackground()
{
    if (!m_bitmap)
        return;
    // Width and offset stay as they are, so a moving ticker goes on over blank pixels and still
    // reports its end.
    m_bitmap->Clear();
    Invalidate();
}

void CScrollText::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (!m_bitmap || m_state == XGUI_HIDDEN || m_offset < 0 || m_offset >= m_bitmap->GetWidth())
        return;
    // Near the end less than a control's width is left: at offset 1000 of 1100, a control 200 wide
    // copies 100 pixels.
    int const w = std::min(GetWidth(), m_bitmap->GetWidth() - m_offset);
    Render::Instance().Blit(m_bitmap, GetX() + x, GetY() + y, m_offset, 0, w, GetHeight(), 255);
}
