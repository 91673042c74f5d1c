/*
 * Turns window messages, and simulated events sent as "Mouse." messages, into one mouse state that
 * a polling caller reads. The window handler changes position, buttons and wheel at once, while
 * simulated events wait in a ring until GetState plays one through the same handlers. The cycle is
 * IsDirty, GetState, then Clean, which drops the event just played. Left presses and releases may
 * be spread over several states so that a quick click is still seen. OnSetCursor and OnMouseLeave
 * keep m_inside, which must be true for the cursor to be drawn.
 */
#include "groundwork/gui/mouse.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/cursor.h"
#include "groundwork/gui/cursormanager.h"
#include "platform/window/cursor.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>

namespace {

platform::WindowHandle MainWindow() { return sglb ? static_cast<platform::WindowHandle>(sglb->mainWindow) : nullptr; }

// A whole decimal number, as the simulation messages must carry.
bool ReadCoordinate(msgcoord::Message const& message, int index, int32_t& out)
{
    std::string text;
    if (!message.GetArgument(text, index) || text.empty())
        return false;
    char const* first = text.data();
    char const* last = text.data() + text.size();
    auto const [end, error] = std::from_chars(first, last, out);
    // The number must fill the whole text: "-5" passes, "12px" stops early at "p", and a value
    // beyond 32 bits sets the error.
    return error == std::errc() && end == last;
}

} // namespace

CMouse::CMouse()
{
    for (uint32_t const message : { platform::WM_LBUTTONUP, platform::WM_LBUTTONDOWN, platform::WM_RBUTTONUP,
             platform::WM_RBUTTONDOWN, platform::WM_MOUSEMOVE, platform::WM_ACTIVATEAPP, platform::WM_MOUSEWHEEL,
             platform::WM_SETCURSOR, platform::WM_MOUSELEAVE })
        RegisterWinMsg(this, message);
    m_cursor = CursorManager::Instance().GetCursor(CURSOR_ARROW);
    m_subscriptions = std::make_unique<msgcoord::SubscriptionHookup<CMouse>>(this);
    m_subscriptions->SubscribeMessage("Mouse.ActivateSimulationMode", &CMouse::OnActivateSimulation);
    m_subscriptions->SubscribeMessage("Mouse.SetPos", &CMouse::OnSetPos);
    m_subscriptions->SubscribeMessage("Mouse.LeftBtnDown", &CMouse::OnLeftDown);
    m_subscriptions->SubscribeMessage("Mouse.LeftBtnUp", &CMouse::OnLeftUp);
    m_subscriptions->SubscribeMessage("Mouse.RightBtnDown", &CMouse::OnRightDown);
    m_subscriptions->SubscribeMessage("Mouse.RightBtnUp", &CMouse::OnRightUp);
    m_subscriptions->SubscribeMessage("Mouse.EndSimulationMode", &CMouse::OnEndSimulation);
    m_subscriptions->SubscribeMessage("Mouse.MakeDirty", &CMouse::OnMakeDirty);
}

CMouse::~CMouse() = default;

bool CMouse::Init()
{
    platform::SetCursor(platform::LoadSystemCursor(platform::SystemCursor::Arrow));
    return true;
}

void CMouse::Exit()
{
    if (m_cursor)
        m_cursor->Deactivate();
    m_cursor = nullptr;
}

void CMouse::SetCursor(std::string const& name)
{
    Cursor* cursor = CursorManager::Instance().GetCursor(name);
    // An unknown name keeps the present cursor. Setting the same one again does nothing, so its
    // activation is not restarted.
    if (!cursor || cursor == m_cursor)
        return;
    if (m_cursor)
        m_cursor->Deactivate();
    cursor->Activate();
    m_cursor = cursor;
    // Passing m_inside back leaves the inside state as it is and shows the new cursor without
    // waiting for the next WM_SETCURSOR.
    OnSetCursor(m_inside);
}

