/*
 * Keeps the list of open windows, front to back, and passes input, messages and drawing to them.
 * The per-frame input hook calls GuiMsgHandler, which handles the mouse, then the keyboard, then
 * the queue of messages for window callbacks; drawing comes separately, through MsgHandler.
 * Handlers may add, remove or reorder windows while they run, so walks that call into windows go
 * over a snapshot and check by serial number that an entry is still listed. ToFront restores the
 * layering after a move: visible modal windows first, then those that stay in front, then the
 * rest.
 */
#include "groundwork/gui/winctrl.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/keyboard.h"
#include "groundwork/gui/languagetool.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/gui/tooltip.h"
#include "groundwork/gui/windowbase.h"
#include "groundwork/log/log.h"
#include "groundwork/render/render.h"
#include "groundwork/render/trgba.h"

#include <algorithm>
#include <strings.h>

namespace {

ox::log::Log const log("gui.winctrl");

bool IsModal(CWindowBase const* window) { return (window->GetFlags() & XWIN_MODAL) != 0; }
bool IsVisibleModal(CWindowBase const* window) { return IsModal(window) && !window->IsHidden(); }
// With XWIN_ZORDER set as well, XWIN_ZORDERFIRST marks the first window of a group that moves
// together, so such a window does not count here.
bool StaysInFront(CWindowBase const* window)
{
    return (window->GetFlags() & XWIN_ZORDERFIRST) && !(window->GetFlags() & XWIN_ZORDER);
}

CWinCtrl* MakeManager()
{
    // The overlay is made with the manager, which drives it.
    if (glb && !glb->languageTool)
        glb->languageTool = new LanguageTool;
    return new CWinCtrl;
}
void DeleteManager(CWinCtrl* manager) { delete manager; }
void DeleteTool(LanguageTool* tool) { delete tool; }
void FrameInput(CWinCtrl* manager) { manager->GuiMsgHandler(); }

} // namespace

// The globals and the frame loop reach the manager through these function pointers; LeaveGlobals
// puts empty ones back.
void CWinCtrl::JoinGlobals()
{
    GuiGlobalsHooks hooks;
    hooks.createWindowManager = &MakeManager;
    hooks.destroyWindowManager = &DeleteManager;
    hooks.destroyLanguageTool = &DeleteTool;
    SetGuiGlobalsHooks(hooks);
    FrameHookTable().guiInput = &FrameInput;
    LanguageTool::JoinGlobals();
}

void CWinCtrl::LeaveGlobals()
{
    SetGuiGlobalsHooks(GuiGlobalsHooks());
    FrameHookTable().guiInput = nullptr;
    LanguageTool::LeaveGlobals();
}

CWinCtrl::CWinCtrl()
    : m_hookup(std::make_unique<msgcoord::SubscriptionHookup<CWinCtrl>>(this))
{
    m_hookup->SubscribeMessage("Gui", &CWinCtrl::OnGuiMessage);
}

CWinCtrl::~CWinCtrl()
{
    // The records hold plain pointers, so clearing the list deletes no window.
    m_windows.clear();
    m_queue.clear();
}

int32_t CWinCtrl::Create()
{
    // Message 2 is the one MsgHandler answers by drawing.
    CMsgSys::RegisterMsg(this, 2, 100);
    if (LanguageTool* tool = LanguageTool::Get())
        tool->Create();
    return 1;
}

int32_t CWinCtrl::MsgHandler(uint32_t msg, int32_t, int32_t)
{
    if (msg == 2)
        GfxHandler();
    return 1;
}

// Compares addresses without touching the window, so a pointer to a window that is already gone
// may be passed; null gives -1.
ptrdiff_t CWinCtrl::FindIndex(CWindowBase const* window) const
{
    for (size_t i = 0; i < m_windows.size(); ++i)
        if (m_windows[i].window == window)
            return static_cast<ptrdiff_t>(i);
    return -1;
}

bool CWinCtrl::StillListed(Ref const& ref, size_t at) const
{
    // A walk seldom changes the list: the window then still stands where the
    // snapshot saw it, and serials are never reused.
    if (at < m_windows.size() && m_windows[at].serial == ref.serial)
        return true;
    // The list has shifted, so search all of it. The serial is compared rather than the address,
    // because a new window may be allocated where a deleted one stood. A window removed and added
    // again has a new serial and counts as gone.
    return std::any_of(
        m_windows.begin(), m_windows.end(), [&ref](Record const& record) { return record.serial == ref.serial; });
}

