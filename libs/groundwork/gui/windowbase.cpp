/*
 * Keeps a window's list of controls and passes input, focus and messages on to them. List order is
 * stacking order: the last entry lies on top unless another is lifted, so mouse, cursor and hit
 * tests walk backwards, while keys go forwards. Handlers may change the list or delete the window,
 * so message loops run over a Walk, a snapshot that looks each entry up again by its serial and
 * knows whether the window still lives. After a handler returns, members may be touched only once
 * Alive() has confirmed that. An answer of 0 means the message was taken, 1 that it may go on.
 */
#include "groundwork/gui/windowbase.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/keyboard.h"
#include "groundwork/gui/keyboardevent.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/msgcoord/message.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/render.h"

#include <algorithm>

// Nested walks each take the next buffer at m_snapshotDepth and link to the walk outside them
// through m_outer. Buffers are reused from walk to walk. Outer walks hold pointers into
// m_snapshots, so growing it must not move the buffers it already has.
CWindowBase::Walk::Walk(CWindowBase* window, bool stacked)
    : m_window(window)
    , m_outer(window->m_walks)
{
    window->m_walks = this;
    if (window->m_snapshots.size() <= window->m_snapshotDepth)
        window->m_snapshots.emplace_back();
    m_list = &window->m_snapshots[window->m_snapshotDepth++];
    m_list->assign(window->m_controls.begin(), window->m_controls.end());
    // With B lifted, A B C D becomes A C D B: the lifted control comes last and the others keep
    // their order. Only the snapshot changes, not m_controls.
    if (stacked && window->m_lifted != 0) {
        auto const lifted = std::find_if(
            m_list->begin(), m_list->end(), [serial = window->m_lifted](Entry const& e) { return e.serial == serial; });
        if (lifted != m_list->end())
            std::rotate(lifted, lifted + 1, m_list->end());
    }
}

// A dead window's members are gone, so nothing is unwound then. Otherwise walks must end in
// reverse order of their start, as nested scopes do, or a buffer still in use would be handed out
// again.
CWindowBase::Walk::~Walk()
{
    if (!m_alive)
        return;
    --m_window->m_snapshotDepth;
    m_window->m_walks = m_outer;
}

// Null means that the entry was removed or the window died, so callers skip it. A control removed
// and added again meanwhile has a new serial and also gives null.
CControlBase* CWindowBase::Walk::Listed(size_t i) const
{
    if (!m_alive || i >= m_list->size())
        return nullptr;
    Entry const& entry = (*m_list)[i];
    // A walk seldom changes the list: the entry then still stands at its
    // index, and serials are never reused.
    std::vector<Entry> const& controls = m_window->m_controls;
    if (i < controls.size() && controls[i].serial == entry.serial)
        return controls[i].control;
    for (Entry const& current : controls)
        if (current.serial == entry.serial)
            return current.control;
    return nullptr;
}

CWindowBase::CWindowBase() = default;

CWindowBase::~CWindowBase()
{
    for (Walk* walk = m_walks; walk; walk = walk->m_outer)
        walk->m_alive = false;
    // A window deleted with controls still listed (its Destroy not called)
    // lets them go all the same.
    ReleaseAll(false);
}

int32_t CWindowBase::Enable(int32_t flag)
{
    // Message 19 under the window's own id: flag 1 releases the controls, any other value disables
    // them. GuiMsgHandler turns messages away while the window is hidden, so the controls' states
    // then stay as they are.
    GuiMsgHandler(19, m_id, 0, flag, nullptr);
    return 1;
}

void CWindowBase::PostVisibility(char const* value)
{
    msgcoord::Message message("Gui");
    message.AddArgument(m_resId);
    message.AddArgument("visibility");
    message.AddArgument(value);
    msgcoord::Coordinator::Instance().SendAsync(std::move(message));
}

int32_t CWindowBase::ShowWindow() { return Show(true); }

int32_t CWindowBase::HideWindow() { return Hide(true); }

int32_t CWindowBase::Show(bool repaint)
{
    for (Entry const& entry : m_controls)
        if (entry.control->GetState() == XGUI_HIGHLIGHT)
            entry.control->SetState(XGUI_RELEASED);
    // Cleared before Invalidate, which in CWindow does nothing for a hidden window; Hide sets the
    // flag after Invalidate for the same reason.
    m_flags &= ~XWIN_ISHIDDEN;
    if (repaint)
        Invalidate();
    m_extentDirty = true;
    // The next frame hands the pointer's state to the window's controls even
    // if the pointer rests: a button that appears under it must see it arrive
    // before a press, or the first click on it is taken for a press from elsewhere.
    if (glb && glb->mouse)
        glb->mouse->MakeDirty();
    if (m_sendEvents)
        PostVisibility("true");
    return 1;
}

