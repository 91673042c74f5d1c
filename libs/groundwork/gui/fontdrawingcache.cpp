/*
 * Keeps a control's text as a rendered bitmap and repaints it only when needed. DrawControlText
 * and Draw bring UTF-8 or UCS-4 input into m_source and tell Paint whether it changed. Paint also
 * asks IsCurrent about size, colour, font and layout, and if anything differs it rebuilds
 * m_display, shortened where the overflow rule asks for it, and draws it into the bitmap. Either
 * way the bitmap, if there is one, is blitted.
 */
#include "groundwork/gui/fontdrawingcache.h"

#include "groundwork/fontsystem/font.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/languagetool.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/text/unicode.h"

#include <algorithm>

namespace {

// The terminator is added only for the measurement, so the caller's text comes back unchanged.
int32_t Measure(CFont* font, std::vector<int>& text)
{
    text.push_back(0);
    int32_t const width = font->GetTextWidth(text.data(), -1, -1, 0);
    text.pop_back();
    return width;
}

} // namespace

FontDrawingCache::~FontDrawingCache() { BitmapManager::Instance().Destroy(m_bitmap); }

// A text that fits is left alone, and one whose box cannot even hold the dots becomes empty.
// Otherwise a binary search finds how much of the middle can stay. With ten 10 pixel characters
// ABCDEFGHIJ, dots equally wide, width 90, head 2 and middle 5, keeping two gives 100 and is too
// wide, keeping one gives 90, and the result is ABC...HIJ.
void FontDrawingCache::FitEllipsis(std::vector<int>& text, CFont* font, int32_t width, int head, int middle)
{
    if (!font || Measure(font, text) <= width)
        return;
    std::vector<int> dots { '.', '.', '.' };
    if (width < Measure(font, dots)) {
        text.clear();
        return;
    }
    size_t const n = text.size();
    size_t const headLength = head < 0 ? 0 : std::min(static_cast<size_t>(head), n);
    size_t middleLength = n - headLength;
    // A middle of -1, or one longer than what follows the head, means everything after the head,
    // so no tail is kept.
    if (middle != -1 && middle >= 0 && static_cast<size_t>(middle) <= middleLength)
        middleLength = static_cast<size_t>(middle);
    size_t const tailStart = headLength + middleLength;
    std::vector<int> candidate;
    auto build = [&](size_t keep) {
        candidate.assign(text.begin(), text.begin() + static_cast<ptrdiff_t>(headLength + keep));
        candidate.insert(candidate.end(), { '.', '.', '.' });
        candidate.insert(candidate.end(), text.begin() + static_cast<ptrdiff_t>(tailStart), text.end());
    };
    size_t lo = 0;
    size_t hi = middleLength;
    size_t keep = 0;
    for (;;) {
        size_t const mid = (lo + hi) / 2;
        if (mid == lo) {
            keep = mid;
            break;
        }
        build(mid);
        if (Measure(font, candidate) > width)
            hi = mid;
        else
            lo = mid;
    }
    build(keep);
    text.swap(candidate);
}

bool FontDrawingCache::IsCurrent(CControlBase* control, int32_t width, int32_t height, int32_t mode) const
{
    int head = 0;
    int middle = -1;
    control->GetEllipsisPart(head, middle);
    // Without a bitmap, only an empty box of unchanged size counts as current, which spares it a
    // new fitting on each draw. A box with a real size but no bitmap is tried again.
    bool const sized = m_bitmap ? m_bitmap->GetWidth() == width && m_bitmap->GetHeight() == height
                                : (width < 1 || height < 1) && m_width == width && m_height == height;
    return sized && control->GetTextColor() == m_colour && control->GetFont() == m_font && mode == m_mode
        && control->GetTextOverflow() == m_overflow && head == m_head && middle == m_middle
        && !LanguageTool::IsDialogShowing();
}

void FontDrawingCache::DrawControlText(
    CControlBase* control, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mode, int opacity)
{
    std::string const& text = control->TextRef();
    // An unchanged text costs neither a conversion nor an allocation.
    bool const stale = !m_haveUtf8 || text != m_utf8;
    if (stale) {
        m_utf8 = text;
        m_haveUtf8 = true;
        // A UTF-8 character takes at least one byte, so the byte count plus the terminator is room
        // enough; the vector is then cut to the real length.
        m_source.resize(text.size() + 1);
        ConvertUFT8StringToUCS4(text, m_source.data(), static_cast<int>(m_source.size()));
        m_source.resize(static_cast<size_t>(GetStringLength(m_source.data())));
    }
    Paint(control, x, y, width, height, mode, stale, opacity);
}

void FontDrawingCache::Draw(
    CControlBase* control, int const* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mode)
{
    int const length = text ? GetStringLength(text) : 0;
    // m_source may still stem from DrawControlText; then it is replaced and m_utf8 disowned, so
    // that a later DrawControlText converts again. A null text counts as empty, and its pointer is
    // never read.
    bool const stale = m_haveUtf8 || static_cast<size_t>(length) != m_source.size()
        || !std::equal(m_source.begin(), m_source.end(), text);
    if (stale) {
        m_haveUtf8 = false;
        m_source.assign(text, text + length);
    }
    Paint(control, x, y, width, height, mode, stale);
}

void FontDrawingCache::Paint(
    CControlBase* control, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mode, bool stale, int opacity)
{
    if (stale || !IsCurrent(control, width, height, mode)) {
        m_display = m_source;
        m_colour = control->GetTextColor();
        m_font = control->GetFont();
        m_mode = mode;
        m_overflow = control->GetTextOverflow();
        control->GetEllipsisPart(m_head, m_middle);
        m_width = width;
        m_height = height;
        if (m_overflow == CControlBase::TEXT_OVERFLOW_ELLIPSIS)
            FitEllipsis(m_display, m_font, width, m_head, m_middle);
        BitmapManager& manager = BitmapManager::Instance();
        // The creation below depends on Destroy leaving m_bitmap null; a bitmap of the right size
        // is kept and merely cleared.
        if (m_bitmap && (m_bitmap->GetWidth() != width || m_bitmap->GetHeight() != height))
            manager.Destroy(m_bitmap);
        if (!m_bitmap && width > 0 && height > 0)
            m_bitmap = manager.Create(width, height);
        if (m_bitmap) {
            m_bitmap->Clear();
            if (m_font && !m_display.empty()) {
                m_display.push_back(0);
                TRGBA colour = m_colour;
                // Limited before narrowing, because a width of 40000 would wrap to -25536 in 16
                // bits.
                m_font->Text(m_bitmap, m_display.data(), 0, 0, static_cast<int16_t>(std::min(width, 32767)),
                    static_cast<int16_t>(std::min(height, 32767)), &colour, nullptr, mode);
                m_display.pop_back();
            }
        }
        ++m_renders;
    }
    LanguageTool::CheckTextField(x, y, width, height);
    if (m_bitmap)
        Render::Instance().Blit(m_bitmap, x, y, opacity);
}