// Copies the list for a walk that calls into windows. A handler may start another walk, so each
// nesting depth has its own buffer: the outer walk uses 0, one begun inside it uses 1. Pair each
// call with ReleaseSnapshot once the walk ends, or the depth keeps growing.
std::vector<CWinCtrl::Ref>& CWinCtrl::TakeSnapshot()
{
    if (m_snapshots.size() <= m_snapshotDepth)
        m_snapshots.emplace_back();
    std::vector<Ref>& snapshot = m_snapshots[m_snapshotDepth++];
    snapshot.clear();
    for (Record const& record : m_windows)
        snapshot.push_back({ record.window, record.serial });
    return snapshot;
}

// `to` is the index the window has afterwards, counted with the window taken out: in A B C D,
// MoveTo(1, 3) gives A C D B and MoveTo(2, 0) gives C A B D.
void CWinCtrl::MoveTo(size_t from, size_t to)
{
    if (from == to)
        return;
    Record const record = m_windows[from];
    m_windows.erase(m_windows.begin() + static_cast<ptrdiff_t>(from));
    m_windows.insert(m_windows.begin() + static_cast<ptrdiff_t>(std::min(to, m_windows.size())), record);
}

// Windows removed by an earlier handler of the same walk are skipped, and windows added during it
// are not told. A `p1` of -2 is replaced by the receiving window's own id.
void CWinCtrl::SendToAll(int32_t msg, intptr_t p1, intptr_t p2, intptr_t p3)
{
    std::vector<Ref>& snapshot = TakeSnapshot();
    for (size_t i = 0; i < snapshot.size(); ++i) {
        Ref const ref = snapshot[i];
        if (StillListed(ref, i))
            ref.window->GuiMsgHandler(msg, p1 == -2 ? ref.window->GetID() : p1, p2, p3, nullptr);
    }
    ReleaseSnapshot();
}

int32_t CWinCtrl::AddWindow(CWindowBase* window, WindowCallback callback, void* user)
{
    if (!window || FindIndex(window) >= 0)
        return 0;
    // The fresh serial lets StillListed tell this entry from earlier ones for the same address.
    Record const record { window, callback, user, m_nextSerial++ };
    int32_t const flags = window->GetFlags();
    size_t position = 0;
    if (flags & XWIN_ZORDERFIRST) {
        position = 0;
    } else if (flags & XWIN_ZORDER) {
        position = 0;
        // Searching from the back, the rearmost window with a group flag decides. In M F P, with F
        // flagged XWIN_ZORDERFIRST and the others without group flags, a new member goes to index
        // 2, right behind F. Without such a window it goes to the front.
        for (size_t i = m_windows.size(); i-- > 0;) {
            // A group's last member carries XWIN_ZORDER too: it is looked
            // at as the last member before as a member.
            int32_t const other = m_windows[i].window->GetFlags();
            if (other & XWIN_ZORDERFIRST) {
                position = i + 1;
                break;
            }
            if (other & XWIN_ZORDERLAST) {
                position = (flags & XWIN_ZORDERLAST) ? i : i + 1;
                break;
            }
            if (other & XWIN_ZORDER) {
                position = i + 1;
                break;
            }
        }
    } else {
        // Other windows go in front of the first non-modal one, thus behind a leading run of modal
        // windows, or to the back when the list holds nothing else.
        position = m_windows.size();
        for (size_t i = 0; i < m_windows.size(); ++i)
            if (!IsModal(m_windows[i].window)) {
                position = i;
                break;
            }
    }
    m_windows.insert(m_windows.begin() + static_cast<ptrdiff_t>(position), record);
    // Each window is told it is not the active one (-2: its own id).
    SendToAll(11, -2, 0, 0);
    // A handler may have removed the new window again, after which it must not be touched; it was
    // added, so the answer is still 1.
    if (FindIndex(window) < 0)
        return 1;
    // Message 18 raises the window at once and also queues the message for its callback. A group
    // member is left where it was put, since raising it would bring its whole group along.
    if (!(flags & XWIN_ZORDER))
        SendGUIMessage(18, window, 0, 0, nullptr);
    if (FindIndex(window) >= 0)
        window->Invalidate();
    return 1;
}