int32_t CWindowBase::Hide(bool repaint)
{
    if (repaint)
        Invalidate();
    m_flags |= XWIN_ISHIDDEN;
    m_extentDirty = true;
    Walk walk(this);
    for (size_t i = 0; i < walk.Size(); ++i)
        if (CControlBase* control = walk.Listed(i))
            control->LoseHotKey();
    // The controls' own code ran above, so m_sendEvents is read only if the window survived it.
    if (!walk.Alive())
        return 1;
    if (m_sendEvents)
        PostVisibility("false");
    return 1;
}

void CWindowBase::Center()
{
    if (!glb || !glb->mouse)
        return;
    Render& render = Render::Instance();
    // Half of the space left over: width 200 on an active width of 800 gives x = 300. A window
    // larger than the screen gets a negative position.
    m_x = (render.GetActiveWidth() - m_width) / 2;
    m_y = (render.GetActiveHeight() - m_height) / 2;
}

int32_t CWindowBase::SetSize(int32_t width, int32_t height)
{
    // The old area is marked before size and centring change it, the new one afterwards; without
    // the first, remains of a larger window could stay on screen.
    Render::Instance().InvalidateArea(m_x, m_y, m_width, m_height);
    m_width = width;
    m_height = height;
    if (m_flags & XWIN_CENTER)
        Center();
    Render::Instance().InvalidateArea(m_x, m_y, m_width, m_height);
    Invalidate();
    m_rect.SetXYWH(m_x, m_y, m_width, m_height);
    m_extentDirty = true;
    return 1;
}

void CWindowBase::Draw(CTooltip*&) { }

void CWindowBase::InvalidateRect(CRect const*) { }

void CWindowBase::Invalidate() { }

bool CWindowBase::GetCurrentCursor(int x, int y, std::string& cursor)
{
    Walk walk(this, true);
    for (size_t i = walk.Size(); i-- > 0;) {
        CControlBase* control = walk.Listed(i);
        if (control && control->GetCurrentCursor(x - m_x, y - m_y, cursor))
            return true;
        if (!walk.Alive())
            return false;
    }
    return false;
}

// Controls are asked only for points inside m_rect, so a part that sticks out of the window is not
// hit. A point that no control claims counts as HIT_ON, the window itself.
int32_t CWindowBase::HitTest(int32_t x, int32_t y)
{
    if (IsHidden() || !m_rect.IsPntInRect(x, y))
        return HIT_NONE;
    Walk walk(this, true);
    for (size_t i = walk.Size(); i-- > 0;) {
        CControlBase* control = walk.Listed(i);
        if (!control)
            continue;
        int32_t const answer = control->HitTest(x - m_x, y - m_y);
        if (answer != HIT_NONE)
            return answer;
        if (!walk.Alive())
            return HIT_NONE;
    }
    return HIT_ON;
}

void CWindowBase::SetDragArea(CRect const& area) { m_dragArea = area; }

void CWindowBase::GetDragArea(CRect& area) const { area = m_dragArea; }

int32_t CWindowBase::Create(
    std::string const& fileName, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags)
{
    m_fileName = fileName;
    m_id = id;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_flags = flags;
    if (flags & XWIN_CENTER)
        Center();
    m_rect.SetXYWH(m_x, m_y, m_width, m_height);
    m_focus = nullptr;
    m_staticControls = 0;
    m_active = 1;
    m_extentDirty = true;
    return 1;
}

int32_t CWindowBase::SetPos(int32_t x, int32_t y)
{
    // Invalidate works from the current position, so it runs once for the place left and once for
    // the new one.
    Invalidate();
    m_x = x;
    m_y = y;
    Invalidate();
    m_rect.SetXYWH(m_x, m_y, m_width, m_height);
    m_extentDirty = true;
    return 1;
}

int32_t CWindowBase::GetPos(int32_t& x, int32_t& y) const
{
    x = m_x;
    y = m_y;
    return 1;
}

int32_t CWindowBase::GetSize(int32_t& width, int32_t& height) const
{
    width = m_width;
    height = m_height;
    return 1;
}

void CWindowBase::SetID(int32_t id)
{
    m_id = id;
    for (Entry const& entry : m_controls)
        entry.control->SetParent(id, this);
}

