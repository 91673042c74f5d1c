#pragma once

#include "groundwork/gui/mousebase.h"
#include "groundwork/gui/msgsys.h"
#include "groundwork/gui/winmsg.h"
#include "groundwork/msgcoord/subscriptionhookup.h"

#include <cstdint>
#include <memory>
#include <vector>

class Cursor;

// The mouse of the main window: keeps position, buttons and wheel from the
// window's messages, the current cursor, and captures the mouse while the
// left button is held. In simulation mode it ignores the real mouse and plays
// queued simulated events ("Mouse.SetPos", "Mouse.LeftBtnDown", ...) one per
// frame. Simulated events from outside the process, or whose x or y is not a
// decimal number, are ignored.
class CMouse : public CMouseBase, public CWinMsg, public CMsgSys {
public:
    static constexpr char const* CURSOR_ARROW = "arrow";
    static constexpr char const* CURSOR_IBEAM = "ibeam";
    static constexpr char const* CURSOR_WAIT = "wait";
    static constexpr char const* CURSOR_SIZEALL = "sizeall";
    static constexpr char const* CURSOR_HAND = "hand";

    CMouse();
    ~CMouse() override;
    CMouse(CMouse const&) = delete;
    CMouse& operator=(CMouse const&) = delete;

    bool Init() override;
    void SetCursor(std::string const& name) override;
    void GetState(int32_t* x, int32_t* y, int8_t* buttons, int32_t* wheel) override;
    void Exit() override;
    [[nodiscard]] bool IsDirty() const override;
    void Clean() override;
    void MakeDirty() override;
    [[nodiscard]] bool IsArrow() const override;
    void Show() override;
    void Hide() override;
    [[nodiscard]] bool InsideClientArea() const override;
    void Draw() override;
    void Invalidate() override;

    virtual void OnLeftButtonDown();
    virtual void OnLeftButtonUp();
    virtual void OnRightButtonDown();
    virtual void OnRightButtonUp();
    virtual void OnMouseWheel(int steps);
    virtual void OnMouseMove(int x, int y);
    virtual void OnMouseLeave();
    virtual void OnAppActivate(bool active);
    // True when this mouse set the cursor (the pointer is in the client area
    // and a cursor is chosen).
    virtual bool OnSetCursor(bool inClient);

    int32_t WinMsgHandler(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // Not owned; the cursor manager's. Null after Exit.
    [[nodiscard]] Cursor* CurrentCursor() const { return m_cursor; }
    [[nodiscard]] bool InSimulationMode() const { return m_simulation; }

private:
    enum SimulatedType : int32_t { Move = 0, LeftDown = 1, LeftUp = 2, RightDown = 3, RightUp = 4 };
    struct Simulated {
        int32_t type;
        int32_t x;
        int32_t y;
    };

    void OnActivateSimulation(msgcoord::Message const& message);
    void OnEndSimulation(msgcoord::Message const& message);
    void OnSetPos(msgcoord::Message const& message);
    void OnLeftDown(msgcoord::Message const& message);
    void OnLeftUp(msgcoord::Message const& message);
    void OnRightDown(msgcoord::Message const& message);
    void OnRightUp(msgcoord::Message const& message);
    void OnMakeDirty(msgcoord::Message const& message);
    void Queue(msgcoord::Message const& message, SimulatedType type);
    void PostActivity();

    bool m_dirty { false };
    bool m_visible { true };
    Cursor* m_cursor { nullptr };
    bool m_inside { false };
    std::unique_ptr<msgcoord::SubscriptionHookup<CMouse>> m_subscriptions;
    bool m_simulation { false };
    // A ring, so that queuing in steady use allocates nothing.
    std::vector<Simulated> m_simulated;
    size_t m_simulatedHead { 0 };
    size_t m_simulatedCount { 0 };
    bool m_popPending { false };
    // A left press that no GetState has reported yet, and a release that
    // came before it was: a quick click (a tap, a scripted click) that went
    // down and up within one frame must still show its press to the GUI.
    bool m_leftDownUnseen { false };
    bool m_leftUpPending { false };
    // A real left press that came where no GetState has shown the pointer
    // yet (it moved onto a control and pressed within one frame, as a tap
    // does): it waits one GetState, so that the control under it sees the
    // pointer arrive before the press, as it does for a slower hand.
    bool m_leftDownHeld { false };
    bool m_heldPositionShown { false };
    int32_t m_reportedX { -1 };
    int32_t m_reportedY { -1 };
};