int32_t CWinCtrl::RemoveWindow(CWindowBase* window)
{
    ptrdiff_t const index = FindIndex(window);
    // The active and dragged pointers are dropped even if the window is not listed, so that
    // neither outlives it.
    if (m_active == window)
        m_active = nullptr;
    if (m_dragged == window) {
        m_dragged = nullptr;
        m_lastButtons = 0;
    }
    if (index < 0)
        return 0;
    m_windows.erase(m_windows.begin() + index);
    for (Record const& record : m_windows)
        if (!(record.window->GetFlags() & (XWIN_ZORDER | XWIN_ZORDERFIRST))) {
            // ToFront reorders the list being walked here, so the loop has to end right after it.
            ToFront(record.window);
            break;
        }
    Invalidate();
    return 1;
}

// Just forgets the windows: none of them is told, and no redraw is requested.
int32_t CWinCtrl::RemoveAll()
{
    m_windows.clear();
    m_active = nullptr;
    m_dragged = nullptr;
    return 1;
}

// With duplicate ids the frontmost window wins.
CWindowBase* CWinCtrl::GetWindow(int32_t id) const
{
    for (Record const& record : m_windows)
        if (record.window->GetID() == id)
            return record.window;
    return nullptr;
}

CWindowBase* CWinCtrl::WindowAt(size_t index) const
{
    return index < m_windows.size() ? m_windows[index].window : nullptr;
}

int CWinCtrl::IsValidWindow(CWindowBase const* window) const { return FindIndex(window) >= 0 ? 1 : 0; }

CWindowBase* CWinCtrl::GetTopmostWindowAtPoint(int32_t x, int32_t y) const
{
    for (Record const& record : m_windows) {
        CWindowBase* window = record.window;
        if (window->IsHidden())
            continue;
        // A visible modal window takes every point, also those outside it, so windows behind it
        // are not found. The right and bottom edges are exclusive: x 10 with width 100 covers 10
        // to 109.
        if (IsModal(window)
            || (x >= window->GetX() && y >= window->GetY() && x < window->GetX() + window->GetWidth()
                && y < window->GetY() + window->GetHeight()))
            return window;
    }
    return nullptr;
}

CWindowBase* CWinCtrl::GetTopmostModalWindow() const
{
    for (Record const& record : m_windows)
        if (IsVisibleModal(record.window))
            return record.window;
    return nullptr;
}

// Puts the window directly in front of the reference. It is taken out first, so the reference's
// index is looked up in the shortened list: in A B C D, moving A before D finds D at 2 and gives B
// C A D. If no reference is found, the window ends up at the back and the result is 0.
int32_t CWinCtrl::MoveBefore(int32_t id, int32_t refId)
{
    CWindowBase* window = GetWindow(id);
    if (!window)
        return 0;
    size_t const from = static_cast<size_t>(FindIndex(window));
    Record const record = m_windows[from];
    m_windows.erase(m_windows.begin() + static_cast<ptrdiff_t>(from));
    CWindowBase* reference = GetWindow(refId);
    if (!reference || reference == window) {
        m_windows.push_back(record);
        return 0;
    }
    m_windows.insert(m_windows.begin() + FindIndex(reference), record);
    return 1;
}

// Like MoveBefore, but directly behind the reference: in A B C D, moving A after C gives B C A D.
int32_t CWinCtrl::MoveAfter(int32_t id, int32_t refId)
{
    CWindowBase* window = GetWindow(id);
    if (!window)
        return 0;
    size_t const from = static_cast<size_t>(FindIndex(window));
    Record const record = m_windows[from];
    m_windows.erase(m_windows.begin() + static_cast<ptrdiff_t>(from));
    CWindowBase* reference = GetWindow(refId);
    if (!reference || reference == window) {
        m_windows.push_back(record);
        return 0;
    }
    m_windows.insert(m_windows.begin() + FindIndex(reference) + 1, record);
    return 1;
}

// 0 stands both for an unknown id and for the frontmost window, which has none before it.
int32_t CWinCtrl::GetWndBefore(int32_t id) const
{
    CWindowBase* window = GetWindow(id);
    ptrdiff_t const index = FindIndex(window);
    if (index <= 0)
        return 0;
    return m_windows[static_cast<size_t>(index - 1)].window->GetID();
}

int CWinCtrl::SetWindowCallback(int32_t id, WindowCallback callback, void* user)
{
    for (Record& record : m_windows)
        if (record.window->GetID() == id) {
            record.callback = callback;
            record.user = user;
            return 1;
        }
    return 0;
}

// The output arguments are left untouched when the id is unknown.
int CWinCtrl::GetWindowCallback(int32_t id, WindowCallback& callback, void*& user) const
{
    for (Record const& record : m_windows)
        if (record.window->GetID() == id) {
            callback = record.callback;
            user = record.user;
            return 1;
        }
    return 0;
}

