/*
 * Draws and drives a box that shows one chosen entry and drops a list of its entries below itself.
 * Create builds the button, slider and frame, Add hands entries over, and UpdateList decides
 * whether the slider is needed. Window messages enter through GuiMsgHandler, which passes them to
 * HandleMouse or HandleKey; both change the selected, marked and top index, and Draw paints from
 * that state. Open and Close raise and lower the box in its window. Create must succeed first,
 * since messages are ignored while there is no button.
 */
#include "groundwork/gui/comboboxex.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/button.h"
#include "groundwork/gui/dragbutton.h"
#include "groundwork/gui/keyboardevent.h"
#include "groundwork/gui/sliderex.h"
#include "groundwork/gui/static.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/windowbase.h"
#include "groundwork/log/log.h"
#include "groundwork/render/render.h"
#include "groundwork/text/unicode.h"

#include <algorithm>

static ox::log::Log const log("gui.control.comboboxex");

namespace {

// One code point folded to lower case for the letters that have a case in
// the Latin, Greek and Cyrillic blocks; independent of the process locale.
char32_t Fold(char32_t c)
{
    // In these blocks the small letter lies 0x20 above the capital, so 0x410 becomes 0x430. The
    // two excluded values inside the ranges, 0xD7 and 0x3A2, are not capital letters.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    // Capitals and small letters alternate here. In the two inner ranges the capital is odd, so
    // 0x141 becomes 0x142; elsewhere it is even, so 0x100 becomes 0x101. The excluded values do
    // not fit the pairing and are returned unchanged.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x178 && c != 0x17F)
        return ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) ? ((c & 1) ? c + 1 : c) : (c | 1);
    return c;
}

// The first code point of a UTF-8 text, or 0.
char32_t FirstCodePoint(std::string const& text)
{
    // Zero and negative results both become 0, which TypeAhead reads as nothing typed; an entry
    // with empty text therefore never matches.
    int position = 0;
    int const c = ConvertUTF8toUSC4Char(text, position);
    return c > 0 ? char32_t(c) : 0;
}

} // namespace

// Defined here and not in the header because the unique_ptr members need the full types of the
// button, slider and frame, which the header only declares.
CComboboxEx::CComboboxEx() = default;

// The call has to come from this class: once the base destructor runs, a virtual Destroy would no
// longer reach the override here.
CComboboxEx::~CComboboxEx() { Destroy(); }

int32_t CComboboxEx::Create(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t listHeight,
    int32_t buttonWidth, int32_t sliderWidth, int32_t sliderExtra, SpecialKey hotkey, int32_t flags)
{
    // The rows are the box's height, and the list is cut into them.
    if (height < 1)
        return log.Error("CComboboxEx::Create: The height %d of box %d is below 1", height, id);
    if (!CControlBase::Create(id, x, y, width, height, flags))
        return 0;
    m_dropListFlags = flags;
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    m_buttonWidth = buttonWidth;
    m_sliderWidth = sliderWidth;
    SetHotkey(hotkey);
    // Integer division cuts the list to whole rows: a list height of 107 with rows of 20 gives
    // 100. The height check above also keeps this from dividing by zero.
    m_listHeight = listHeight / height * height;
    UpdateAreas();

    m_button = std::make_unique<CButton>();
    m_button->Create(id + 10003, "", x + width - buttonWidth, y, buttonWidth, height, XKEY_NONE, 0);
    m_button->SetFlag(CNTRL_HASBITMAP);
    if (glb && glb->windowManager) {
        BitmapClip const* const* drop = glb->windowManager->GetDefaultDrop();
        m_button->SetBitmap(drop[0], drop[1], drop[2], drop[3]);
    }
    m_button->SetCntrlMessagingSystem(id);

    // The slider is given the box's own id, which is how message 14 in GuiMsgHandler recognises a
    // change of its value.
    m_slider = std::make_unique<SliderEx>();
    m_slider->Create(id, x + width - sliderWidth, y + height, sliderWidth, m_listHeight, sliderExtra, 0);
    m_slider->SetCntrlMessagingSystem(id);

    m_selected = nullptr;
    // The -1 values are resolved from the box's size and button width, so both must be stored
    // before these two calls.
    SetSelItemTextArea(0, 0, -1, -1);
    SetListItemTextArea(0, 0, -1, -1);

    m_frame = std::make_unique<CStatic>();
    m_frame->Create("", x, y + height, width, 0, 0);
    m_frame->SetFlag(CNTRL_HASBITMAP);
    // The frame static is never drawn as a control; DrawListBkg only borrows its picture. Its
    // height of 0 is replaced by UpdateList or SetFrameBitmap.
    m_frame->SetState(XGUI_HIDDEN);
    m_frame->SetCntrlMessagingSystem(id);
    return 1;
}