void CMouse::GetState(int32_t* x, int32_t* y, int8_t* buttons, int32_t* wheel)
{
    // A simulated event is played only once the previous state has been cleaned, so each gets a
    // state of its own. Setting m_dirty below also keeps a second call before Clean from playing
    // it again.
    if (!m_dirty && m_simulatedCount > 0) {
        Simulated const event = m_simulated[m_simulatedHead];
        OnMouseMove(event.x, event.y);
        switch (event.type) {
        case LeftDown:
            OnLeftButtonDown();
            break;
        case LeftUp:
            OnLeftButtonUp();
            break;
        case RightDown:
            OnRightButtonDown();
            break;
        case RightUp:
            OnRightButtonUp();
            break;
        default:
            break;
        }
        m_popPending = true;
        m_dirty = true;
    }
    // Second step of a held press: the last state showed the new position with the button up, so
    // this one shows it down. Say (10, 10) was reported and a full click comes at (50, 20): the
    // states read (50, 20) up, then down, then up. Marking the press unseen keeps the release
    // below out of this same state.
    if (m_leftDownHeld && m_heldPositionShown) {
        m_leftDownHeld = false;
        m_heldPositionShown = false;
        m_buttons |= 1;
        m_leftDownUnseen = true;
        m_dirty = true;
    }
    // The release of a click whose press the last state showed.
    if (m_leftUpPending && !m_leftDownUnseen && !m_leftDownHeld) {
        m_leftUpPending = false;
        m_buttons &= ~1;
        m_dirty = true;
    }
    if (x)
        *x = m_x;
    if (y)
        *y = m_y;
    if (buttons)
        *buttons = static_cast<int8_t>(m_buttons & 0xFF);
    if (wheel)
        *wheel = m_wheel;
    // Wheel steps add up between calls and are handed over once, even when the caller passes no
    // wheel pointer.
    m_wheel = 0;
    m_leftDownUnseen = false;
    // A press still held here has just had its position reported, so the next call may show the
    // button down.
    m_heldPositionShown = m_leftDownHeld;
    m_reportedX = m_x;
    m_reportedY = m_y;
}

// The pending parts count as well: Clean resets only m_dirty, and a caller that stopped polling
// then would miss a queued event, a held press or a postponed release.
bool CMouse::IsDirty() const { return m_dirty || m_simulatedCount > 0 || m_leftUpPending || m_leftDownHeld; }

void CMouse::Clean()
{
    m_dirty = false;
    // The event leaves the ring only after GetState has played it, so a Clean without that call
    // loses nothing.
    if (m_popPending) {
        if (m_simulatedCount > 0) {
            m_simulatedHead = (m_simulatedHead + 1) % m_simulated.size();
            --m_simulatedCount;
        }
        m_popPending = false;
    }
}

void CMouse::MakeDirty() { m_dirty = true; }

bool CMouse::IsArrow() const { return m_cursor && m_cursor == CursorManager::Instance().GetCursor(CURSOR_ARROW); }

void CMouse::Show()
{
    m_visible = true;
    OnSetCursor(m_inside);
}

void CMouse::Hide()
{
    m_visible = false;
    OnSetCursor(m_inside);
}

bool CMouse::InsideClientArea() const { return m_inside; }

void CMouse::Draw()
{
    if (m_visible && m_inside && m_cursor)
        m_cursor->Draw(m_x, m_y);
}

void CMouse::Invalidate()
{
    if (m_cursor)
        m_cursor->Invalidate(m_x, m_y);
}

void CMouse::PostActivity()
{
    // Named once and shared: a click or a wheel notch copies no text.
    static msgcoord::Message::SharedName const name = std::make_shared<std::string const>("Mouse.ActivityEvent");
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name));
}

void CMouse::OnLeftButtonDown()
{
    // A release still waiting belongs to the previous click and would otherwise end this new
    // press.
    m_leftUpPending = false;
    // A simulated press comes with its own position by design.
    if (!m_simulation && (m_x != m_reportedX || m_y != m_reportedY)) {
        m_leftDownHeld = true;
    } else {
        m_buttons |= 1;
        m_leftDownUnseen = true;
    }
    // With the capture set, the release reaches the window even when the pointer has left it.
    platform::SetCapture(MainWindow());
    m_dirty = true;
    PostActivity();
}

void CMouse::OnLeftButtonUp()
{
    // Clearing the bit before a state has shown the press would make a quick click vanish, so
    // GetState clears it one state later.
    if (m_leftDownUnseen || m_leftDownHeld)
        m_leftUpPending = true;
    else
        m_buttons &= ~1;
    // Only the main window's own capture is given up. The first test matters because a null window
    // would equal a null capture.
    if (MainWindow() && platform::GetCapture() == MainWindow())
        platform::ReleaseCapture();
    m_dirty = true;
    PostActivity();
}

void CMouse::OnRightButtonDown()
{
    m_buttons |= 2;
    m_dirty = true;
    PostActivity();
}

void CMouse::OnRightButtonUp()
{
    m_buttons &= ~2;
    m_dirty = true;
    PostActivity();
}

void CMouse::OnMouseWheel(int steps)
{
    m_wheel += steps;
    m_dirty = true;
    PostActivity();
}

void CMouse::OnMouseMove(int x, int y)
{
    m_x = x - m_offsetX;
    m_y = y - m_offsetY;
    m_dirty = true;
}