void CWinCtrl::ApplyAlwaysLast()
{
    // The windows to place, front to back, taken before any of them moves.
    std::vector<CWindowBase*> pending;
    for (Record const& record : m_windows)
        if (record.window->GetFlags() & XWIN_ALWAYSLAST)
            pending.push_back(record.window);
    for (CWindowBase* window : pending) {
        ptrdiff_t const index = FindIndex(window);
        if (index < 0)
            continue;
        // Without a listed parent the window goes to the very back and the pass ends there;
        // otherwise it is placed directly in front of its parent.
        if (window->GetParentId() == -1 || !GetWindow(window->GetParentId())) {
            MoveTo(static_cast<size_t>(index), m_windows.size() - 1);
            return;
        }
        MoveBefore(window->GetID(), window->GetParentId());
    }
}

// Brings visible modal windows into one run at the front. Each round moves the first one found
// behind the run to index 0, so the run grows by one until none is left behind. Those found later
// end up further forward: P M1 M2 becomes M1 P M2, then M2 M1 P.
void CWinCtrl::ApplyModalFront()
{
    for (;;) {
        size_t lead = 0;
        while (lead < m_windows.size() && IsVisibleModal(m_windows[lead].window))
            ++lead;
        size_t found = m_windows.size();
        for (size_t i = lead; i < m_windows.size(); ++i)
            if (IsVisibleModal(m_windows[i].window)) {
                found = i;
                break;
            }
        if (found == m_windows.size())
            return;
        MoveTo(found, 0);
    }
}

void CWinCtrl::ApplyZOrderFirst()
{
    std::vector<CWindowBase*> pending;
    for (Record const& record : m_windows)
        if (StaysInFront(record.window))
            pending.push_back(record.window);
    // Put back in reverse so that they keep their order behind the modal run.
    for (size_t i = pending.size(); i-- > 0;) {
        ptrdiff_t const index = FindIndex(pending[i]);
        if (index < 0)
            continue;
        Record const record = m_windows[static_cast<size_t>(index)];
        m_windows.erase(m_windows.begin() + index);
        // Counted anew for each window, because taking one out can change the modal run. With M
        // modal, M P F1 F2 becomes M F2 P F1, then M F1 F2 P.
        size_t lead = 0;
        while (lead < m_windows.size() && IsVisibleModal(m_windows[lead].window))
            ++lead;
        m_windows.insert(m_windows.begin() + static_cast<ptrdiff_t>(lead), record);
    }
}

// Raises a window, or the whole group if it carries XWIN_ZORDER, and then restores the layering.
// An XWIN_ALWAYSLAST window is not raised itself, but the layering passes and the announcement
// still run. Returns 0 for a window that is not listed.
int32_t CWinCtrl::ToFront(CWindowBase* window, bool announce)
{
    ptrdiff_t const index = FindIndex(window);
    if (index < 0)
        return 0;
    int32_t const flags = window->GetFlags();
    if (!(flags & XWIN_ALWAYSLAST)) {
        if (flags & XWIN_ZORDER) {
            // The group runs from the nearest XWIN_ZORDERFIRST at or before the window to the next
            // XWIN_ZORDERLAST. A missing mark extends it to that end of the list.
            size_t start = 0;
            for (size_t i = static_cast<size_t>(index) + 1; i-- > 0;)
                if (m_windows[i].window->GetFlags() & XWIN_ZORDERFIRST) {
                    start = i;
                    break;
                }
            size_t end = m_windows.size() - 1;
            for (size_t i = start; i < m_windows.size(); ++i)
                if (m_windows[i].window->GetFlags() & XWIN_ZORDERLAST) {
                    end = i;
                    break;
                }
            // Moves the group to the front with both parts keeping their order: P F Z L Q with the
            // group at 1 to 3 becomes F Z L P Q.
            std::rotate(m_windows.begin(), m_windows.begin() + static_cast<ptrdiff_t>(start),
                m_windows.begin() + static_cast<ptrdiff_t>(end + 1));
        } else {
            MoveTo(static_cast<size_t>(index), 0);
        }
    }
    ApplyAlwaysLast();
    // The order matters: ApplyZOrderFirst places its windows behind the modal run that
    // ApplyModalFront has just gathered. Raising a window that itself stays in front skips both
    // passes, so it keeps the place it was given.
    if (!StaysInFront(window)) {
        ApplyModalFront();
        ApplyZOrderFirst();
    }
    if (announce) {
        // Read before the walk, since a handler may remove the window. Receivers can compare this
        // id with their own to see whether they are the one raised.
        int32_t const id = window->GetID();
        SendToAll(11, id, 0, 1);
    }
    Invalidate();
    return 1;
}