// Refreshes the rectangles derived from position and size. It must run after each change of
// either, or the mouse is still tested against the old place.
void CComboboxEx::UpdateAreas()
{
    m_mouseArea.SetXYWH(m_x, m_y, m_width, m_height);
    m_dropListArea.SetXYWH(m_x, m_y + m_height, m_width, m_listHeight);
}

int32_t CComboboxEx::Add(CControlBase* entry)
{
    if (!entry)
        return 0;
    // Ownership passes here. The entries sit behind pointers, so m_selected stays valid when the
    // vector grows.
    m_entries.emplace_back(entry);
    entry->SetBitmap(m_listBitmaps[0], m_listBitmaps[1], m_listBitmaps[2], m_listBitmaps[3]);
    // Without a window yet, the entry gets its parent later, when SetParent walks all entries.
    if (m_window)
        entry->SetParent(m_parentId, m_window);
    entry->SetFlag(m_dropListFlags);
    UpdateList();
    return 1;
}

// Null pointers are skipped and the result is still 1. The caller's vector keeps its pointers, but
// the box now owns the entries, so they must not be deleted there, and no pointer may occur twice.
// The list is measured once, after the loop.
int32_t CComboboxEx::Add(std::vector<CControlBase*>& entries)
{
    for (CControlBase* entry : entries) {
        if (!entry)
            continue;
        m_entries.emplace_back(entry);
        entry->SetBitmap(m_listBitmaps[0], m_listBitmaps[1], m_listBitmaps[2], m_listBitmaps[3]);
        if (m_window)
            entry->SetParent(m_parentId, m_window);
        entry->SetFlag(m_dropListFlags);
    }
    UpdateList();
    return 1;
}

int32_t CComboboxEx::Add(char const* text)
{
    auto entry = std::make_unique<CStatic>();
    entry->Create(text ? text : "", 0, 0, m_width, m_height, CNTRL_CENTERV);
    // Colour and font are taken as they are at this moment; a later change on the box does not
    // pass through here to entries already added.
    entry->SetTextColor(GetTextColor());
    entry->SetFont(m_font, nullptr);
    return Add(entry.release());
}

int32_t CComboboxEx::Add(std::vector<std::string> texts)
{
    std::vector<CControlBase*> entries;
    for (std::string const& text : texts) {
        auto entry = std::make_unique<CStatic>();
        entry->Create(text.c_str(), 0, 0, m_width, m_height, CNTRL_CENTERV);
        entry->SetTextColor(GetTextColor());
        entry->SetFont(m_font, nullptr);
        entries.push_back(entry.release());
    }
    return Add(entries);
}

// Brings the slider's range, the need for it and the frame's height in line with the number of
// entries. Does nothing before Create has made the slider.
void CComboboxEx::UpdateList()
{
    if (!m_slider || m_height < 1)
        return;
    auto const count = static_cast<int32_t>(m_entries.size());
    if (m_fixedMode)
        m_slider->SetRangeFixedDragBitmap(0, count - 1, Rows());
    else
        m_slider->SetRange(0, count - 1, Rows());
    // A list that fits exactly needs no slider: with rows of 20 and a list of 100, five entries
    // give 100 and do not exceed it, while six give 120 and do.
    m_needsSlider = count * m_height > m_listHeight;
    m_frame->SetSize(m_width, (m_needsSlider ? m_listHeight : count * m_height) + 2 * m_frameHeight);
}

int32_t CComboboxEx::RemoveAll()
{
    // m_selected points into the entries, so it has to be cleared together with them. The fields
    // are set directly, so no selection change is notified.
    m_entries.clear();
    m_selected = nullptr;
    m_selectedIndex = -1;
    m_topIndex = 0;
    m_hoverIndex = -1;
    return 1;
}

