#pragma once

#include "groundwork/gui/controlbase.h"
#include "groundwork/value/rect.h"

#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <vector>

class CTooltip;

// A rectangle of the rendered screen with an ordered list of controls (the
// first drawn first, the last on top; mouse input goes last to first). The
// window lists its controls without owning them. Handlers called from its
// walks may remove controls and destroy the window itself: a walk never
// touches a removed control or a destroyed window afterwards.
//
// A control that leaves the list (RemoveCntrl, RemoveAllCntrl, Destroy, the
// window's deletion, or an add to another window) is let go whole: its
// parent window and id are cleared, and it loses the window's focus and
// lift. A control deleted while listed leaves the list by itself.
class CWindowBase {
public:
    CWindowBase();
    virtual ~CWindowBase();
    CWindowBase(CWindowBase const&) = delete;
    CWindowBase& operator=(CWindowBase const&) = delete;

    virtual int32_t Enable(int32_t flag);
    virtual int32_t ShowWindow();
    virtual int32_t HideWindow();
    virtual int32_t SetSize(int32_t width, int32_t height);
    // Draws the window and its controls; may report a shown tooltip.
    virtual void Draw(CTooltip*& tooltip);
    virtual void InvalidateRect(CRect const* rect);
    virtual void Invalidate();
    virtual bool GetCurrentCursor(int x, int y, std::string& cursor);
    virtual int32_t HitTest(int32_t x, int32_t y);
    virtual void SetDragArea(CRect const& area);
    virtual void GetDragArea(CRect& area) const;

    int32_t Create(
        std::string const& fileName, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags);
    int32_t SetPos(int32_t x, int32_t y);
    int32_t GetPos(int32_t& x, int32_t& y) const;
    int32_t GetSize(int32_t& width, int32_t& height) const;
    [[nodiscard]] int32_t GetX() const { return m_x; }
    [[nodiscard]] int32_t GetY() const { return m_y; }
    [[nodiscard]] int32_t GetWidth() const { return m_width; }
    [[nodiscard]] int32_t GetHeight() const { return m_height; }
    void SetParentId(int32_t id) { m_parentId = id; }
    [[nodiscard]] int32_t GetParentId() const { return m_parentId; }
    void SetID(int32_t id);
    [[nodiscard]] int32_t GetID() const { return m_id; }
    [[nodiscard]] std::string GetResID() const { return m_resId; }
    void SetResID(std::string const& id) { m_resId = id; }
    [[nodiscard]] std::string GetFileName() const { return m_fileName; }
    int32_t SetFlag(int32_t flags);
    int32_t RemoveFlag(int32_t flags);
    int32_t SetFrameFlag(int32_t flags);
    [[nodiscard]] int32_t GetFlags() const { return m_flags; }
    [[nodiscard]] int32_t GetFrameFlags() const { return m_frameFlags; }
    [[nodiscard]] bool IsHidden() const { return (m_flags & XWIN_ISHIDDEN) != 0; }
    [[nodiscard]] bool IsActive() const { return m_active != 0; }
    // 1 when the flags, read unsigned, are at most 0x80000000.
    explicit operator int() const { return static_cast<uint32_t>(m_flags) <= 0x80000000u ? 1 : 0; }

    void SetDirtyRegion() { m_extentDirty = true; }
    // Whether the window's extent (window and controls) meets the dirty region.
    bool IsWindowRegionDirty();
    void EnableSendEvents(bool on) { m_sendEvents = on; }
    int32_t StaticWindowCntrls(int32_t on);

    // A control listed by another window is taken out of it first. When that
    // removal's focus-lost handler deletes this window or the control, or
    // lists the control in a window, the add ends there: the handler's
    // choice stands, and a control is never listed by two windows.
    int32_t AddCntrl(CControlBase* control, int32_t flags);
    // Room for `count` more controls, for builders that add many at once.
    void ReserveCntrls(size_t count) { m_controls.reserve(m_controls.size() + count); }
    int32_t AddCntrlAfter(CControlBase* control, CControlBase* anchor);
    int32_t AddCntrlBefore(CControlBase* control, CControlBase* anchor);
    // 0 when the window does not list the control. A control that held the
    // focus is first told that it lost it (17 with 0), as a change of focus
    // tells it, while it is still in the window.
    int32_t RemoveCntrl(CControlBase* control);
    // Lets every control go; the one that held the focus is told that it
    // lost it once it has no window. A window's destructor tells it nothing
    // (see ReleaseAllQuietly).
    int32_t RemoveAllCntrl();
    [[nodiscard]] bool CntrlExists(CControlBase const* control) const;
    // The first control with that id, or null.
    [[nodiscard]] CControlBase* GetCntrl(int32_t id) const;
    [[nodiscard]] int32_t NumCntrls() const { return static_cast<int32_t>(m_controls.size()); }
    // Index order, for callers that walk the list themselves.
    [[nodiscard]] CControlBase* CntrlAt(int32_t index) const;
    [[nodiscard]] CControlBase* GetFocus() const { return m_focus; }
    // Draws a listed control after all the others and offers it the mouse
    // before them (an open drop-down list lies over the controls below it)
    // while it keeps its place in the list, whose order Tab follows. One
    // control at a time; `on` false ends it for that control only, and
    // removing the control ends it too.
    void LiftCntrl(CControlBase const* control, bool on);