int32_t CWindowBase::SetFlag(int32_t flags)
{
    m_flags |= flags;
    m_extentDirty = true;
    return 1;
}

int32_t CWindowBase::RemoveFlag(int32_t flags)
{
    m_flags &= ~flags;
    m_extentDirty = true;
    return 1;
}

int32_t CWindowBase::SetFrameFlag(int32_t flags)
{
    m_frameFlags |= flags;
    m_extentDirty = true;
    return 1;
}

bool CWindowBase::IsWindowRegionDirty()
{
    // The extent is the window joined with its controls, which may stick out, and is kept until
    // m_extentDirty is set again. A window at 100, 50 of size 200 by 100 with a control at 190,
    // -10 of size 30 by 20 gives left 100, top 40, right 320, bottom 150.
    if (m_extentDirty) {
        int32_t left = m_x;
        int32_t top = m_y;
        int32_t right = m_x + m_width;
        int32_t bottom = m_y + m_height;
        for (Entry const& entry : m_controls) {
            int32_t cx = 0;
            int32_t cy = 0;
            int32_t cw = 0;
            int32_t ch = 0;
            entry.control->GetPos(cx, cy);
            entry.control->GetSize(cw, ch);
            left = std::min(left, m_x + cx);
            top = std::min(top, m_y + cy);
            right = std::max(right, m_x + cx + cw);
            bottom = std::max(bottom, m_y + cy + ch);
        }
        m_extent.Set(left, top, right, bottom);
        m_extentDirty = false;
    }
    return Render::Instance().GetClipRegion().IsWithinRegion(
        { m_extent.left, m_extent.top, m_extent.Width(), m_extent.Height() });
}

int32_t CWindowBase::StaticWindowCntrls(int32_t on)
{
    m_staticControls = on;
    m_focus = nullptr;
    return 1;
}

// In a list A B C, After B gives index 2 and Before B gives 1; an anchor that is not found leaves
// the control at the end. A control this window already lists gets a second entry with its own
// serial.
void CWindowBase::Insert(CControlBase* control, Place place, CControlBase const* anchor)
{
    // A control has one parent window, so one window lists it.
    if (CWindowBase* const listing = control->m_listedIn; listing && listing != this) {
        // A focused control is told that it lost the focus there, and its
        // handler may delete this window or the control, or list the control
        // again: then nothing is left to add, and where it went it stays.
        Walk walk(this);
        CControlBase::Watch watch(control);
        listing->RemoveCntrl(control);
        if (!walk.Alive() || !watch.Alive() || control->m_listedIn)
            return;
    }
    // Found after the removal: its handler may have changed this list too.
    size_t index = place == Place::First ? 0 : m_controls.size();
    if (place == Place::After || place == Place::Before)
        for (size_t i = 0; i < m_controls.size(); ++i)
            if (m_controls[i].control == anchor) {
                index = place == Place::After ? i + 1 : i;
                break;
            }
    m_controls.insert(m_controls.begin() + static_cast<ptrdiff_t>(index), Entry { control, m_nextSerial++ });
    m_extentDirty = true;
    control->m_listedIn = this;
    control->SetParent(m_id, this);
}

void CWindowBase::Release(CControlBase* control)
{
    if (control == m_focus)
        m_focus = nullptr;
    control->m_listedIn = nullptr;
    // A control given another window by hand keeps it.
    if (control->GetParentWindow() == this)
        control->SetParent(0, nullptr);
}

void CWindowBase::ReleaseAll(bool tellFocus)
{
    // SetFocus does not check that its control is listed, so m_focus is told only when it is found
    // in the list.
    CControlBase* const focus = tellFocus && CntrlExists(m_focus) ? m_focus : nullptr;
    // From a copy: a control's SetParent runs with the list already empty.
    std::vector<Entry> taken;
    taken.swap(m_controls);
    m_focus = nullptr;
    m_lifted = 0;
    m_extentDirty = true;
    for (Entry const& entry : taken)
        Release(entry.control);
    // The emptied vector goes back to keep its capacity, unless a SetParent call has listed
    // controls meanwhile; those stay.
    if (m_controls.empty()) {
        taken.clear();
        m_controls.swap(taken);
    }
    // Told last, with no window left to it: nothing the control sends
    // reaches the window it left.
    if (focus)
        focus->GuiMsgHandler(17, 0, 0, 0, nullptr);
}