int32_t CComboboxEx::SetSelected(int32_t index)
{
    // Choosing the current entry again is a success without a notification, so listeners hear of
    // real changes only.
    if (index == m_selectedIndex)
        return 1;
    if (index == -1) {
        m_selectedIndex = -1;
        m_selected = nullptr;
    } else if (index >= 0 && index < GetItemCount()) {
        m_selectedIndex = index;
        m_selected = m_entries[size_t(index)].get();
    } else {
        return 0;
    }
    // Index and pointer are both set by now, so whoever receives the notification reads the new
    // selection.
    Notify(15);
    Invalidate();
    return 1;
}

// The comparison respects case, unlike TypeAhead. A match that is already selected returns true
// but notifies nobody.
bool CComboboxEx::SetSelected(char const* text)
{
    if (!text)
        return false;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->GetText() == text)
            return SetSelected(static_cast<int32_t>(i)) != 0;
    return false;
}

void CComboboxEx::SetSelItemTextArea(int32_t left, int32_t top, int32_t width, int32_t height)
{
    // The area is stored as plain numbers: -1 is worked out from the sizes at the time of the call
    // and not again when drawing.
    m_selArea[0] = left;
    m_selArea[1] = top;
    m_selArea[2] = width == -1 ? m_width - m_buttonWidth : width;
    m_selArea[3] = height == -1 ? m_height : height;
}

void CComboboxEx::SetListItemTextArea(int32_t left, int32_t top, int32_t width, int32_t height)
{
    m_listArea[0] = left;
    m_listArea[1] = top;
    m_listArea[2] = width == -1 ? m_width - m_buttonWidth : width;
    m_listArea[3] = height == -1 ? m_height : height;
}

void CComboboxEx::SetListBitmap(BitmapClip const* b0, BitmapClip const* b1, BitmapClip const* b2, BitmapClip const* b3)
{
    m_listBitmaps[0] = b0;
    m_listBitmaps[1] = b1;
    m_listBitmaps[2] = b2;
    m_listBitmaps[3] = b3;
    for (auto const& entry : m_entries)
        entry->SetBitmap(b0, b1, b2, b3);
}

void CComboboxEx::SetFrameBitmap(BitmapClip const* clip)
{
    m_frameBitmap = clip;
    // The picture is kept even before Create. The slider is made before the frame, so an existing
    // frame means the slider exists too.
    if (!m_frame)
        return;
    m_frame->SetBitmap(clip, clip, clip, clip);
    // The rows begin below the frame's upper edge, so the slider moves down by the same amount.
    m_slider->SetPos(m_slider->GetX(), m_y + m_height + m_frameHeight);
    m_slider->SetSize(m_slider->GetWidth(), m_listHeight);
    m_frame->SetPos(m_x, m_y + m_height);
    m_frame->SetSize(m_width, m_listHeight + 2 * m_frameHeight);
}

void CComboboxEx::SetFrameHeight(int32_t height)
{
    m_frameHeight = height;
    // Runs the layout again with the unchanged picture, because the slider's place and the frame's
    // size depend on the frame height.
    SetFrameBitmap(m_frameBitmap);
}

void CComboboxEx::SetFixedMode(int on)
{
    m_fixedMode = on != 0;
    if (m_slider && m_height > 0)
        m_slider->SetRangeFixedDragBitmap(0, GetItemCount() - 1, Rows());
}

int32_t CComboboxEx::SetState(int32_t s)
{
    int32_t const result = CControlBase::SetState(s);
    // Only hiding and releasing are passed on. The button works out its pressed and highlighted
    // looks from the mouse messages it receives.
    if (m_button && (s == XGUI_HIDDEN || s == XGUI_RELEASED))
        m_button->SetState(s);
    return result;
}

void CComboboxEx::Invalidate()
{
    CRect area;
    // The full list height is included even when the list is closed, so that the area a closing
    // list has covered is painted again.
    area.SetXYWH(m_x, m_y, m_width, m_height + m_listHeight + 2 * m_frameHeight);
    CControlBase::InvalidateRect(&area);
}

int32_t CComboboxEx::SetPos(int32_t x, int32_t y)
{
    Invalidate();
    // The offsets must be taken before the base call overwrites the position. Moving the parts by
    // the difference keeps their layout, including the slider's shift by the frame height: a move
    // from x 10 to 30 shifts each part by 20.
    int32_t const dx = x - m_x;
    int32_t const dy = y - m_y;
    CControlBase::SetPos(x, y);
    if (m_button) {
        m_button->SetPos(m_button->GetX() + dx, m_button->GetY() + dy);
        m_slider->SetPos(m_slider->GetX() + dx, m_slider->GetY() + dy);
        m_frame->SetPos(m_frame->GetX() + dx, m_frame->GetY() + dy);
    }
    UpdateAreas();
    Invalidate();
    return 1;
}