// Delivers a message by one of two routes. With `b` 0, or for message 0, it is queued for the
// window's callback and the result is 0; otherwise the window's own handler gets it at once and
// the result is 1.
int32_t CWinCtrl::SendGUIMessage(int32_t msg, CWindowBase* window, intptr_t a, intptr_t b, void* data)
{
    if (!window)
        return 0;
    // Message 23 goes to the first active window instead, with the given window's id as its first
    // argument. When no window is active it takes the normal route.
    if (msg == 23) {
        for (Record const& record : m_windows)
            if (record.window->IsActive()) {
                record.window->GuiMsgHandler(23, window->GetID(), a, b, data);
                return 1;
            }
    }
    if (msg == 18)
        ToFront(window);
    if (b == 0 || msg == 0) {
        m_queue.emplace_back(msg, window, a, b, data);
        return 0;
    }
    // Raising the window above may have run handlers that removed it.
    if (FindIndex(window) >= 0)
        window->GuiMsgHandler(msg, window->GetID(), a, b, data);
    return 1;
}

int32_t CWinCtrl::SendGUIMessage(int32_t msg, CWindowBase* window, intptr_t a, KeyboardEvent const& event)
{
    if (!window)
        return 0;
    GUIMessage& message = m_queue.emplace_back(msg, window, a, 0, nullptr);
    // The queue outlives the caller's event, so the message keeps its own copy;
    // DispatchGUIMessages passes its address in place of `b`.
    message.event = std::make_shared<KeyboardEvent const>(event);
    return 0;
}

// Hands queued messages to the window callbacks. Messages that callbacks add are handled in the
// same call, so a callback that queues a new message each time keeps the loop going. A message
// whose window has left the list or has no callback is dropped.
void CWinCtrl::DispatchGUIMessages()
{
    while (!m_queue.empty()) {
        // Taken out before the call, since the callback may add to the queue. This local also
        // keeps the key event alive, so its address is good only until the callback returns.
        GUIMessage const message = std::move(m_queue.front());
        m_queue.pop_front();
        intptr_t const b = message.event ? reinterpret_cast<intptr_t>(message.event.get()) : message.b;
        for (Record const& record : m_windows) {
            if (record.window != message.window || !record.callback)
                continue;
            record.callback(message.msg, record.window->GetID(), message.a, b, message.p ? message.p : record.user);
            // The callback may have changed the window list, so the walk must not go on.
            break;
        }
    }
}

// Continues or ends the running drag, or starts one on `window` if the left button has just gone
// down on its drag handle. Returns 1 while a drag is running, which makes HandleMouse stop its
// walk.
int CWinCtrl::HandleDragging(CWindowBase* window, int32_t x, int32_t y, int8_t buttons)
{
    if (m_dragged) {
        bool const released = (m_lastButtons & 1) && !(buttons & 1);
        if (released || m_dragged->IsHidden() || FindIndex(m_dragged) < 0) {
            m_dragged = nullptr;
            m_lastButtons = 0;
        }
    }
    if (m_dragged) {
        int32_t const dx = x - m_lastX;
        int32_t const dy = y - m_lastY;
        CRect area;
        m_dragged->GetDragArea(area);
        // A window without a drag area of its own may be moved over the whole screen.
        if (area.IsEmpty() || area.IsNull()) {
            Render& render = Render::Instance();
            area.SetXYWH(0, 0, render.GetActiveWidth(), render.GetActiveHeight());
        }
        // The window stays inside the area by its right and bottom edges.
        int32_t nx = std::max(std::min(m_dragged->GetX() + dx, area.right - m_dragged->GetWidth()), area.left);
        // In an area 600 high, a window 200 high can get no further down than 400. If it is taller
        // than the area, the outer max wins and its top edge stays at the area's top.
        int32_t ny = std::max(std::min(m_dragged->GetY() + dy, area.bottom - m_dragged->GetHeight()), area.top);
        m_dragged->SetPos(nx, ny);
        // Stored even if the edge stopped the window, so it follows at once when the pointer turns
        // back.
        m_lastX = x;
        m_lastY = y;
        m_lastButtons = buttons;
        return 1;
    }
    if (!(m_lastButtons & 1) && (buttons & 1) && window) {
        int32_t answer = window->HitTest(x, y);
        // While a modal window is showing, no other window can be dragged.
        CWindowBase* modal = GetTopmostModalWindow();
        if (modal && modal != window)
            answer = HIT_NONE;
        if (answer == HIT_DRAGHANDLE && FindIndex(window) >= 0) {
            m_lastX = x;
            m_lastY = y;
            m_lastButtons = buttons;
            m_dragged = window;
            m_active = window;
            SendGUIMessage(2, window, 0, 0, nullptr);
        }
    }
    return m_dragged ? 1 : 0;
}