// Calls nothing on the control, only compares its address, and drops all its entries, where
// RemoveCntrl drops one. m_lifted is settled first, because its serial is looked up in entries
// that are about to go.
void CWindowBase::Forget(CControlBase const* control)
{
    for (Entry const& entry : m_controls)
        if (entry.control == control && entry.serial == m_lifted)
            m_lifted = 0;
    std::erase_if(m_controls, [control](Entry const& e) { return e.control == control; });
    if (control == m_focus)
        m_focus = nullptr;
    m_extentDirty = true;
}

int32_t CWindowBase::AddCntrl(CControlBase* control, int32_t flags)
{
    if (!control)
        return 1;
    // First puts the control at the bottom of the stack: drawn before the others and asked about
    // the mouse after them.
    Insert(control, (flags & XWIN_ZORDERFIRST) ? Place::First : Place::Last, nullptr);
    return 1;
}

int32_t CWindowBase::AddCntrlAfter(CControlBase* control, CControlBase* anchor)
{
    if (!control)
        return 0;
    Insert(control, Place::After, anchor);
    return 1;
}

int32_t CWindowBase::AddCntrlBefore(CControlBase* control, CControlBase* anchor)
{
    if (!control)
        return 0;
    Insert(control, Place::Before, anchor);
    return 1;
}

int32_t CWindowBase::RemoveCntrl(CControlBase* control)
{
    bool const focused = control && control == m_focus;
    // Cleared first, so the handler called below already finds the window without a focus.
    if (focused)
        m_focus = nullptr;
    auto found = std::find_if(
        m_controls.begin(), m_controls.end(), [control](Entry const& e) { return e.control == control; });
    if (found == m_controls.end())
        return 0;
    if (focused) {
        // Told while still listed, as a change of focus tells it: what it
        // sends about it reaches this window.
        uint64_t const serial = found->serial;
        Walk walk(this);
        control->GuiMsgHandler(17, 0, 0, 0, nullptr);
        if (!walk.Alive())
            return 1;
        // The handler may have changed the list, or taken the control out.
        found = std::find_if(
            m_controls.begin(), m_controls.end(), [serial](Entry const& e) { return e.serial == serial; });
        // The handler took this entry out itself, which counts as success. An entry it added for
        // the same control has another serial and stays.
        if (found == m_controls.end())
            return 1;
    }
    if (found->serial == m_lifted)
        m_lifted = 0;
    m_controls.erase(found);
    m_extentDirty = true;
    // A control listed twice keeps its window until its last entry goes.
    if (!CntrlExists(control))
        Release(control);
    return 1;
}

int32_t CWindowBase::RemoveAllCntrl()
{
    ReleaseAll(true);
    return 1;
}

bool CWindowBase::CntrlExists(CControlBase const* control) const
{
    return std::any_of(
        m_controls.begin(), m_controls.end(), [control](Entry const& e) { return e.control == control; });
}

CControlBase* CWindowBase::GetCntrl(int32_t id) const
{
    for (Entry const& entry : m_controls)
        if (entry.control->GetID() == id)
            return entry.control;
    return nullptr;
}

CControlBase* CWindowBase::CntrlAt(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_controls.size() ? m_controls[static_cast<size_t>(index)].control
                                                                        : nullptr;
}

void CWindowBase::LiftCntrl(CControlBase const* control, bool on)
{
    auto const found = std::find_if(
        m_controls.begin(), m_controls.end(), [control](Entry const& e) { return e.control == control; });
    if (found == m_controls.end())
        return;
    // One control is lifted at a time, remembered by its serial; lowering a control that is not
    // the lifted one changes nothing.
    if (on)
        m_lifted = found->serial;
    else if (found->serial == m_lifted)
        m_lifted = 0;
}

int32_t CWindowBase::SetFocus(CControlBase* control)
{
    // Stored before the messages go out, so handlers see the new focus; null takes it from all
    // controls. The loop compares with the parameter and not with m_focus, since a handler may
    // move the focus or delete the window.
    m_focus = control;
    Walk walk(this);
    for (size_t i = 0; i < walk.Size(); ++i) {
        CControlBase* current = walk.Listed(i);
        if (!current)
            continue;
        bool const focused = current == control;
        // Keys still queued were typed before this control had the focus, so it must not receive
        // them.
        if (focused && glb && glb->keyboard)
            glb->keyboard->ClearEventQueue();
        current->GuiMsgHandler(17, 0, 0, focused ? 1 : 0, nullptr);
    }
    return 1;
}

int32_t CWindowBase::ToFront()
{
    // With b at 0 the manager queues the request, so its window list is not reordered during this
    // call.
    if (glb && glb->windowManager)
        glb->windowManager->SendGUIMessage(18, this, 0, 0, nullptr);
    return 1;
}