int32_t CComboboxEx::SetSize(int32_t w, int32_t h)
{
    Invalidate();
    CControlBase::SetSize(w, h);
    UpdateAreas();
    Invalidate();
    return 1;
}

int32_t CComboboxEx::SetParent(int32_t id, CWindowBase* window)
{
    // The open list lies over the window it opened in and is lifted there:
    // it closes while that window is still the box's. The focus is that
    // window's too, and a window that is deleted does not say that it goes.
    if (m_open && window != m_window) {
        Close();
        Invalidate();
    }
    if (m_window && window != m_window)
        m_focus = false;
    CControlBase::SetParent(id, window);
    for (auto const& entry : m_entries)
        entry->SetParent(id, window);
    if (m_button) {
        m_button->SetParent(id, window);
        m_slider->SetParent(id, window);
        m_frame->SetParent(id, window);
    }
    return 1;
}

int32_t CComboboxEx::FirstDrawnIndex() const
{
    int32_t first = m_topIndex;
    int32_t const count = GetItemCount();
    // TypeAhead can set the top index to the last entry. With 12 entries, 5 rows and a top index
    // of 10, only two rows would be filled, so drawing starts at 7.
    if (m_needsSlider && count - first < Rows())
        first = count - Rows();
    return std::max(first, 0);
}

int32_t CComboboxEx::VisibleRowsHeight() const
{
    // Multiplied in 64 bits so that a large number of entries cannot overflow. The result is
    // narrowed only when it is no larger than the list height.
    int64_t const rows = int64_t(GetItemCount()) * m_height;
    return m_needsSlider || rows > m_listHeight ? m_listHeight : int32_t(rows);
}

CRect CComboboxEx::OpenListArea() const
{
    CRect area;
    area.SetXYWH(m_x, m_y + m_height, m_width, VisibleRowsHeight() + 2 * m_frameHeight);
    return area;
}

void CComboboxEx::DrawListBkg(int32_t x, int32_t y)
{
    Render& render = Render::Instance();
    if (m_frameBitmap && m_frame) {
        if (BitmapClip const* clip = m_frame->GetStateBitmap(0))
            render.Blit(clip, m_x + x, m_y + m_height + y, 0, 0, m_width, m_listHeight + 2 * m_frameHeight, 255);
        return;
    }
    // Without a frame picture the list wears the box's own background, so
    // that nothing below shows between or beside its rows.
    if (m_background.a != 0)
        render.FillRect(m_x + x, m_y + m_height + y, m_width, VisibleRowsHeight() + 2 * m_frameHeight, m_background);
}

void CComboboxEx::DrawListBorder(int32_t x, int32_t y) const
{
    if (m_frameBitmap || m_borderWidth < 1 || m_borderColour.a == 0)
        return;
    // Over the rows and the slider: both reach the list's edges. The list
    // hangs from the box, whose bottom edge is its top.
    int32_t const top = m_y + m_height - m_borderWidth + y;
    // The outline starts one border width up, on the box's bottom edge, and is taller by the same
    // amount, so its lower edge still meets the end of the list. For a box at y 0 with height 20,
    // border 1 and 100 of rows, it runs from 19 to 120.
    Render::Instance().FrameRect(m_x + x, top, m_width, VisibleRowsHeight() + 2 * m_frameHeight + m_borderWidth,
        m_borderColour, m_borderWidth);
}