// Offers the mouse state (message 8) to the windows from front to back until one takes it by
// answering 0, or a modal one is reached. The cursor shape is gathered on the way and set once at
// the end.
void CWinCtrl::HandleMouse()
{
    CMouse* mouse = glb->mouse;
    int32_t x = 0;
    int32_t y = 0;
    int8_t buttons = 0;
    int32_t wheel = 0;
    mouse->GetState(&x, &y, &buttons, &wheel);
    std::string show = CMouse::CURSOR_ARROW;
    std::string cursor;
    CWindowBase* const modal = GetTopmostModalWindow();
    bool taken = false;
    // A hidden window is skipped by the walk below, so its drag ends here.
    if (m_dragged && (m_dragged->IsHidden() || FindIndex(m_dragged) < 0)) {
        m_dragged = nullptr;
        m_lastButtons = 0;
    }
    bool dragging = false;

    std::vector<Ref>& snapshot = TakeSnapshot();
    for (size_t i = 0; i < snapshot.size(); ++i) {
        Ref const ref = snapshot[i];
        if (!StillListed(ref) || ref.window->IsHidden())
            continue;
        CWindowBase* window = ref.window;
        if (HandleDragging(window, x, y, buttons)) {
            dragging = true;
            break;
        }
        int32_t const answer = window->GuiMsgHandler(8, x, y, buttons, nullptr);
        if (!StillListed(ref))
            continue;
        if (answer != 0 && !IsModal(window)) {
            cursor.clear();
            // A window that lets the mouse through may still choose the cursor, but an arrow does
            // not count and the frontmost choice stands.
            if (window->GetCurrentCursor(x, y, cursor) && ::strcasecmp(cursor.c_str(), CMouse::CURSOR_ARROW) != 0
                && show == CMouse::CURSOR_ARROW)
                show = cursor;
            continue;
        }
        taken = true;
        // While a modal window is showing, another window that takes the mouse does not change the
        // cursor.
        if ((!modal || modal == window) && StillListed(ref)) {
            cursor.clear();
            if (window->GetCurrentCursor(x, y, cursor))
                show = cursor;
        }
        // Message 11 with a last value of 1 tells the window that it is the active one; here it
        // goes just to a clicked window that is already at the front.
        if (buttons != 0 && !(window->GetFlags() & XWIN_ISSTATIC) && !m_windows.empty()
            && m_windows.front().window == window)
            window->GuiMsgHandler(11, window->GetID(), 0, 1, nullptr);
        // The left button alone makes the window the target of later wheel messages.
        if (buttons == 1 && StillListed(ref))
            m_active = window;
        // The windows behind get a position of -1, -1 without buttons, so they do not react to a
        // pointer that belongs to the window in front.
        for (size_t j = i + 1; j < snapshot.size(); ++j)
            if (StillListed(snapshot[j]) && !snapshot[j].window->IsHidden())
                snapshot[j].window->GuiMsgHandler(8, -1, -1, 0, nullptr);
        break;
    }
    ReleaseSnapshot();

    if (dragging || m_dragged) {
        mouse->SetCursor(CMouse::CURSOR_SIZEALL);
    } else {
        // The wheel goes to the window last clicked or dragged, not to the one under the pointer.
        if (wheel != 0 && m_active && FindIndex(m_active) >= 0)
            m_active->GuiMsgHandler(29, wheel, 0, 0, nullptr);
        mouse->SetCursor(show);
        // A click that no window took tells them all that they are not active.
        if (buttons != 0 && !taken)
            SendToAll(11, -2, 0, 0);
    }
    // Set after the walk, so that the windows asked in it see the same button change. During a
    // drag HandleDragging keeps this value itself.
    if (!m_dragged)
        m_lastButtons = buttons;
    mouse->Clean();
}