namespace {

bool IsTabStop(CControlBase const* control)
{
    return (control->GetFlags() & CNTRL_TABSTOP) && (control->GetState() & 2);
}

} // namespace

int32_t CWindowBase::HandleKeyboard(intptr_t p1, intptr_t p2, intptr_t p3)
{
    auto const* event = reinterpret_cast<KeyboardEvent const*>(p3);
    if (!event)
        return 1;
    // Tab moves on from m_focus in list order: with tab stops A, B and C and the focus on B, C is
    // next; from C nothing later is found and the search starts over at A. If m_focus is not
    // listed, passed stays false and the focus does not move.
    if (event->special && event->key == XKEY_TAB && event->state == KeyboardEvent::Pressed && m_focus) {
        Walk walk(this);
        bool passed = false;
        bool moved = false;
        for (size_t i = 0; i < walk.Size() && !moved; ++i) {
            CControlBase* control = walk.Listed(i);
            if (!control)
                continue;
            if (!passed) {
                passed = control == m_focus;
                continue;
            }
            if (IsTabStop(control)) {
                control->GuiMsgHandler(0, p1, p2, p3, nullptr);
                if (!walk.Alive())
                    return 1;
                if (CntrlExists(control))
                    SetFocus(control);
                moved = true;
            }
        }
        if (!walk.Alive())
            return 1;
        if (passed && !moved) {
            CControlBase* losing = m_focus;
            losing->GuiMsgHandler(17, 0, 0, 0, nullptr);
            if (!walk.Alive())
                return 1;
            m_focus = nullptr;
            for (Entry const& entry : m_controls)
                if (IsTabStop(entry.control)) {
                    // The loop must end here: SetFocus calls handlers that may change m_controls,
                    // which would break the iteration.
                    SetFocus(entry.control);
                    break;
                }
            if (!walk.Alive())
                return 1;
        }
    }
    CControlBase* focus = m_focus;
    // A focused tab stop gets the key alone. Esc, and Enter unless the control is multi-line, are
    // instead offered to the controls in list order until one answers 0, so they can reach a
    // control without the focus. The same happens to every key when no tab stop has the focus.
    if (focus && (focus->GetFlags() & CNTRL_TABSTOP) && !(event->special && event->key == XKEY_ESC)
        && !(event->special && event->key == XKEY_ENTER && !(focus->GetFlags() & CNTRL_MULTILINE)))
        return focus->GuiMsgHandler(0, p1, p2, p3, nullptr);
    Walk walk(this);
    for (size_t i = 0; i < walk.Size(); ++i) {
        CControlBase* control = walk.Listed(i);
        if (control && control->GuiMsgHandler(0, p1, p2, p3, nullptr) == 0)
            return 0;
    }
    return 1;
}

int32_t CWindowBase::HandleMouse(intptr_t p1, intptr_t p2, intptr_t p3)
{
    int32_t const x = static_cast<int32_t>(p1);
    int32_t const y = static_cast<int32_t>(p2);
    bool const inside = m_rect.IsPntInRect(x, y) != 0;
    if (!inside && p3 == 1 && glb && glb->windowManager)
        glb->windowManager->SendGUIMessage(28, this, 0, 0, nullptr);
    if (!m_staticControls) {
        Walk walk(this, true);
        size_t taker = walk.Size();
        // The origin is fixed for the whole walk, so a handler that moves the window does not
        // shift the coordinates of the controls asked after it.
        int32_t const wx = m_x;
        int32_t const wy = m_y;
        for (size_t i = walk.Size(); i-- > 0;) {
            CControlBase* control = walk.Listed(i);
            if (!control)
                continue;
            // The pair -1, -1 stands for no position and passes unshifted. Otherwise a window at
            // 100, 50 turns 130, 70 into 30, 20.
            intptr_t const cx = x == -1 && y == -1 ? -1 : x - wx;
            intptr_t const cy = x == -1 && y == -1 ? -1 : y - wy;
            if (control->GuiMsgHandler(8, cx, cy, p3, nullptr) == 0) {
                taker = i;
                break;
            }
            if (!walk.Alive())
                return 1;
        }
        // Only a control that took the mouse hides it from those below it.
        if (taker == walk.Size())
            taker = 0;
        // With four controls and index 2 taking the mouse, index 3 has seen the real position,
        // while 0 and 1 get -1, -1 as if the pointer were elsewhere. If none took it, taker is 0
        // and the loop does not run.
        for (size_t i = 0; i < taker && walk.Alive(); ++i)
            if (CControlBase* control = walk.Listed(i))
                control->GuiMsgHandler(8, -1, -1, 0, nullptr);
        if (!walk.Alive())
            return inside ? 0 : 1;
    }
    return inside ? 0 : 1;
}