void CComboboxEx::DrawPlainSlider(int32_t x, int32_t y) const
{
    CControlBase const* thumb = m_slider->GetDragButton();
    // A picture or a visible background on the slider or its thumb counts as a look of its own,
    // and then nothing plain is drawn.
    bool const pictured = (m_slider->GetFlags() & CNTRL_HASBITMAP) || m_slider->GetBackgroundColor().a != 0
        || (thumb && (thumb->GetStateBitmap(0) || thumb->GetBackgroundColor().a != 0));
    if (pictured || !thumb)
        return;
    // A slider that the resources gave no look would be invisible (and its
    // arrows without pictures take no clicks): a plain track, thumb and arrow
    // marks in the box's colours.
    Rgba const ink = m_borderColour.a != 0 ? m_borderColour : Rgba(128, 128, 128, 255);
    Rgba track = m_background.a != 0 ? m_background : Rgba(255, 255, 255, 255);
    track.Blend(ink.r, ink.g, ink.b, 48);
    Render& render = Render::Instance();
    render.FillRect(m_slider->GetX() + x, m_slider->GetY() + y, m_slider->GetWidth(), m_slider->GetHeight(), track);
    Rgba handle = m_textColour.a != 0 ? Rgba(m_textColour.r, m_textColour.g, m_textColour.b, 255) : ink;
    // The opacity shows the thumb's state: strongest while pressed, weaker under the mouse,
    // weakest at rest.
    handle.a = thumb->GetState() == XGUI_PRESSED ? 224 : thumb->GetState() == XGUI_HIGHLIGHT ? 176 : 128;
    render.FillRect(thumb->GetX() + x + 2, thumb->GetY() + y, thumb->GetWidth() - 4, thumb->GetHeight(), handle);
    auto arrow = [&](CControlBase const* button, bool up) {
        if (!button || button->GetHeight() < 4 || button->GetWidth() < 4)
            return;
        // A small triangle, one row a step, in the middle of the arrow.
        int32_t const half = std::min(button->GetWidth() / 2 - 1, button->GetHeight() / 3);
        int32_t const cx = button->GetX() + x + button->GetWidth() / 2;
        int32_t const cy = button->GetY() + y + (button->GetHeight() - half) / 2;
        for (int32_t row = 0; row < half; ++row) {
            int32_t const spread = up ? row : half - 1 - row;
            render.FillRect(cx - spread - 1, cy + row, 2 * spread + 2, 1, Rgba(handle.r, handle.g, handle.b, 255));
        }
    };
    arrow(m_slider->GetUpButton(), true);
    arrow(m_slider->GetDownButton(), false);
}

void CComboboxEx::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_flags & CNTRL_HASBITMAP) {
        int const slot = m_state == XGUI_PRESSED ? 1 : m_state == XGUI_HIGHLIGHT ? 2 : m_state == XGUI_DISABLED ? 3 : 0;
        DrawBitmap(m_bitmaps[slot], x, y);
    }
    // The selected entry is drawn inside the closed box by borrowing the same control that stands
    // in the list. Its text area and bitmap flag are changed for this one draw and then put back,
    // so the row picture does not appear in the box.
    if (m_selected) {
        int32_t area[4];
        m_selected->GetTextArea(area[0], area[1], area[2], area[3]);
        m_selected->SetTextArea(m_selArea[0], m_selArea[1], m_selArea[2], m_selArea[3]);
        m_selected->SetPos(m_x + x, m_y + y);
        bool const hadBitmap = (m_selected->GetFlags() & CNTRL_HASBITMAP) != 0;
        m_selected->RemoveFlag(CNTRL_HASBITMAP);
        m_selected->Draw(0, 0);
        if (hadBitmap)
            m_selected->SetFlag(CNTRL_HASBITMAP);
        m_selected->SetTextArea(area[0], area[1], area[2], area[3]);
    }
    if (m_open && m_height > 0) {
        DrawListBkg(x, y);
        int32_t const first = FirstDrawnIndex();
        // With a slider the right frame edge gives way to it. For width 200, frame 4 and slider 16
        // the rows are 180 wide, and 192 without the slider.
        int32_t const rowWidth = m_needsSlider ? m_width - m_frameHeight - m_sliderWidth : m_width - 2 * m_frameHeight;
        for (int32_t r = 0; r < Rows() && first + r < GetItemCount(); ++r) {
            CControlBase* entry = m_entries[size_t(first + r)].get();
            int32_t px = 0;
            int32_t py = 0;
            entry->GetPos(px, py);
            // The row's place is passed to Draw as an offset, so the entry's own position must be
            // 0 meanwhile; it is restored after drawing.
            entry->SetPos(0, 0);
            entry->SetSize(rowWidth, m_height);
            bool const marked = first + r == m_hoverIndex;
            // Set on each draw, so the highlight follows m_hoverIndex alone, whether the mouse or
            // the keys moved it.
            entry->SetState(marked ? XGUI_HIGHLIGHT : XGUI_RELEASED);
            // An entry that shows no highlight picture of its own gets a
            // tint, so that the entry the mouse or the keys mark is seen.
            if (marked && !((entry->GetFlags() & CNTRL_HASBITMAP) && entry->GetStateBitmap(2))) {
                Rgba const ink = m_borderColour.a != 0 ? m_borderColour : Rgba(128, 128, 128, 255);
                Render::Instance().FillRect(m_x + m_frameHeight + x, m_y + m_height + m_frameHeight + y + r * m_height,
                    rowWidth, m_height, Rgba(ink.r, ink.g, ink.b, 56));
            }
            int32_t area[4];
            entry->GetTextArea(area[0], area[1], area[2], area[3]);
            entry->SetTextArea(m_listArea[0], m_listArea[1], m_listArea[2], m_listArea[3]);
            entry->Draw(m_x + m_frameHeight + x, m_y + m_height + m_frameHeight + y + r * m_height);
            entry->SetTextArea(area[0], area[1], area[2], area[3]);
            entry->SetPos(px, py);
        }
        if (m_needsSlider) {
            // Painted first, so that whatever the slider draws itself ends up on top.
            DrawPlainSlider(x, y);
            m_slider->Draw(x, y);
        }
        DrawListBorder(x, y);
    }
    if (m_button && m_button->GetState() != XGUI_HIDDEN)
        m_button->Draw(x, y);
}