// Offers a key to the front window, then to the visible windows flagged XWIN_HIGHLIGHTIFINACTIVE,
// until one consumes it. A handler answers 0 for consumed, while this method returns true.
bool CWinCtrl::RouteKey(KeyboardEvent& event)
{
    bool const space = event.special && event.key == XKEY_SPACE;
    // HandleKeyboard routes the typed character just before its space key; if the character was
    // consumed, the key is not offered as well.
    if (space && m_lastKeyConsumed)
        return false;
    if (m_windows.empty())
        return false;
    intptr_t const pointer = reinterpret_cast<intptr_t>(&event);
    // Copied, because the handler may close this window or reorder the list.
    Ref const front { m_windows.front().window, m_windows.front().serial };
    if (!front.window->IsHidden()) {
        if (front.window->GuiMsgHandler(0, 0, 0, pointer, nullptr) == 0)
            return true;
        // A front window that is modal or has the focus keeps the key from the others even when it
        // did not use it.
        if (StillListed(front) && !front.window->IsHidden() && (front.window->GetFocus() || IsModal(front.window)))
            return true;
    }
    std::vector<Ref>& snapshot = TakeSnapshot();
    bool consumed = false;
    for (size_t i = 0; i < snapshot.size() && !consumed; ++i) {
        Ref const ref = snapshot[i];
        if (ref.serial == front.serial || !StillListed(ref) || ref.window->IsHidden()
            || !(ref.window->GetFlags() & XWIN_HIGHLIGHTIFINACTIVE))
            continue;
        consumed = ref.window->GuiMsgHandler(0, 0, 0, pointer, nullptr) == 0;
    }
    ReleaseSnapshot();
    return consumed;
}

// Empties the keyboard queue, routing each event and telling the listeners whether it was
// consumed. For a queued space key followed by its character, the key is held back, the character
// goes out in pass 0 and the key in pass 1.
void CWinCtrl::HandleKeyboard()
{
    CKeyboard* keyboard = glb->keyboard;
    if (!keyboard)
        return;
    KeyboardEvent current;
    KeyboardEvent held;
    bool holding = false;
    for (;;) {
        if (!keyboard->GetNextEvent(current)) {
            if (!holding)
                break;
            // The queue ran out while a space key was held, so it is routed by itself.
            current = held;
            holding = false;
        } else if (!holding && current.special && current.key == XKEY_SPACE && keyboard->QueuedEvents() > 0) {
            // The character a space key typed comes before the key itself.
            held = current;
            holding = true;
            continue;
        }
        for (int pass = 0; pass < 2; ++pass) {
            KeyboardEvent& event = pass == 0 ? current : held;
            if (pass == 1) {
                if (!holding)
                    break;
                holding = false;
            }
            bool const consumed = RouteKey(event);
            // RouteKey reads this for the next event, so it has to be set between the two passes.
            m_lastKeyConsumed = consumed;
            keyboard->NotifyEventListeners(event, consumed);
        }
    }
}

int32_t CWinCtrl::GuiMsgHandler()
{
    // Without windows or a mouse nothing is taken from the queues; key events and messages wait
    // there.
    if (m_windows.empty() || !glb || !glb->mouse)
        return 0;
    if (glb->mouse->IsDirty())
        HandleMouse();
    HandleKeyboard();
    // Comes last so that messages queued by the mouse and key handlers reach their callbacks in
    // the same call.
    DispatchGUIMessages();
    return 1;
}

// Draws the windows from back to front, so that nearer ones cover those behind, then the tooltip
// and finally the mouse pointer on top.
int32_t CWinCtrl::GfxHandler()
{
    LanguageTool* tool = LanguageTool::Get();
    bool highlights = false;
    if (tool && tool->IsCreated()) {
        tool->ProcessMessages();
        std::vector<CWindowBase*> windows;
        for (Record const& record : m_windows)
            windows.push_back(record.window);
        tool->SaveToScreenToFile(windows);
        highlights = tool->RedrawScreen();
    }
    CTooltip* tooltip = nullptr;
    Ref owner { nullptr, 0 };
    std::vector<Ref>& snapshot = TakeSnapshot();
    for (size_t i = snapshot.size(); i-- > 0;) {
        Ref const ref = snapshot[i];
        // Cleared before each window, so DrawHighlight works with the text frames of the window
        // just drawn.
        if (tool)
            tool->ClearTextFrames();
        if (!StillListed(ref, i) || ref.window->IsHidden())
            continue;
        CTooltip* reported = nullptr;
        ref.window->Draw(reported);
        // The first tooltip reported is kept, and drawn after the loop so that no window covers
        // it.
        if (reported && !tooltip && StillListed(ref, i)) {
            tooltip = reported;
            owner = ref;
        }
        if (highlights && tool)
            tool->DrawHighlight();
    }
    ReleaseSnapshot();
    // The tooltip belongs to a control of that window: draw it only while
    // both are still there.
    if (tooltip && StillListed(owner)) {
        bool present = false;
        // The tooltip pointer is only compared until a control of the window confirms it; drawing
        // it earlier could touch a deleted object.
        for (int32_t i = 0; i < owner.window->NumCntrls() && !present; ++i)
            present = owner.window->CntrlAt(i)->GetTooltip() == tooltip || owner.window->CntrlAt(i) == tooltip;
        if (present && tooltip->IsVisable())
            tooltip->Draw(owner.window->GetX(), owner.window->GetY());
    }
    if (glb && glb->mouse)
        glb->mouse->Draw();
    return 1;
}