int32_t CWindowBase::GuiMsgHandler(int32_t msg, intptr_t p1, intptr_t p2, intptr_t p3, void* data)
{
    if (IsHidden())
        return 1;
    CWinCtrl* manager = glb ? glb->windowManager : nullptr;
    switch (msg) {
    case 0:
        if (m_staticControls)
            return 1;
        return HandleKeyboard(p1, p2, p3);
    case 8:
        return HandleMouse(p1, p2, p3);
    case 11:
        // Here p1 is the id of the window concerned and p3 its new state. A changed state drops
        // this window's focus without sending message 17; another window's id makes this one
        // inactive. Either way the manager queues a notification, with 0 as the id when this
        // window is switched off.
        if (p1 == m_id) {
            if (m_active != p3)
                m_focus = nullptr;
            int32_t const id = m_id;
            m_active = static_cast<int32_t>(p3);
            if (manager)
                manager->SendGUIMessage(11, this, p3 ? id : 0, 0, nullptr);
        } else {
            m_active = 0;
            if (manager)
                manager->SendGUIMessage(11, this, p1, 0, nullptr);
        }
        return 1;
    case 19:
        if (p1 == m_id) {
            Walk walk(this);
            for (size_t i = 0; i < walk.Size(); ++i)
                if (CControlBase* control = walk.Listed(i))
                    control->SetState(p3 == 1 ? XGUI_RELEASED : XGUI_DISABLED);
        }
        return 1;
    case 23:
        // Pasted text reaches only a focused tab stop that is not read-only.
        if (m_focus && (m_focus->GetFlags() & CNTRL_TABSTOP) && !(m_focus->GetFlags() & CNTRL_READONLY) && data)
            m_focus->HandlePasteFromClipboard(static_cast<char const*>(data));
        return 1;
    case 29:
        return m_focus ? m_focus->GuiMsgHandler(29, p1, p2, p3, nullptr) : 1;
    default: {
        if (m_staticControls)
            return 1;
        // Other messages go through the controls in list order until one answers 0.
        Walk walk(this);
        for (size_t i = 0; i < walk.Size(); ++i) {
            CControlBase* control = walk.Listed(i);
            if (control && control->InternalMsgHandler(static_cast<int32_t>(p3), msg, p1, p2, p3, nullptr) == 0)
                return 0;
        }
        return 1;
    }
    }
}

void CWindowBase::OnGuiMsg(std::list<std::string> const& texts)
{
    if (texts.size() < 3)
        return;
    // The first text is compared with each control's GetResID, and the rest go to those that
    // match: from "ok", "text", "Yes", the control "ok" gets "text", "Yes". The walk does not stop
    // at a match, so controls sharing an id all receive it.
    std::list<std::string> const rest(std::next(texts.begin()), texts.end());
    Walk walk(this);
    for (size_t i = walk.Size(); i-- > 0;) {
        CControlBase* control = walk.Listed(i);
        if (control && control->GetResID() == texts.front())
            control->OnGuiMsg(rest);
    }
}

// Copies settings, not controls: this window keeps its own list. The extent is not copied, so it
// is marked to be worked out again, and the focus is cleared because the other's belongs to the
// other's controls.
bool CWindowBase::Clone(CWindowBase& other)
{
    m_width = other.m_width;
    m_height = other.m_height;
    m_id = other.m_id;
    m_flags = other.m_flags;
    m_staticControls = other.m_staticControls;
    m_frameFlags = other.m_frameFlags;
    m_parentId = other.m_parentId;
    m_resId = other.m_resId;
    m_rect = other.m_rect;
    m_x = other.m_x;
    m_y = other.m_y;
    m_active = other.m_active;
    m_sendEvents = other.m_sendEvents;
    m_focus = nullptr;
    m_extentDirty = true;
    return true;
}

int32_t CWindowBase::Destroy()
{
    // Asked before m_flags is cleared below, which would make a hidden window look visible. Unlike
    // Show and Hide, this does not depend on m_sendEvents.
    if (!IsHidden())
        PostVisibility("false");
    RemoveAllCntrl();
    m_id = 0;
    m_flags = 0;
    return 1;
}
