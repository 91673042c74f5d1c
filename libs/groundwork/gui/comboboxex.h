#pragma once

#include "groundwork/gui/controlbase.h"
#include "groundwork/value/rect.h"

#include <memory>
#include <string>
#include <vector>

class CButton;
class KeyboardEvent;
class CStatic;
class SliderEx;

// A drop-down list box: a closed box showing the selected entry, a drop
// button at its right end and, while open, a list of entries below it (one
// row of the box's height each) with a frame and, when they do not fit, a
// slider. Every entry is a control the box owns (usually a static text). A
// change of selection is notified as 15 (box id, messaging value).
//
// The drop button (id + 10003), the slider (the box's id) and the frame
// static carry the box's id as messaging value, so their notifications come
// back to the box and never reach the dialog's callback. Neither copied nor
// moved: it owns its parts and entries.
//
// A press on the box or its drop button opens the list (and closes an open
// one); the press may be held and let go on an entry. While open the box is
// the top control of its window, so the list lies over the controls below
// it; a box that leaves its window closes its list first. With the focus:
// Up, Down, Home, End, Page Up and Page Down move the selection of a closed
// box and the marked entry of an open list, Enter takes the marked entry,
// Escape closes without a change, F4 opens and closes, a typed character
// finds the first entry starting with it. The wheel scrolls an open list. A
// list without a frame picture gets the box's background and border, and a
// slider without pictures a plain track and thumb.
class CComboboxEx : public CControlBase {
public:
    using CControlBase::Create;
    CComboboxEx();
    ~CComboboxEx() override;
    CComboboxEx(CComboboxEx const&) = delete;
    CComboboxEx& operator=(CComboboxEx const&) = delete;

    int32_t Destroy() override;
    int32_t SetPos(int32_t x, int32_t y) override;
    int32_t SetSize(int32_t w, int32_t h) override;
    int32_t SetParent(int32_t id, CWindowBase* window) override;
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    void Invalidate() override;
    int32_t SetState(int32_t s) override;
    bool GetCurrentCursor(int x, int y, std::string& name) override;

    // 0 for a height below 1 (the rows are the box's height) or when the
    // base creation fails; the parts are then not made, and every other
    // operation does nothing. The list height is cut to whole rows.
    int32_t Create(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t listHeight,
        int32_t buttonWidth, int32_t sliderWidth, int32_t sliderExtra, SpecialKey hotkey, int32_t flags);

    // The box owns what is added; 0 for a null entry.
    int32_t Add(CControlBase* entry);
    int32_t Add(std::vector<CControlBase*>& entries);
    int32_t Add(char const* text);
    int32_t Add(std::vector<std::string> texts);
    int32_t RemoveAll();
    // 1 for the current index (nothing sent) or a new one (notified); -1
    // clears the selection. 0, nothing changed, out of range.
    int32_t SetSelected(int32_t index) override;
    [[nodiscard]] int32_t GetSelected() const override { return m_selectedIndex; }
    // The first entry whose text is exactly `text`.
    bool SetSelected(char const* text);
    [[nodiscard]] CControlBase* GetSelectedControl() const { return m_selected; }
    [[nodiscard]] int GetSelectedIndex() const { return m_selectedIndex; }
    [[nodiscard]] int32_t GetItemCount() const { return static_cast<int32_t>(m_entries.size()); }
    void SetDroplistFlags(int32_t flags) { m_dropListFlags = flags; }
    [[nodiscard]] int32_t GetDroplistFlags() const { return m_dropListFlags; }
    [[nodiscard]] CRect const& GetDropListArea() const { return m_dropListArea; }
    // -1 width: the box less its button; -1 height: the box's.
    void SetSelItemTextArea(int32_t left, int32_t top, int32_t width, int32_t height);
    void SetListItemTextArea(int32_t left, int32_t top, int32_t width, int32_t height);
    // Not owned; every entry gets them.
    void SetListBitmap(BitmapClip const* b0, BitmapClip const* b1, BitmapClip const* b2, BitmapClip const* b3);
    void SetFrameBitmap(BitmapClip const* clip);
    void SetFrameHeight(int32_t height);
    void SetFixedMode(int on);

    [[nodiscard]] bool IsOpen() const { return m_open; }
    [[nodiscard]] bool NeedsSlider() const { return m_needsSlider; }
    [[nodiscard]] int32_t GetListHeight() const { return m_listHeight; }
    [[nodiscard]] int32_t GetTopIndex() const { return m_topIndex; }
    // The first entry the open list draws: the top index, kept so that the
    // rows stay full when the slider is needed.
    [[nodiscard]] int32_t FirstDrawnIndex() const;
    [[nodiscard]] CButton* GetDropButton() const { return m_button.get(); }
    [[nodiscard]] SliderEx* GetSlider() const { return m_slider.get(); }
    [[nodiscard]] CStatic* GetFrameStatic() const { return m_frame.get(); }

    // The hovered or key-marked entry of the open list, -1 for none.
    [[nodiscard]] int GetMarkedIndex() const { return m_hoverIndex; }
    // Where the open list shows: its rows (or the whole list height once the
    // slider is needed) and the frame.
    [[nodiscard]] CRect OpenListArea() const;

private:
    void UpdateList();
    void UpdateAreas();
    void Open();
    void Close();
    void PlainSliderArrowsClickable();
    int32_t HandleMouse(intptr_t a, intptr_t b, intptr_t c, void* p);
    int32_t HandleKey(KeyboardEvent const& event);
    void TypeAhead(KeyboardEvent const& event);
    // Marks (open) or selects (closed) `index`, cut to the entries, and
    // scrolls it into the open list.
    void MoveTo(int32_t index);
    void ScrollIntoView(int32_t index);
    [[nodiscard]] int32_t RowAt(int32_t y) const;
    [[nodiscard]] int32_t VisibleRowsHeight() const;
    void DrawListBkg(int32_t x, int32_t y);
    void DrawListBorder(int32_t x, int32_t y) const;
    void DrawPlainSlider(int32_t x, int32_t y) const;
    [[nodiscard]] int32_t Rows() const { return m_height > 0 ? m_listHeight / m_height : 0; }

    std::unique_ptr<SliderEx> m_slider;
    std::unique_ptr<CButton> m_button;
    std::unique_ptr<CStatic> m_frame;
    CRect m_dropListArea;
    CControlBase* m_selected { nullptr };
    int32_t m_listHeight { 0 };
    int32_t m_buttonWidth { 0 };
    int32_t m_sliderWidth { 0 };
    int m_selectedIndex { -1 };
    int32_t m_topIndex { 0 };
    bool m_needsSlider { false };
    int m_hoverIndex { -1 };
    bool m_open { false };
    bool m_focus { false };
    bool m_fixedMode { false };
    bool m_pressedInList { false };
    // The left button as the last mouse message had it, for its edges.
    bool m_leftDown { false };
    // The list opened on a press still held: letting go on an entry takes it.
    bool m_openedByPress { false };
    // The drop button's release notification during the box's own mouse
    // handling: the press already opened or closed the list.
    bool m_inMouse { false };
    int32_t m_dropListFlags { 0 };
    int32_t m_frameHeight { 0 };
    std::vector<std::unique_ptr<CControlBase>> m_entries;
    int32_t m_selArea[4] {};
    int32_t m_listArea[4] {};
    BitmapClip const* m_listBitmaps[4] {};
    BitmapClip const* m_frameBitmap { nullptr };
};