    int32_t SetFocus(CControlBase* control);
    // Asks the manager to raise the window (GUI message 18).
    int32_t ToFront();
    virtual int32_t GuiMsgHandler(int32_t msg, intptr_t p1, intptr_t p2, intptr_t p3, void* data);
    void OnGuiMsg(std::list<std::string> const& texts);
    bool Clone(CWindowBase& other);
    virtual int32_t Destroy();

protected:
    struct Entry {
        CControlBase* control;
        uint64_t serial;
    };
    // One walk over a copy of the control list. Entries removed meanwhile are
    // skipped (Listed), and once the window is destroyed `alive` is false and
    // the walk must not touch the window or the copy again. Walks that draw
    // or hand out the mouse pass `stacked` and see the lifted control last.
    class Walk {
    public:
        explicit Walk(CWindowBase* window, bool stacked = false);
        ~Walk();
        Walk(Walk const&) = delete;
        Walk& operator=(Walk const&) = delete;
        [[nodiscard]] bool Alive() const { return m_alive; }
        [[nodiscard]] size_t Size() const { return m_alive ? m_list->size() : 0; }
        // The control of entry i while it is still in the window, else null.
        [[nodiscard]] CControlBase* Listed(size_t i) const;

    private:
        friend class CWindowBase;
        CWindowBase* m_window;
        Walk* m_outer;
        std::vector<Entry>* m_list;
        bool m_alive { true };
    };
    void PostVisibility(char const* value);
    void Center();
    // ShowWindow and HideWindow for a caller that has just invalidated the
    // window and its controls itself: `repaint` false leaves out a second
    // invalidation of them.
    int32_t Show(bool repaint);
    int32_t Hide(bool repaint);
    // For the destructors of windows: every control is let go, and the
    // focused one is not told. By then a derived window's part is gone, and a
    // focus-lost handler that called into it would reach a destroyed object;
    // Destroy, called on the whole window, tells it. The control still
    // learns through SetParent that it has no window.
    void ReleaseAllQuietly() { ReleaseAll(false); }

    int32_t m_width { 0 };
    int32_t m_height { 0 };
    int32_t m_id { 0 };
    int32_t m_flags { 0 };
    int32_t m_staticControls { 0 };
    int32_t m_frameFlags { 0 };
    int32_t m_parentId { -1 };
    std::string m_resId;
    CRect m_dragArea;
    bool m_extentDirty { true };
    CRect m_extent;
    CRect m_rect;
    int32_t m_x { 0 };
    int32_t m_y { 0 };
    int32_t m_active { 0 };
    CControlBase* m_focus { nullptr };
    std::vector<Entry> m_controls;
    bool m_sendEvents { true };
    std::string m_fileName;

private:
    friend class CControlBase;

    enum class Place : uint8_t { First, Last, After, Before };
    // Lists the control first, last, or after or before `anchor` (last when
    // this window does not list the anchor), taking it out of another window
    // that lists it first.
    void Insert(CControlBase* control, Place place, CControlBase const* anchor);
    // The control has left the list: it keeps nothing of this window.
    void Release(CControlBase* control);
    // Empties the list; the control that held the focus is told afterwards
    // when `tellFocus`.
    void ReleaseAll(bool tellFocus);
    // From the destructor of a listed control: its entries go, with no call
    // to it.
    void Forget(CControlBase const* control);
    int32_t HandleKeyboard(intptr_t p1, intptr_t p2, intptr_t p3);
    int32_t HandleMouse(intptr_t p1, intptr_t p2, intptr_t p3);

    uint64_t m_nextSerial { 1 };
    // Serial of the lifted control, 0 for none; serials are never reused, so
    // a control removed meanwhile is simply not found.
    uint64_t m_lifted { 0 };
    Walk* m_walks { nullptr };
    // Reused copies of the control list, one per nesting depth of walks, so
    // that a frame allocates nothing once they have grown.
    std::deque<std::vector<Entry>> m_snapshots;
    size_t m_snapshotDepth { 0 };
};