void CComboboxEx::PlainSliderArrowsClickable()
{
    // An arrow with the bitmap flag but no pictures tests its clicks against
    // a missing highlight picture and never takes one.
    for (CButton* arrow : { m_slider->GetUpButton(), m_slider->GetDownButton() })
        if (arrow && (arrow->GetFlags() & CNTRL_HASBITMAP) && !arrow->GetStateBitmap(2))
            arrow->RemoveFlag(CNTRL_HASBITMAP);
}

void CComboboxEx::Open()
{
    // The list covers the controls below the box: it must be drawn after
    // them and see the mouse before them, while Tab still goes on from the
    // box's own place.
    if (m_window)
        m_window->LiftCntrl(this, true);
    if (m_window && m_window->GetFocus() != this)
        m_window->SetFocus(this);
    if (m_needsSlider) {
        PlainSliderArrowsClickable();
        m_slider->SetValue(m_selectedIndex);
        // The top index is read back from the slider, so the list and the thumb agree on what the
        // slider accepted.
        m_topIndex = m_slider->GetValue();
    }
    m_open = true;
    // The mark starts on the selected entry, so Enter straight after opening closes the list
    // without a notification.
    m_hoverIndex = m_selectedIndex;
    m_pressedInList = false;
    Invalidate();
}

void CComboboxEx::Close()
{
    // Tested before the flag is cleared, so the window is asked to lower only a box that was
    // raised. Calling this on a closed box is harmless. Repainting is left to the callers.
    if (m_open && m_window)
        m_window->LiftCntrl(this, false);
    m_open = false;
    m_hoverIndex = -1;
    m_pressedInList = false;
    m_openedByPress = false;
}

int32_t CComboboxEx::RowAt(int32_t y) const
{
    int32_t const inside = y - (m_y + m_height) - m_frameHeight;
    // A point above the rows must be refused before dividing, as -3 / 20 would round to row 0.
    if (inside < 0 || m_height < 1)
        return -1;
    int32_t const row = inside / m_height;
    if (row >= Rows())
        return -1;
    // For a box at y 100 with height 20 and frame 4, a point at y 150 lies 26 into the rows, which
    // is row 1; with entry 7 drawn first, that is entry 8.
    int32_t const index = FirstDrawnIndex() + row;
    return index < GetItemCount() ? index : -1;
}

void CComboboxEx::ScrollIntoView(int32_t index)
{
    if (!m_needsSlider || index < 0)
        return;
    int32_t const first = FirstDrawnIndex();
    int32_t top = first;
    // Scrolls by the least that shows the entry. With rows 7 to 11 in view, entry 3 becomes the
    // top, entry 12 moves the top to 8, and entry 9 changes nothing.
    if (index < first)
        top = index;
    else if (index >= first + Rows())
        top = index - Rows() + 1;
    if (top == first)
        return;
    m_slider->SetValue(top);
    m_topIndex = m_slider->GetValue();
}

