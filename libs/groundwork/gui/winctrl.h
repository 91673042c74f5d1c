#pragma once

#include "groundwork/gui/guimessage.h"
#include "groundwork/gui/keyboardevent.h"
#include "groundwork/gui/msgsys.h"
#include "groundwork/msgcoord/subscriptionhookup.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

class BitmapClip;
class CRect;
class CFont;
class CTooltip;
class CWindowBase;
struct TRGBA;

// A window's callback: (message, window id, a, b, data).
using WindowCallback = void (*)(int32_t msg, int32_t windowId, intptr_t a, intptr_t b, void* user);

// The window manager of the process (glb->windowManager): one z-ordered list
// of windows (front first), input routed front to back once per frame, the
// draw pass back to front, dragging, the z-order rules, and the queue of
// notifications delivered to the windows' callbacks.
//
// Callbacks and handlers may add, remove, raise and destroy windows while the
// manager walks its list; a window removed meanwhile is not touched again.
// A window must be removed before it is deleted.
class CWinCtrl : public CMsgSys {
public:
    CWinCtrl();
    ~CWinCtrl() override;
    CWinCtrl(CWinCtrl const&) = delete;
    CWinCtrl& operator=(CWinCtrl const&) = delete;

    // Makes the process's manager through the globals and fills the frame's
    // input step; the globals then create and destroy it.
    static void JoinGlobals();
    static void LeaveGlobals();

    // Takes part in the draw pass (internal message 2, priority 100) and
    // starts the translator overlay. 1.
    int32_t Create();
    int32_t MsgHandler(uint32_t msg, int32_t a, int32_t b) override;

    int32_t AddWindow(CWindowBase* window, WindowCallback callback, void* user);
    int32_t RemoveWindow(CWindowBase* window);
    int32_t RemoveAll();
    [[nodiscard]] CWindowBase* GetWindow(int32_t id) const;
    // The window at that position from the front, or null.
    [[nodiscard]] CWindowBase* WindowAt(size_t index) const;
    [[nodiscard]] size_t WindowCount() const { return m_windows.size(); }
    [[nodiscard]] int IsValidWindow(CWindowBase const* window) const;
    [[nodiscard]] CWindowBase* GetTopmostWindowAtPoint(int32_t x, int32_t y) const;
    [[nodiscard]] CWindowBase* GetTopmostModalWindow() const;
    [[nodiscard]] CWindowBase* GetActiveWindow() const { return m_active; }
    int32_t MoveBefore(int32_t id, int32_t refId);
    int32_t MoveAfter(int32_t id, int32_t refId);
    [[nodiscard]] int32_t GetWndBefore(int32_t id) const;
    int SetWindowCallback(int32_t id, WindowCallback callback, void* user);
    int GetWindowCallback(int32_t id, WindowCallback& callback, void*& user) const;

    // Queued when b or msg is 0 (result 0), else handed at once to the
    // window's GuiMsgHandler when it is registered (result 1).
    int32_t SendGUIMessage(int32_t msg, CWindowBase* window, intptr_t a, intptr_t b, void* data);
    // Queues notification `msg` of control `a` with a copy of `event`; the
    // callback's b points at the copy during its call. 0.
    int32_t SendGUIMessage(int32_t msg, CWindowBase* window, intptr_t a, KeyboardEvent const& event);
    void DispatchGUIMessages();
    // The input step of each frame.
    int32_t GuiMsgHandler();
    int HandleDragging(CWindowBase* window, int32_t x, int32_t y, int8_t buttons);

    void Invalidate();
    void InvalidateRect(CRect const* rect);
    void OnGuiMsg(std::list<std::string> const& arguments);
    void PrintWinList() const;
    static TRGBA& MakeCol(unsigned char r, unsigned char g, unsigned char b, unsigned char a, TRGBA& colour);