void CWinCtrl::Invalidate() { Render::Instance().InvalidateScreen(); }

void CWinCtrl::InvalidateRect(CRect const* rect)
{
    if (rect)
        Render::Instance().InvalidateArea(rect->left, rect->top, rect->Width(), rect->Height());
}

void CWinCtrl::OnGuiMessage(msgcoord::Message const& message)
{
    // A click from outside the process (a bridge, a web page) must not
    // operate the player's controls.
    if (message.IsFromOutside())
        return;
    OnGuiMsg(message.Arguments());
}

// The first argument is a resource id, the rest is the command. Every listed window with that id
// gets it, so several may respond to one message.
void CWinCtrl::OnGuiMsg(std::list<std::string> const& arguments)
{
    if (arguments.empty())
        return;
    std::list<std::string> const command(std::next(arguments.begin()), arguments.end());
    std::vector<Ref>& snapshot = TakeSnapshot();
    for (size_t i = 0; i < snapshot.size(); ++i)
        if (StillListed(snapshot[i]) && snapshot[i].window->GetResID() == arguments.front())
            snapshot[i].window->OnGuiMsg(command);
    ReleaseSnapshot();
}

void CWinCtrl::PrintWinList() const
{
    log.Debug("\nWindowList\n");
    for (size_t i = 0; i < m_windows.size(); ++i)
        log.Debug("win %d: %p : %s\n", static_cast<int>(i), static_cast<void const*>(&m_windows[i]),
            m_windows[i].window->GetResID().c_str());
    log.Debug("--------------\n\n");
}

// Returns the caller's own `colour`, so the result can be used directly within an expression.
TRGBA& CWinCtrl::MakeCol(unsigned char r, unsigned char g, unsigned char b, unsigned char a, TRGBA& colour)
{
    colour.Set(r, g, b, a);
    return colour;
}

int32_t CWinCtrl::SetDefaultFont(CFont* font)
{
    // Just the pointer is kept, here as in the setters below, so the object has to outlive its use
    // as a default.
    m_defaultFont = font;
    return 1;
}

int32_t CWinCtrl::SetDefaultCaret(BitmapClip const* clip)
{
    m_defaultCaret = clip;
    return 1;
}

int32_t CWinCtrl::SetDefaultCheck(BitmapClip const* clip)
{
    m_defaultCheck = clip;
    return 1;
}

namespace {

// The target is a reference to an array of exactly four, so an array of another size does not
// compile. Null clips are stored as they are.
int32_t StoreFour(
    BitmapClip const* (&target)[4], BitmapClip const* a, BitmapClip const* b, BitmapClip const* c, BitmapClip const* d)
{
    target[0] = a;
    target[1] = b;
    target[2] = c;
    target[3] = d;
    return 1;
}

} // namespace

int32_t CWinCtrl::SetDefaultClose(BitmapClip const* a, BitmapClip const* b, BitmapClip const* c, BitmapClip const* d)
{
    return StoreFour(m_defaultClose, a, b, c, d);
}

int32_t CWinCtrl::SetDefaultDrop(BitmapClip const* a, BitmapClip const* b, BitmapClip const* c, BitmapClip const* d)
{
    return StoreFour(m_defaultDrop, a, b, c, d);
}

int32_t CWinCtrl::SetDefaultArrowUp(BitmapClip const* a, BitmapClip const* b, BitmapClip const* c, BitmapClip const* d)
{
    return StoreFour(m_defaultArrowUp, a, b, c, d);
}

int32_t CWinCtrl::SetDefaultArrowDown(
    BitmapClip const* a, BitmapClip const* b, BitmapClip const* c, BitmapClip const* d)
{
    return StoreFour(m_defaultArrowDown, a, b, c, d);
}