void CComboboxEx::MoveTo(int32_t index)
{
    int32_t const count = GetItemCount();
    // An empty list has to leave here, because std::clamp is undefined when its upper limit lies
    // below the lower one.
    if (count == 0)
        return;
    index = std::clamp(index, 0, count - 1);
    // In an open list the step only moves the mark, and Enter makes it the selection; in a closed
    // box each step selects and notifies at once.
    if (m_open) {
        m_hoverIndex = index;
        ScrollIntoView(index);
    } else {
        SetSelected(index);
    }
    Invalidate();
}

int32_t CComboboxEx::HandleMouse(intptr_t a, intptr_t b, intptr_t c, void* p)
{
    auto const x = int32_t(a);
    auto const y = int32_t(b);
    // Messages carry the button's current state, so presses and releases are found by comparing
    // with the previous message.
    bool const left = c == 1;
    bool const press = left && !m_leftDown;
    bool const release = !left && m_leftDown;
    m_leftDown = left;
    bool const onBox = m_mouseArea.IsPntInRect(x, y) != 0;

    // The drop button keeps its own pictures up to date; what a press on it
    // does is decided below, for the whole box alike.
    m_inMouse = true;
    int32_t result = m_button->GuiMsgHandler(8, a, b, c, p);
    m_inMouse = false;

    if (m_open) {
        bool onSlider = false;
        // The slider lies inside the list's area and must be asked first, or a click on it would
        // count as a click on a row.
        if (m_needsSlider)
            onSlider = m_slider->GuiMsgHandler(8, a, b, c, nullptr) == MSG_HANDLED;
        if (onSlider) {
            result = MSG_HANDLED;
        } else if (OpenListArea().IsPntInRect(x, y)) {
            int32_t const row = RowAt(y);
            if (press) {
                m_pressedInList = true;
            } else if (release && (m_pressedInList || m_openedByPress)) {
                if (row >= 0)
                    SetSelected(row);
                Close();
                Invalidate();
            }
            // Checked again because Close may just have run, and a closed list must keep its mark
            // at -1.
            if (m_open && row != m_hoverIndex && row >= 0) {
                m_hoverIndex = row;
                Invalidate();
            }
            result = MSG_HANDLED;
        } else if (press && !onBox) {
            // The press closes the list and goes on to what it was aimed at.
            Close();
            Invalidate();
        }
    }
    if (onBox) {
        if (m_state != XGUI_PRESSED && m_state != XGUI_HIDDEN)
            SetState(XGUI_HIGHLIGHT);
        if (press) {
            if (m_open) {
                Close();
            } else {
                Open();
                // Set after Open and not inside it, since keys and the button's command open the
                // list too, with no press to wait for.
                m_openedByPress = true;
            }
            Invalidate();
        }
        result = MSG_HANDLED;
    }
    // Cleared last, because the list handling above still needs both flags to judge this release.
    if (release) {
        m_openedByPress = false;
        m_pressedInList = false;
    }
    return result;
}

void CComboboxEx::TypeAhead(KeyboardEvent const& event)
{
    char32_t const typed = Fold(FirstCodePoint(event.text));
    if (typed == 0)
        return;
    // The search starts at the first entry each time, so repeating a letter stays on the same
    // entry.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (Fold(FirstCodePoint(m_entries[i]->GetText())) != typed)
            continue;
        m_topIndex = static_cast<int32_t>(i);
        m_slider->SetValue(double(i));
        // Unlike the arrow keys, a typed character changes the selection even while the list is
        // open; the mark follows, so Enter confirms the same entry.
        SetSelected(static_cast<int32_t>(i));
        if (m_open)
            m_hoverIndex = static_cast<int32_t>(i);
        Invalidate();
        break;
    }
}