    // Defaults that controls fall back on; not owned.
    int32_t SetDefaultFont(CFont* font);
    int32_t SetDefaultCaret(BitmapClip const* clip);
    int32_t SetDefaultCheck(BitmapClip const* clip);
    int32_t SetDefaultClose(BitmapClip const* a, BitmapClip const* b, BitmapClip const* c, BitmapClip const* d);
    int32_t SetDefaultDrop(BitmapClip const* a, BitmapClip const* b, BitmapClip const* c, BitmapClip const* d);
    int32_t SetDefaultArrowUp(BitmapClip const* a, BitmapClip const* b, BitmapClip const* c, BitmapClip const* d);
    int32_t SetDefaultArrowDown(BitmapClip const* a, BitmapClip const* b, BitmapClip const* c, BitmapClip const* d);
    [[nodiscard]] CFont* GetDefaultFont() const { return m_defaultFont; }
    [[nodiscard]] BitmapClip const* GetDefaultCaret() const { return m_defaultCaret; }
    [[nodiscard]] BitmapClip const* GetDefaultCheck() const { return m_defaultCheck; }
    [[nodiscard]] BitmapClip const* const* GetDefaultClose() const { return m_defaultClose; }
    [[nodiscard]] BitmapClip const* const* GetDefaultDrop() const { return m_defaultDrop; }
    [[nodiscard]] BitmapClip const* const* GetDefaultArrowUp() const { return m_defaultArrowUp; }
    [[nodiscard]] BitmapClip const* const* GetDefaultArrowDown() const { return m_defaultArrowDown; }

    // The window currently dragged, or null.
    [[nodiscard]] CWindowBase* GetDraggedWindow() const { return m_dragged; }

private:
    struct Record {
        CWindowBase* window;
        WindowCallback callback;
        void* user;
        uint64_t serial;
    };
    struct Ref {
        CWindowBase* window;
        uint64_t serial;
    };

    int32_t ToFront(CWindowBase* window, bool announce = true);
    int32_t GfxHandler();
    void OnGuiMessage(msgcoord::Message const& message);
    void HandleMouse();
    void HandleKeyboard();
    bool RouteKey(KeyboardEvent& event);
    [[nodiscard]] ptrdiff_t FindIndex(CWindowBase const* window) const;
    // Whether the window of a snapshot is still managed; `at` is its index in
    // the snapshot, which is tried first.
    [[nodiscard]] bool StillListed(Ref const& ref, size_t at = SIZE_MAX) const;
    void MoveTo(size_t from, size_t to);
    void ApplyAlwaysLast();
    void ApplyModalFront();
    void ApplyZOrderFirst();
    // A copy of the window list for one walk, reused per nesting depth.
    std::vector<Ref>& TakeSnapshot();
    void ReleaseSnapshot() { --m_snapshotDepth; }
    void SendToAll(int32_t msg, intptr_t p1, intptr_t p2, intptr_t p3);

    std::vector<Record> m_windows;
    uint64_t m_nextSerial { 1 };
    CWindowBase* m_active { nullptr };
    CFont* m_defaultFont { nullptr };
    BitmapClip const* m_defaultCaret { nullptr };
    BitmapClip const* m_defaultCheck { nullptr };
    BitmapClip const* m_defaultClose[4] {};
    BitmapClip const* m_defaultDrop[4] {};
    BitmapClip const* m_defaultArrowUp[4] {};
    BitmapClip const* m_defaultArrowDown[4] {};
    std::deque<GUIMessage> m_queue;
    CWindowBase* m_dragged { nullptr };
    int32_t m_lastX { 0 };
    int32_t m_lastY { 0 };
    int8_t m_lastButtons { 0 };
    bool m_lastKeyConsumed { false };
    std::deque<std::vector<Ref>> m_snapshots;
    size_t m_snapshotDepth { 0 };
    std::unique_ptr<msgcoord::SubscriptionHookup<CWinCtrl>> m_hookup;
};