void CMouse::OnMouseLeave()
{
    m_inside = false;
    if (m_cursor)
        m_cursor->Deactivate();
}

void CMouse::OnAppActivate(bool active)
{
    if (!active) {
        if (MainWindow() && platform::GetCapture() == MainWindow())
            platform::ReleaseCapture();
    } else {
        m_dirty = true;
    }
}

bool CMouse::OnSetCursor(bool inClient)
{
    if (!m_inside && inClient) {
        // A leave notice is delivered once per request, so it is asked for again on each entry.
        platform::TrackMouseLeave(MainWindow());
        if (m_cursor)
            m_cursor->Activate();
    }
    m_inside = inClient;
    if (!inClient || !m_cursor)
        return false;
    if (m_visible)
        m_cursor->OnSetCursor();
    else
        platform::SetCursor(nullptr);
    // True also for a hidden cursor: the null cursor was set on purpose, and default handling
    // would bring one back.
    return true;
}

int32_t CMouse::WinMsgHandler(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Real input is ignored during simulation so that it cannot mix with the simulated position
    // and buttons.
    if (m_simulation)
        return 0;
    switch (message) {
    case platform::WM_MOUSEMOVE:
        OnMouseMove(platform::PointParamX(lParam), platform::PointParamY(lParam));
        break;
    case platform::WM_LBUTTONDOWN:
        OnLeftButtonDown();
        break;
    case platform::WM_LBUTTONUP:
        OnLeftButtonUp();
        break;
    case platform::WM_RBUTTONDOWN:
        OnRightButtonDown();
        break;
    case platform::WM_RBUTTONUP:
        OnRightButtonUp();
        break;
    case platform::WM_MOUSEWHEEL:
        // The high word is a signed distance: 0xFF88 becomes -120, which is one step back, where
        // an unsigned reading would give 65416.
        OnMouseWheel(static_cast<int16_t>(static_cast<uint16_t>((wParam >> 16) & 0xFFFF)) / platform::WHEEL_DELTA);
        break;
    case platform::WM_MOUSELEAVE:
        OnMouseLeave();
        break;
    case platform::WM_ACTIVATEAPP:
        OnAppActivate(wParam == 1);
        break;
    case platform::WM_SETCURSOR:
        if (!OnSetCursor((lParam & 0xFFFF) == platform::HTCLIENT))
            return static_cast<int32_t>(platform::DefaultWindowProcedure(window, message, wParam, lParam));
        return 1;
    default:
        break;
    }
    return 0;
}

void CMouse::Queue(msgcoord::Message const& message, SimulatedType type)
{
    if (message.IsFromOutside())
        return;
    int32_t x = 0;
    int32_t y = 0;
    if (!ReadCoordinate(message, 0, x) || !ReadCoordinate(message, 1, y))
        return;
    // Also true for the empty ring (0 == 0), so it has room before the modulo below divides by its
    // size. Growing unrolls the events oldest first: with 8 slots and the head at 6, slots 6, 7, 0
    // to 5 move to 0 to 7, and the new event goes to slot 8 of 16.
    if (m_simulatedCount == m_simulated.size()) {
        std::vector<Simulated> larger(std::max<size_t>(8, m_simulated.size() * 2));
        for (size_t i = 0; i < m_simulatedCount; ++i)
            larger[i] = m_simulated[(m_simulatedHead + i) % m_simulated.size()];
        m_simulated.swap(larger);
        m_simulatedHead = 0;
    }
    m_simulated[(m_simulatedHead + m_simulatedCount) % m_simulated.size()] = Simulated { type, x, y };
    ++m_simulatedCount;
}

void CMouse::OnActivateSimulation(msgcoord::Message const& message)
{
    if (!message.IsFromOutside())
        m_simulation = true;
}

void CMouse::OnEndSimulation(msgcoord::Message const& message)
{
    // Events still queued are kept, and later GetState calls play them.
    if (!message.IsFromOutside())
        m_simulation = false;
}

void CMouse::OnSetPos(msgcoord::Message const& message) { Queue(message, Move); }

void CMouse::OnLeftDown(msgcoord::Message const& message) { Queue(message, LeftDown); }

void CMouse::OnLeftUp(msgcoord::Message const& message) { Queue(message, LeftUp); }

void CMouse::OnRightDown(msgcoord::Message const& message) { Queue(message, RightDown); }

void CMouse::OnRightUp(msgcoord::Message const& message) { Queue(message, RightUp); }

void CMouse::OnMakeDirty(msgcoord::Message const& message)
{
    if (message.IsFromOutside())
        return;
    MakeDirty();
    if (m_cursor) {
        m_cursor->Deactivate();
        m_cursor->Activate();
    }
}