int32_t CComboboxEx::HandleKey(KeyboardEvent const& event)
{
    if (!event.special) {
        TypeAhead(event);
        return MSG_NOT_HANDLED;
    }
    // Either index can be -1. Up and Page Up then go to entry 0, Down reaches 0 by adding one, and
    // steps past either end are cut by MoveTo.
    int32_t const current = m_open ? m_hoverIndex : m_selectedIndex;
    // One row less than the list shows, so one entry stays in view as a guide: 5 rows give steps
    // of 4. At least 1, so a list of one row still moves.
    int32_t const page = std::max(Rows() - 1, 1);
    switch (event.key) {
    case XKEY_UP:
        MoveTo(current < 0 ? 0 : current - 1);
        return MSG_HANDLED;
    case XKEY_DOWN:
        MoveTo(current + 1);
        return MSG_HANDLED;
    case XKEY_PAGEUP:
        MoveTo(current < 0 ? 0 : current - page);
        return MSG_HANDLED;
    case XKEY_PAGEDOWN:
        MoveTo(current < 0 ? page : current + page);
        return MSG_HANDLED;
    case XKEY_HOME:
        MoveTo(0);
        return MSG_HANDLED;
    case XKEY_END:
        MoveTo(GetItemCount() - 1);
        return MSG_HANDLED;
    case XKEY_F4:
        if (m_open) {
            Close();
            Invalidate();
        } else {
            Open();
        }
        return MSG_HANDLED;
    case XKEY_ENTER:
        // While closed, Enter and Escape are left unhandled, so that others can act on them.
        if (!m_open)
            return MSG_NOT_HANDLED;
        if (m_hoverIndex >= 0)
            SetSelected(m_hoverIndex);
        Close();
        Invalidate();
        return MSG_HANDLED;
    case XKEY_ESC:
        if (!m_open)
            return MSG_NOT_HANDLED;
        Close();
        Invalidate();
        return MSG_HANDLED;
    case XKEY_TAB:
        if (m_open) {
            Close();
            Invalidate();
        }
        // Reported as not handled even after closing, so that the key can still move the focus on.
        return MSG_NOT_HANDLED;
    default:
        return MSG_NOT_HANDLED;
    }
}

int32_t CComboboxEx::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p)
{
    // The parts are made together, so this one test also covers the uses of the slider further
    // down.
    if (m_state == XGUI_DISABLED || !m_button)
        return MSG_NOT_HANDLED;
    switch (msg) {
    case 8:
        return HandleMouse(a, b, c, p);
    case 2:
        // The drop button's click by its hotkey or a command; the mouse's own
        // presses open and close the list in HandleMouse.
        if (b != m_id + 10003 || m_inMouse)
            return MSG_NOT_HANDLED;
        if (!m_open && m_window) {
            Open();
        } else {
            Close();
            Invalidate();
        }
        return MSG_NOT_HANDLED;
    case 1:
        // Clicks with these three ids are handed to the slider, after the box has taken the focus
        // if it lacked it.
        if (b >= m_id + 10000 && b <= m_id + 10002 && m_window) {
            if (!m_focus)
                m_window->SetFocus(this);
            if (m_needsSlider)
                return m_slider->GuiMsgHandler(1, a, b, c, nullptr);
        }
        return MSG_NOT_HANDLED;
    case 14:
        if (b == m_id && m_window) {
            if (!m_focus)
                m_window->SetFocus(this);
            if (m_needsSlider) {
                // The slider's value has changed, and the list takes its new top entry from it.
                m_topIndex = m_slider->GetValue();
                Invalidate();
            }
        }
        return MSG_NOT_HANDLED;
    case 17:
        m_focus = c != 0;
        // An open list does not outlive the focus; closing this way leaves the selection as it
        // was.
        if (!m_focus && m_open) {
            Close();
            Invalidate();
        }
        return MSG_NOT_HANDLED;
    case 29:
        if (m_open && m_needsSlider)
            return m_slider->GuiMsgHandler(29, a, b, c, nullptr);
        return MSG_NOT_HANDLED;
    case 0: {
        auto const* event = reinterpret_cast<KeyboardEvent const*>(c);
        // Only presses are used, so letting a key go does not repeat its step.
        if (!m_focus || !event || event->state != KeyboardEvent::Pressed)
            return MSG_NOT_HANDLED;
        return HandleKey(*event);
    }
    default:
        return MSG_NOT_HANDLED;
    }
}

bool CComboboxEx::GetCurrentCursor(int x, int y, std::string& name)
{
    // The list's area counts only while it is open; when false is returned, name is left as it
    // was.
    if (m_mouseArea.IsPntInRect(x, y) || (m_open && OpenListArea().IsPntInRect(x, y))) {
        name = m_cursor;
        return true;
    }
    return false;
}

int32_t CComboboxEx::Destroy()
{
    m_slider.reset();
    m_button.reset();
    m_frame.reset();
    // Also resets the selected pointer and the indexes, so nothing refers to the deleted entries.
    RemoveAll();
    m_open = false;
    return CControlBase::Destroy();
}
