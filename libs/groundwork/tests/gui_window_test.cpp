/*
 * Drives the window manager, its windows and their controls with injected mouse and key input, and
 * checks stacking, focus, message delivery, dragging, drawing and object lifetime. A typical test
 * builds windows and Probe controls, adds the windows to the fixture's manager with Record as
 * their callback, acts on them, and reads back the manager's list, the entries in s_delivered or
 * what a Probe noted. Notifications wait in the manager's queue until a dispatch, so tests drain
 * it and clear s_delivered before the step they measure. Windows and controls are owned by the
 * test while the manager and the windows refer to them by pointer, and the later tests destroy
 * either side in awkward orders to check that no such pointer outlives its object.
 */
#include "guifixture.h"

#include "groundwork/gui/comboboxex.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/edit.h"
#include "groundwork/msgcoord/message.h"
#include "groundwork/render/bitmapmanager.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace input = platform::windowinput;

namespace {

// The window is created but not yet known to the manager. The caller owns it and has to keep it
// alive for as long as the manager lists it. The default extent is 100 by 100 at the origin.
std::unique_ptr<CWindow> MakeWindow(
    int32_t id, int32_t flags, int32_t x = 0, int32_t y = 0, int32_t w = 100, int32_t h = 100)
{
    auto window = std::make_unique<CWindow>();
    window->Create("test.xrs", id, x, y, w, h, flags);
    return window;
}

// Index 0 is the front window, so the ids come out front first: adding plain windows 1 and then 2
// gives { 2, 1 }.
std::vector<int32_t> Order(CWinCtrl const& manager)
{
    std::vector<int32_t> ids;
    for (size_t i = 0; i < manager.WindowCount(); ++i)
        ids.push_back(manager.WindowAt(i)->GetID());
    return ids;
}

using GuiWindow = GuiFixture;

} // namespace

TEST_F(GuiWindow, ZOrderRules)
{
    // Each case starts from an empty manager and numbers its windows from 1, so an id is the index
    // into flags plus one.
    struct Case {
        char const* what;
        std::vector<int32_t> flags; // windows 1.. in the order added
        int32_t raise; // id raised with ToFront
        std::vector<int32_t> front; // the list afterwards, front first
    };
    // In the group case window 4 is added last and carries no group flag, so it starts in front.
    // Raising member 2 moves 1, 2 and 3 ahead of it while they keep their own order, hence { 1, 2,
    // 3, 4 }. In the last case the list goes from { 3, 2, 1 } to { 2, 3, 1 }: window 1 stays at
    // the back.
    Case const cases[] = {
        { "later window in front, raise puts in front", { 0, 0 }, 1, { 1, 2 } },
        { "modal stays in front", { XWIN_MODAL, 0 }, 2, { 1, 2 } },
        { "zorderfirst stays in front of raised ones", { XWIN_ZORDERFIRST, 0, 0 }, 2, { 1, 2, 3 } },
        { "zorderfirst behind a modal", { XWIN_MODAL, XWIN_ZORDERFIRST, 0 }, 3, { 1, 2, 3 } },
        { "group raised together in order",
            { XWIN_ZORDER | XWIN_ZORDERFIRST, XWIN_ZORDER, XWIN_ZORDER | XWIN_ZORDERLAST, 0 }, 2, { 1, 2, 3, 4 } },
        { "alwayslast without parent at the back", { XWIN_ALWAYSLAST, 0, 0 }, 2, { 2, 3, 1 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<CWindow>> windows;
        for (size_t i = 0; i < c.flags.size(); ++i) {
            windows.push_back(MakeWindow(int32_t(i + 1), c.flags[i]));
            manager().AddWindow(windows.back().get(), &Record, nullptr);
        }
        s_delivered.clear();
        // Ids count from 1 and the vector from 0, so raising id 2 picks windows[1].
        windows[size_t(c.raise - 1)]->ToFront();
        EXPECT_EQ(Order(manager()), c.front);
        // The windows are destroyed at the end of this pass, so the manager has to drop them
        // first. The next case then also starts with an empty list.
        manager().RemoveAll();
    }
}

TEST_F(GuiWindow, AGroupMemberIsAddedBehindItsGroup)
{
    // XWIN_ZORDER makes a window a member of the group; the second flag marks the end of the group
    // it stands at.
    int32_t const first = XWIN_ZORDER | XWIN_ZORDERFIRST;
    int32_t const last = XWIN_ZORDER | XWIN_ZORDERLAST;
    struct Case {
        char const* what;
        std::vector<int32_t> flags; // windows 1.. in the order added
        std::vector<int32_t> front; // the list afterwards, front first
    };
    // Without the group rule a newly added window would go to the front, and the first case would
    // give { 3, 2, 1 }. The second and third cases differ only in the flags of window 3: a plain
    // member lands behind the last one, { 1, 2, 3 }, while a second last member lands just ahead
    // of it, { 1, 3, 2 }.
    Case const cases[] = {
        { "members follow the first", { first, XWIN_ZORDER, last }, { 1, 2, 3 } },
        { "a member goes behind the last", { first, last, XWIN_ZORDER }, { 1, 2, 3 } },
        { "a last member goes in front of the last", { first, last, last }, { 1, 3, 2 } },
        { "a member without a group goes first", { 0, XWIN_ZORDER }, { 2, 1 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<CWindow>> windows;
        for (size_t i = 0; i < c.flags.size(); ++i) {
            windows.push_back(MakeWindow(int32_t(i + 1), c.flags[i]));
            manager().AddWindow(windows.back().get(), &Record, nullptr);
        }
        EXPECT_EQ(Order(manager()), c.front);
        manager().RemoveAll();
    }
}

// No number of windows escapes the placing rules.
TEST_F(GuiWindow, EveryAlwaysLastAndEveryFrontWindowIsPlacedHoweverMany)
{
    // Gives 60 windows in three id ranges: 1 to 20 plain, 101 to 120 always-last with parent id
    // minus 100, and 201 to 220 front windows.
    constexpr int32_t kMany = 20;
    std::vector<std::unique_ptr<CWindow>> windows;
    for (int32_t i = 1; i <= kMany; ++i) {
        windows.push_back(MakeWindow(i, 0));
        manager().AddWindow(windows.back().get(), &Record, nullptr);
        windows.push_back(MakeWindow(100 + i, XWIN_ALWAYSLAST));
        // The parent id is set before the add, so the parent is known when the manager places the
        // window.
        windows.back()->SetParentId(i);
        manager().AddWindow(windows.back().get(), &Record, nullptr);
    }
    for (int32_t i = 1; i <= kMany; ++i) {
        windows.push_back(MakeWindow(200 + i, XWIN_ZORDERFIRST));
        manager().AddWindow(windows.back().get(), &Record, nullptr);
    }
    // This is window 1. Raised, it is the plain window with the best chance of getting past the
    // front windows, which is why they are compared with it below.
    windows.front()->ToFront();
    std::vector<int32_t> const order = Order(manager());
    // Gives the position in the list, 0 being the front. An id that is not listed gives the size
    // of the list, so a lost front window fails the less-than check as well.
    auto at = [&](int32_t id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    for (int32_t i = 1; i <= kMany; ++i) {
        // Equality and not just less-than: if the parent is at 21, its always-last window must be
        // at 20 with nothing between them.
        EXPECT_EQ(at(100 + i) + 1, at(i)) << "always-last window " << 100 + i << " stands in front of its parent";
        EXPECT_LT(at(200 + i), at(1)) << "front window " << 200 + i;
    }
    manager().RemoveAll();
}

TEST_F(GuiWindow, RaisingTellsEveryWindowThenTheRaisedOne)
{
    auto a = MakeWindow(1, 0);
    auto b = MakeWindow(2, 0);
    EXPECT_EQ(manager().AddWindow(a.get(), &Record, nullptr), 1);
    // Adding a listed window again returns 0 and leaves the list alone; the order checked below
    // holds window 1 once.
    EXPECT_EQ(manager().AddWindow(a.get(), &Record, nullptr), 0);
    manager().AddWindow(b.get(), &Record, nullptr);
    EXPECT_EQ(Order(manager()), (std::vector<int32_t> { 2, 1 }));
    // Flushes whatever the adds queued, so that the list cleared next goes on to hold the messages
    // of the raise alone.
    manager().DispatchGUIMessages();
    s_delivered.clear();
    a->ToFront();
    manager().DispatchGUIMessages();
    EXPECT_EQ(Order(manager()), (std::vector<int32_t> { 1, 2 }));
    // Each entry is message, window id, a and b. Message 11 reaches both windows before 18 reaches
    // the raised one. Whole vectors are compared, so an extra, missing or reordered delivery
    // fails.
    std::vector<Delivered> const expected { { 11, 1, 1, 0 }, { 11, 2, 1, 0 }, { 18, 1, 0, 0 } };
    EXPECT_EQ(s_delivered, expected);
}

TEST_F(GuiWindow, AlwaysLastStandsDirectlyInFrontOfItsParent)
{
    auto parent = MakeWindow(1, 0);
    auto other = MakeWindow(2, 0);
    auto child = MakeWindow(3, XWIN_ALWAYSLAST);
    child->SetParentId(1);
    manager().AddWindow(parent.get(), &Record, nullptr);
    manager().AddWindow(child.get(), &Record, nullptr);
    manager().AddWindow(other.get(), &Record, nullptr);
    // Window 2 was added last and goes to the front, but it does not come between the child and
    // its parent.
    EXPECT_EQ(Order(manager()), (std::vector<int32_t> { 2, 3, 1 }));
    // Raising the parent takes the child along: { 2, 3, 1 } becomes { 3, 1, 2 }.
    parent->ToFront();
    EXPECT_EQ(Order(manager()), (std::vector<int32_t> { 3, 1, 2 }));
}

TEST_F(GuiWindow, ModalWindowTakesEveryClickAndNoWindowBehindStartsADrag)
{
    auto back = MakeWindow(1, 0, 0, 0, 200, 200);
    Probe handle(10, 0, 0, 200, 200);
    struct Handle : Probe {
        using Probe::Probe;
        // Reports a drag handle at whatever point is asked for, so a press anywhere on this
        // control can start dragging its window.
        int32_t HitTest(int32_t, int32_t) override { return HIT_DRAGHANDLE; }
    } drag(11, 0, 0, 200, 200);
    back->AddCntrl(&drag, 0);
    // The modal window covers 300 to 350 on both axes. The presses at 50, 50 miss it and lie over
    // the window behind, so its mode and not its extent has to stop them.
    auto modal = MakeWindow(2, XWIN_MODAL, 300, 300, 50, 50);
    manager().AddWindow(back.get(), &Record, nullptr);
    manager().AddWindow(modal.get(), &Record, nullptr);
    Move(50, 50);
    Button(true, 50, 50);
    Move(80, 80);
    Button(false, 80, 80);
    // Press, move and release all pass the window behind by: its control sees no mouse input, the
    // window does not move and no message 2 is delivered to it.
    EXPECT_TRUE(drag.mouse.empty());
    EXPECT_EQ(back->GetX(), 0);
    EXPECT_EQ(Count(2, 1), 0);

    // Once the modal window is hidden the handle drags, clamped to the area.
    modal->HideWindow();
    // The window is 200 by 200, so inside this area its x can reach 300 - 200 = 100 and its y 250
    // - 200 = 50.
    back->SetDragArea(CRect(0, 0, 300, 250));
    Move(50, 50);
    Button(true, 50, 50);
    EXPECT_EQ(Count(2, 1), 1);
    // The pointer goes 200 right and 40 down from the press at 50, 50. The window would go to x
    // 200 and is held at 100; y 40 is below its limit of 50 and is taken as it is.
    Move(250, 90);
    EXPECT_EQ(back->GetX(), 100); // right edge kept at 300
    EXPECT_EQ(back->GetY(), 40);
    Button(false, 250, 90);
    // With the button up, a further move must leave the window where it was dropped.
    Move(20, 20);
    EXPECT_EQ(back->GetX(), 100);
    EXPECT_EQ(manager().GetDraggedWindow(), nullptr);

    // Hiding the dragged window ends the drag.
    Move(150, 150);
    // The window now covers 100 to 300 across and 40 to 240 down, so this press hits the handle
    // again.
    Button(true, 150, 150);
    ASSERT_EQ(manager().GetDraggedWindow(), back.get());
    back->HideWindow();
    // The move comes with the button still down, so the drag must not resume on the hidden window
    // either.
    Move(160, 160);
    EXPECT_EQ(manager().GetDraggedWindow(), nullptr);
    Button(false, 160, 160);
}

TEST_F(GuiWindow, ClickOutsideQueues28EvenWhenAnotherWindowTakesIt)
{
    auto a = MakeWindow(1, 0, 0, 0, 100, 100);
    auto b = MakeWindow(2, 0, 200, 200, 100, 100);
    Probe inB(20, 0, 0, 100, 100);
    b->AddCntrl(&inB, 0);
    manager().AddWindow(a.get(), &Record, nullptr);
    manager().AddWindow(b.get(), &Record, nullptr);
    // Window a is in front although the click will land in b; the front window is the one that
    // gets message 28.
    a->ToFront();
    // Lets the messages from adding and raising go out, so the counts below start from the click.
    Frames();
    s_delivered.clear();
    Click(250, 250);
    EXPECT_EQ(Count(28, 1), 1);
    EXPECT_EQ(Count(28, 2), 0);
    ASSERT_FALSE(inB.mouse.empty());
    // The control gets the position relative to its window: 250 - 200 = 50 on both axes.
    EXPECT_EQ(inB.mouse.back(), (std::pair<intptr_t, intptr_t>(50, 50)));
}

TEST_F(GuiWindow, KeysFollowTheFocus)
{
    auto window = MakeWindow(1, 0);
    // The four controls cover the cases Tab has to tell apart: a usable stop, a disabled stop, a
    // multi-line stop and a control that is no stop at all.
    Probe first(1, 0, 0, 10, 10, CNTRL_TABSTOP);
    Probe disabled(2, 0, 20, 10, 10, CNTRL_TABSTOP);
    Probe multi(3, 0, 40, 10, 10, CNTRL_TABSTOP | CNTRL_MULTILINE);
    Probe plain(4, 0, 60, 10, 10);
    disabled.SetState(XGUI_DISABLED);
    for (Probe* p : { &first, &disabled, &multi, &plain })
        window->AddCntrl(p, 0);
    manager().AddWindow(window.get(), &Record, nullptr);
    window->SetFocus(&first);

    // From control 1, Tab passes over the disabled control 2 and lands on 3. The next Tab passes
    // over control 4, which has no tab stop, and comes round to 1.
    Key(input::VK_TAB);
    EXPECT_EQ(window->GetFocus(), &multi);
    Key(input::VK_TAB);
    EXPECT_EQ(window->GetFocus(), &first); // wraps past the disabled one
    EXPECT_EQ(disabled.focused, 0);

    // Enter on a single-line control goes to every control, on a
    // multi-line one to it alone; Escape always to every control.
    first.keys.clear();
    plain.keys.clear();
    // The first control has the focus here and is single-line, so the unfocused plain control gets
    // the key too.
    Key(input::VK_RETURN);
    EXPECT_FALSE(first.keys.empty());
    EXPECT_FALSE(plain.keys.empty());
    window->SetFocus(&multi);
    // Cleared after the focus change, so that what is recorded next comes from the Enter key.
    plain.keys.clear();
    multi.keys.clear();
    Key(input::VK_RETURN);
    EXPECT_FALSE(multi.keys.empty());
    EXPECT_TRUE(plain.keys.empty());
    // The multi-line control still has the focus, and plain.keys was just seen to be empty, so an
    // entry now can come only from Escape.
    Key(input::VK_ESCAPE);
    EXPECT_FALSE(plain.keys.empty());
}

TEST_F(GuiWindow, ASpaceWhoseCharacterWasConsumedIsNotRoutedAgain)
{
    auto window = MakeWindow(1, 0);
    Probe edit(1, 0, 0, 10, 10, CNTRL_TABSTOP);
    // Makes the probe report keys as handled, the condition under which the held-back space has to
    // be dropped.
    edit.consumeKeys = true;
    window->AddCntrl(&edit, 0);
    manager().AddWindow(window.get(), &Record, nullptr);
    window->SetFocus(&edit);
    // The key and its character are pushed before the frames run, as one press of the space bar
    // brings both.
    input::PushKey(Window(), input::VK_SPACE, true);
    input::PushText(Window(), " ");
    Frames();
    // The character first; the key itself is held back and then dropped.
    ASSERT_EQ(edit.keys.size(), 1u);
    // The single entry carries no key code, which tells the character apart from VK_SPACE itself.
    EXPECT_EQ(edit.keys[0], XKEY_NONE);
}

TEST_F(GuiWindow, NotificationsQueuedOrImmediate)
{
    auto window = MakeWindow(1, 0);
    Probe control(5, 0, 0, 10, 10);
    window->AddCntrl(&control, 0);
    manager().AddWindow(window.get(), &Record, nullptr);
    manager().DispatchGUIMessages();
    s_delivered.clear();

    // Its address serves as a nonzero b that must arrive unchanged at the callback.
    int marker = 0;
    // All three calls return 0, so the result does not tell a queued message from one without a
    // window. The delivery list does: it holds two entries, in the order sent.
    EXPECT_EQ(manager().SendGUIMessage(0, window.get(), 5, reinterpret_cast<intptr_t>(&marker), nullptr), 0);
    EXPECT_EQ(manager().SendGUIMessage(7, window.get(), 5, 0, nullptr), 0);
    EXPECT_EQ(manager().SendGUIMessage(7, nullptr, 5, 0, nullptr), 0);
    manager().DispatchGUIMessages();
    std::vector<Delivered> const expected { { 0, 1, 5, reinterpret_cast<intptr_t>(&marker) }, { 7, 1, 5, 0 } };
    EXPECT_EQ(s_delivered, expected);

    // Nonzero b: straight to the control whose id it names.
    control.keys.clear();
    // Returns 1 and takes effect without a dispatch, unlike the queued messages above.
    EXPECT_EQ(manager().SendGUIMessage(24, window.get(), 0, 5, nullptr), 1);
    EXPECT_EQ(control.GetMouseOver(), 0);

    // A message for a removed window is dropped; one posted by a callback
    // arrives in the same dispatch.
    s_delivered.clear();
    manager().SendGUIMessage(7, window.get(), 5, 0, nullptr);
    // The message is already queued when its window goes, so the manager has to discard it by the
    // time of the dispatch.
    manager().RemoveWindow(window.get());
    manager().DispatchGUIMessages();
    EXPECT_TRUE(s_delivered.empty());

    // The callback captures nothing, so it reaches the window through a static.
    static CWindow* s_window;
    s_window = window.get();
    manager().AddWindow(
        window.get(),
        [](int32_t msg, int32_t id, intptr_t a, intptr_t b, void* user) {
            Record(msg, id, a, b, user);
            if (msg == 40)
                glb->windowManager->SendGUIMessage(41, s_window, 0, 0, nullptr);
        },
        &marker);
    // Drains what adding the window again has queued before the measured message is sent.
    manager().DispatchGUIMessages();
    s_delivered.clear();
    manager().SendGUIMessage(40, window.get(), 0, 0, nullptr);
    // One dispatch has to deliver both: the callback queues 41 while 40 is being handled. It sends
    // nothing for 41, so the dispatch comes to an end.
    manager().DispatchGUIMessages();
    EXPECT_EQ(s_delivered, (std::vector<Delivered> { { 40, 1, 0, 0 }, { 41, 1, 0, 0 } }));
}

TEST_F(GuiWindow, GuiCommandsOnlyFromInsideTheProcess)
{
    auto window = MakeWindow(1, 0);
    window->SetResID("Lobby");
    Probe control(5, 0, 0, 10, 10);
    control.SetResID("Play");
    window->AddCntrl(&control, 0);
    manager().AddWindow(window.get(), &Record, nullptr);
    // The texts are the window's resource id, the control's resource id, the command and its
    // argument. SendAsync only queues the message; ProcessQueue delivers it before the lambda
    // returns, so the control can be checked at once.
    auto post = [](std::vector<char const*> texts, bool outside) {
        msgcoord::Message message("Gui");
        for (char const* text : texts)
            message.AddArgument(text);
        if (outside)
            message.SetOrigin(msgcoord::Message::Origin::Outside);
        msgcoord::Coordinator::Instance().SendAsync(message);
        msgcoord::Coordinator::Instance().ProcessQueue();
    };
    // Three messages that must not reach the control: a complete one from outside, one that lacks
    // its fourth text and one naming an unknown window.
    post({ "Lobby", "Play", "press", "1" }, true);
    post({ "Lobby", "Play", "press" }, false);
    post({ "Other", "Play", "press", "1" }, false);
    EXPECT_TRUE(control.commands.empty());
    // Same texts as the first rejected message; only the origin differs. The recorded command is
    // the third text alone.
    post({ "Lobby", "Play", "press", "1" }, false);
    EXPECT_EQ(control.commands, (std::vector<std::string> { "press" }));
}

TEST_F(GuiWindow, VisibilityNotices)
{
    // Registered for exactly its own lifetime. It is declared before the window and so is
    // destroyed after it, which lets it hear what the window sends up to its end.
    struct Sniffer : msgcoord::Subscriber {
        Sniffer() { msgcoord::Coordinator::Instance().AddSniffer(this); }
        ~Sniffer() override { msgcoord::Coordinator::Instance().RemoveSubscriber(this); }
        void HandleMessage(msgcoord::Message const& m) override
        {
            if (m.Name() == "Gui")
                texts.push_back(m.ToString());
        }
        std::vector<std::string> texts;
    } sniffer;
    auto window = MakeWindow(1, 0);
    window->SetResID("W");
    // With sending switched off, hiding, showing and destroying the window together must leave a
    // single notice.
    window->EnableSendEvents(false);
    window->HideWindow();
    window->ShowWindow();
    window->Destroy();
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(sniffer.texts, (std::vector<std::string> { "Gui W visibility false" }));
}

TEST_F(GuiWindow, HandlersMayRemoveAndDeleteWindowsDuringInputAndDrawing)
{
    // Static, because the local control type below cannot use the test's automatic variables.
    static std::unique_ptr<CWindow> s_victim;
    static std::unique_ptr<CWindow> s_self;
    struct Destroyer : Probe {
        using Probe::Probe;
        int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override
        {
            // The mouse move of the first pass arrives here as message 8. The check of s_victim
            // makes this run once, as both windows are gone afterwards.
            if (msg == 8 && a >= 0 && s_victim) {
                // The manager refers to the window by pointer, so it has to let go before the
                // window is freed.
                glb->windowManager->RemoveWindow(s_victim.get());
                s_victim.reset();
                glb->windowManager->RemoveWindow(s_self.get());
                s_self.reset();
                // Returns without the base handler, since the window that was passing this message
                // on no longer exists.
                return 0;
            }
            return Probe::GuiMsgHandler(msg, a, b, c, p);
        }
        void Draw(int32_t x, int32_t y) override
        {
            // The base draws first, while the window is still there. Past the block below, the
            // caller returns into the drawing of a window that has been freed.
            Probe::Draw(x, y);
            if (s_victim) {
                glb->windowManager->RemoveWindow(s_victim.get());
                s_victim.reset();
                glb->windowManager->RemoveWindow(s_self.get());
                s_self.reset();
            }
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "input" : "drawing");
        s_victim = MakeWindow(1, 0, 0, 0, 50, 50);
        s_self = MakeWindow(2, 0, 0, 0, 100, 100);
        // Half opacity sends the drawing pass through the blending of a translucent window; the
        // input pass uses an opaque one.
        s_self->SetOpacity(pass == 0 ? 255 : 128);
        auto* destroyer = new Destroyer(3, 0, 0, 100, 100);
        auto* after = new Probe(4, 0, 0, 100, 100);
        // The test owns the controls, so they outlive the window they delete, and the handler's
        // own object stays valid until it returns.
        std::unique_ptr<Destroyer> d(destroyer);
        std::unique_ptr<Probe> a(after);
        s_self->AddCntrl(after, 0);
        s_self->AddCntrl(destroyer, 0);
        manager().AddWindow(s_victim.get(), &Record, nullptr);
        manager().AddWindow(s_self.get(), &Record, nullptr);
        if (pass == 0)
            Move(10, 10);
        else
            Frames();
        // Zero also proves that the handler ran; had it not, both windows would still be listed.
        EXPECT_EQ(manager().WindowCount(), 0u);
    }
}

// Each way a control leaves its window, shown with a drop-down box whose list
// is open: the list closes while the window is still there, and the box keeps
// no pointer to the window, which is then freed; a focus-lost message after
// that must not reach it.
TEST_F(GuiWindow, AControlThatLeavesItsWindowKeepsNothingOfIt)
{
    CWindow other;
    other.Create("test.xrs", 2, 300, 0, 100, 100, 0);
    // Takes the window from the manager before freeing it. The reset leaves the caller's pointer
    // null, which the loop tests later.
    auto const drop = [](std::unique_ptr<CWindowBase>& window) {
        glb->windowManager->RemoveWindow(window.get());
        window.reset();
    };
    struct Way {
        char const* name;
        // A window that is no CWindow, whose deletion alone lets go.
        bool bare;
        // Gets the owning pointer by reference, so a way of leaving can free the window itself.
        std::function<void(std::unique_ptr<CWindowBase>&, CControlBase*)> leave;
        // The window the box must name as its parent afterwards, or null when it has none.
        CWindowBase* after;
    } const ways[] = {
        { "taken out", false, [](auto& window, CControlBase* box) { EXPECT_EQ(window->RemoveCntrl(box), 1); },
            nullptr },
        { "the window emptied", false, [](auto& window, CControlBase*) { window->RemoveAllCntrl(); }, nullptr },
        { "the window destroyed", false, [](auto& window, CControlBase*) { window->Destroy(); }, nullptr },
        { "the window deleted", false, [drop](auto& window, CControlBase*) { drop(window); }, nullptr },
        { "a bare window deleted", true, [drop](auto& window, CControlBase*) { drop(window); }, nullptr },
        { "added to another window", false, [&other](auto&, CControlBase* box) { other.AddCntrl(box, 0); }, &other },
    };
    for (Way const& way : ways) {
        SCOPED_TRACE(way.name);
        std::unique_ptr<CWindowBase> window;
        if (way.bare)
            window = std::make_unique<CWindowBase>();
        else
            window = MakeWindow(1, 0);
        // Gives both kinds of window the same 200 by 200 extent, large enough for the box and for
        // the click on it.
        window->Create("test.xrs", 1, 0, 0, 200, 200, 0);
        CComboboxEx box;
        ASSERT_EQ(box.Create(7, 10, 10, 100, 20, 100, 20, 12, 20, XKEY_NONE, 0), 1);
        box.Add(std::vector<std::string> { "one", "two", "three" });
        window->AddCntrl(&box, 0);
        manager().AddWindow(window.get(), &Record, nullptr);
        // The click has to open the list and give the box the focus. Both are asserted, because
        // without them the checks after leaving would prove nothing.
        Click(40, 20);
        ASSERT_TRUE(box.IsOpen());
        ASSERT_EQ(window->GetFocus(), &box);

        way.leave(window, &box);
        EXPECT_FALSE(box.IsOpen());
        EXPECT_EQ(box.GetParentWindow(), way.after);
        // The id has to follow the pointer: 2 for the other window, 0 when there is no parent.
        EXPECT_EQ(box.GetParentId(), way.after ? 2 : 0);
        // Holds for the ways that leave the window alive. It is freed here, before the late
        // message, so that by then the first window is gone in each case.
        if (window) {
            EXPECT_EQ(window->NumCntrls(), 0);
            EXPECT_EQ(window->GetFocus(), nullptr);
            drop(window);
        }
        // The late focus-lost message, given to the box directly. It must neither use the freed
        // window nor open the list again.
        box.GuiMsgHandler(17, 0, 0, 0, nullptr);
        EXPECT_FALSE(box.IsOpen());
        Frames();
        // The other window outlives the box of this pass, so it gives the box up before the next
        // one begins.
        other.RemoveAllCntrl();
    }
}

// The window takes back its focus and its look from a control it lets go.
TEST_F(GuiWindow, AControlThatLeavesLosesTheFocusAndFollowsItsNextWindow)
{
    // Lacks the highlight flag, so an edit that kept the look of its former window would show up
    // here.
    auto plain = MakeWindow(2, 0);
    struct Way {
        char const* name;
        std::function<void(std::unique_ptr<CWindow>&, CControlBase*)> leave;
    } const ways[] = {
        { "taken out", [](auto& window, CControlBase* edit) { window->RemoveCntrl(edit); } },
        { "the window emptied", [](auto& window, CControlBase*) { window->RemoveAllCntrl(); } },
        { "the window deleted", [](auto& window, CControlBase*) { window.reset(); } },
    };
    for (Way const& way : ways) {
        SCOPED_TRACE(way.name);
        // The flag belongs to the window, and the edit takes it over when it is added, as the
        // check below confirms.
        auto window = MakeWindow(1, XWIN_HIGHLIGHTIFINACTIVE);
        Edit edit;
        ASSERT_EQ(edit.Create(3, "text", 10, 10, 80, 20, 20, 0), 1);
        window->AddCntrl(&edit, 0);
        window->SetFocus(&edit);
        ASSERT_TRUE(edit.HasFocus());
        EXPECT_TRUE(edit.HighLightIfInactive());

        way.leave(window, &edit);
        EXPECT_FALSE(edit.HasFocus()) << "no caret, and no keys from a window that does not list it";
        plain->AddCntrl(&edit, 0);
        EXPECT_FALSE(edit.HighLightIfInactive()) << "its new window dims it when inactive";
    }
    // The edits were destroyed while still listed here, one per pass, so a count above 0 would
    // mean a pointer to a dead control.
    EXPECT_EQ(plain->NumCntrls(), 0) << "each edit left the list as it was deleted";
}

// A control deleted while listed leaves the list; one whose focus-lost
// handler deletes the window that takes it out ends the removal.
TEST_F(GuiWindow, AControlDeletedWhileListedLeavesTheList)
{
    auto window = MakeWindow(1, 0);
    manager().AddWindow(window.get(), &Record, nullptr);
    auto doomed = std::make_unique<Probe>(1, 0, 0, 10, 10, CNTRL_TABSTOP);
    Probe kept(2, 0, 20, 10, 10, CNTRL_TABSTOP);
    window->AddCntrl(doomed.get(), 0);
    window->AddCntrl(&kept, 0);
    // Gives the control the focus, so that its deletion has to clear both the list entry and the
    // focus pointer.
    window->SetFocus(doomed.get());
    doomed.reset();
    EXPECT_EQ(window->NumCntrls(), 1);
    EXPECT_EQ(window->CntrlAt(0), &kept);
    EXPECT_EQ(window->GetFocus(), nullptr);
    // The remaining control covers y 20 to 30, so this move hits it and shows that input still
    // finds its way through the shortened list.
    Move(5, 25);
    EXPECT_FALSE(kept.mouse.empty());
    manager().RemoveWindow(window.get());

    static std::unique_ptr<CWindow> s_doomed;
    struct Closer : Probe {
        using Probe::Probe;
        int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override
        {
            // unique_ptr::reset sets the pointer to null before it runs the destructor, so a
            // focus-lost message sent during the deletion finds s_doomed empty and cannot delete
            // the window twice.
            if (msg == 17 && c == 0 && s_doomed) {
                glb->windowManager->RemoveWindow(s_doomed.get());
                s_doomed.reset();
            }
            return Probe::GuiMsgHandler(msg, a, b, c, p);
        }
    } closer(3, 0, 0, 10, 10);
    s_doomed = MakeWindow(2, 0);
    s_doomed->AddCntrl(&closer, 0);
    s_doomed->SetFocus(&closer);
    // The window is deleted inside this call, by the handler it notifies. It still has to return
    // 1, and must not touch its own members after the handler comes back.
    EXPECT_EQ(s_doomed->RemoveCntrl(&closer), 1);
    EXPECT_EQ(s_doomed, nullptr);
    EXPECT_EQ(closer.GetParentWindow(), nullptr);
}

// A focused control added to another window is told first that it lost the
// focus in the window that lists it, and its handler may delete the new
// window or the control, or put the control somewhere itself: the add goes
// no further than the handler left things, and one window lists the control.
TEST_F(GuiWindow, AnAddReenteredFromTheFocusLostHandlerLeavesOneWindowListingTheControl)
{
    struct Mover : Probe {
        using Probe::Probe;
        int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override
        {
            // The exchange empties onLost before the call, so the action runs once, and it runs
            // from a temporary that survives even if the control is deleted.
            if (msg == 17 && c == 0 && onLost) {
                // May delete this control: nothing of it is touched after.
                std::exchange(onLost, nullptr)(this);
                // Returns a constant and leaves the base handler out, since this object may
                // already be gone.
                return 1;
            }
            return Probe::GuiMsgHandler(msg, a, b, c, p);
        }
        std::function<void(Mover*)> onLost;
    };
    // Members are destroyed in reverse order, so the controls go before the windows, with the
    // mover first. A new scene is made for each case.
    struct Scene {
        std::unique_ptr<CWindow> old = MakeWindow(1, 0);
        std::unique_ptr<CWindow> fresh = MakeWindow(2, 0);
        std::unique_ptr<CWindow> third = MakeWindow(3, 0);
        Probe a { 4, 0, 0, 10, 10 };
        Probe b { 5, 0, 20, 10, 10 };
        Probe x { 6, 0, 40, 10, 10 };
        std::unique_ptr<Mover> mover = std::make_unique<Mover>(7, 0, 60, 10, 10);
    };
    // Ids in list order, so a comparison checks the position of a control as well as its presence.
    auto const ids = [](CWindowBase const& window) {
        std::vector<int32_t> listed;
        for (int32_t i = 0; i < window.NumCntrls(); ++i)
            listed.push_back(window.CntrlAt(i)->GetID());
        return listed;
    };
    struct Case {
        char const* name;
        // Runs inside AddCntrlAfter, at the moment the old window reports the lost focus; check
        // runs after that call has returned.
        std::function<void(Scene&, Mover*)> onLost;
        std::function<void(Scene&)> check;
    } const cases[] = {
        { "the new window deleted", [](Scene& s, Mover*) { s.fresh.reset(); },
            [](Scene& s) {
                // The window whose member function is running has been deleted, so the add has to
                // stop there. The control has already left its old window and ends up with no
                // parent.
                EXPECT_EQ(s.fresh, nullptr);
                EXPECT_EQ(s.mover->GetParentWindow(), nullptr);
            } },
        { "the control deleted", [](Scene& s, Mover*) { s.mover.reset(); },
            [&ids](Scene& s) {
                EXPECT_EQ(s.mover, nullptr);
                EXPECT_EQ(ids(*s.fresh), (std::vector<int32_t> { 4, 5 }));
            } },
        { "the control put into a third window", [](Scene& s, Mover* self) { s.third->AddCntrl(self, 0); },
            [&ids](Scene& s) {
                // The handler's choice stands: the interrupted add must not pull the control back
                // out of the third window.
                EXPECT_EQ(ids(*s.fresh), (std::vector<int32_t> { 4, 5 }));
                EXPECT_EQ(ids(*s.third), (std::vector<int32_t> { 7 }));
                EXPECT_EQ(s.mover->GetParentWindow(), s.third.get());
            } },
        { "the control added to the new window already", [](Scene& s, Mover* self) { s.fresh->AddCntrl(self, 0); },
            [&ids](Scene& s) {
                // The handler's own add put 7 at the end. The outer add finds it listed and
                // neither repeats it nor moves it behind control 4.
                EXPECT_EQ(ids(*s.fresh), (std::vector<int32_t> { 4, 5, 7 })) << "listed once";
                EXPECT_EQ(s.mover->GetParentWindow(), s.fresh.get());
            } },
        { "the new window's list changed", [](Scene& s, Mover*) { s.fresh->AddCntrl(&s.x, XWIN_ZORDERFIRST); },
            [&ids](Scene& s) {
                // The handler turns { 4, 5 } into { 6, 4, 5 }. The place has to be looked up after
                // it returns: index 1, right for the old list, would now give { 6, 7, 4, 5 }.
                EXPECT_EQ(ids(*s.fresh), (std::vector<int32_t> { 6, 4, 7, 5 })) << "still right after its anchor";
                EXPECT_EQ(s.mover->GetParentWindow(), s.fresh.get());
            } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.fresh->AddCntrl(&scene.a, 0);
        scene.fresh->AddCntrl(&scene.b, 0);
        scene.old->AddCntrl(scene.mover.get(), 0);
        // Without the focus in the old window there would be no focus-lost message and the handler
        // would not run.
        scene.old->SetFocus(scene.mover.get());
        scene.mover->onLost = [&scene, &c](Mover* self) { c.onLost(scene, self); };

        // Control 4 is the anchor, so an undisturbed add would give { 4, 7, 5 }.
        scene.fresh->AddCntrlAfter(scene.mover.get(), &scene.a);
        EXPECT_EQ(scene.old->NumCntrls(), 0);
        EXPECT_EQ(scene.old->GetFocus(), nullptr);
        c.check(scene);

        // A control deleted afterwards leaves no window pointing at it.
        CControlBase const* const gone = scene.mover.get();
        scene.mover.reset();
        // The new window is null in the case where the handler deleted it.
        for (CWindowBase* window : { scene.old.get(), scene.fresh.get(), scene.third.get() }) {
            if (!window)
                continue;
            for (int32_t i = 0; i < window->NumCntrls(); ++i)
                EXPECT_NE(window->CntrlAt(i), gone) << "window " << window->GetID();
            // Runs the dirty-region code of each surviving window now that the control no longer
            // exists.
            window->SetDirtyRegion();
            window->IsWindowRegionDirty();
        }
    }
}

// A window deleted with a focused control lets it go without telling it
// that it lost the focus: the window's destructors run after a derived
// window's part is gone, and a handler that called into it would reach a
// destroyed object. Destroy, called on the whole window, tells it; and the
// control keeps no focus of the deleted window either way.
TEST_F(GuiWindow, AWindowDeletedWithAFocusedControlDoesNotCallItBackHalfDestroyed)
{
    // Tells whether the destructor of the derived window has begun; reset for each case.
    static bool s_ownerGone = false;
    struct Watcher : Probe {
        using Probe::Probe;
        int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override
        {
            if (msg == 17 && c == 0 && callOwner) {
                toldWhenGone.push_back(s_ownerGone);
                callOwner();
            }
            return Probe::GuiMsgHandler(msg, a, b, c, p);
        }
        // Keeps the derived window's address, as a dialog's own control does.
        std::function<void()> callOwner;
        // One entry per focus-lost message, holding s_ownerGone at that moment. Empty means the
        // control was not told.
        std::vector<bool> toldWhenGone;
    };
    // Reaches the derived part: a member call that needs the whole object.
    auto const own = []<typename Base>(Watcher& control) -> std::unique_ptr<CWindow> {
        // Built on either base, so windows and dialogs go through the same checks. Its destructor
        // body runs before those of its bases, so the flag is already set when they let the
        // controls go.
        struct Owner : Base {
            ~Owner() override { s_ownerGone = true; }
            void Touch() { ++touched; }
            int touched { 0 };
        };
        auto window = std::make_unique<Owner>();
        // A raw pointer held by a control that outlives the window; it may be called only while
        // the owner is whole.
        control.callOwner = [owner = window.get()] { owner->Touch(); };
        return window;
    };
    struct Case {
        char const* name;
        // The base type cannot be deduced from the argument, so the cases name it through an
        // explicit call of the template operator.
        std::function<std::unique_ptr<CWindow>(Watcher&)> make;
        bool destroyFirst;
        std::vector<bool> toldWhenGone;
    } const cases[] = {
        { "a derived window deleted", [&own](Watcher& w) { return own.operator()<CWindow>(w); }, false, {} },
        { "a derived dialog deleted", [&own](Watcher& w) { return own.operator()<CDialog>(w); }, false, {} },
        { "a derived window destroyed, then deleted", [&own](Watcher& w) { return own.operator()<CWindow>(w); }, true,
            { false } },
        { "a derived dialog destroyed, then deleted", [&own](Watcher& w) { return own.operator()<CDialog>(w); }, true,
            { false } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        s_ownerGone = false;
        Watcher control(1, 0, 0, 10, 10, CNTRL_TABSTOP);
        std::unique_ptr<CWindow> window = c.make(control);
        window->AddCntrl(&control, 0);
        window->SetFocus(&control);
        // Destroy on the whole object tells the control once, with the flag still false, hence {
        // false }. The deletion that follows must not add a second entry.
        if (c.destroyFirst)
            window->Destroy();
        window.reset();
        EXPECT_EQ(control.toldWhenGone, c.toldWhenGone);
        EXPECT_EQ(control.GetParentWindow(), nullptr);
    }

    // Not told, a drop-down box of a deleted window still loses its focus:
    // in its next window it takes no keys until that window gives it the focus.
    auto window = MakeWindow(1, 0);
    CComboboxEx box;
    ASSERT_EQ(box.Create(7, 10, 10, 100, 20, 100, 20, 12, 20, XKEY_NONE, 0), 1);
    box.Add(std::vector<std::string> { "one", "two", "three" });
    window->AddCntrl(&box, 0);
    window->SetFocus(&box);
    // The box gets no focus-lost message here, so the window itself has to clear the focus state
    // the box holds.
    window.reset();
    auto next = MakeWindow(2, 0);
    next->AddCntrl(&box, 0);
    manager().AddWindow(next.get(), &Record, nullptr);
    // The box is listed in the new window but does not have the focus, so the selection stays at
    // -1. After SetFocus the same key moves it to 0.
    Key(input::VK_DOWN);
    EXPECT_EQ(box.GetSelectedIndex(), -1);
    next->SetFocus(&box);
    Key(input::VK_DOWN);
    EXPECT_EQ(box.GetSelectedIndex(), 0);
    manager().RemoveWindow(next.get());
}

TEST_F(GuiWindow, OpacityBlendsTheWindowOnceAndSkipsWindowsOutsideTheDirtyRegion)
{
    Rgba const colour(200, 100, 50, 255);
    // Covers both ends and a blended value in between; at 0 the screen must stay black.
    for (int opacity : { 0, 128, 255 }) {
        SCOPED_TRACE(opacity);
        auto window = MakeWindow(1, 0, 100, 100, 40, 40);
        Probe paint(1, 0, 0, 40, 40);
        paint.SetBackgroundColor(colour);
        window->AddCntrl(&paint, 0);
        window->SetOpacity(static_cast<unsigned char>(opacity));
        Rgb black { 0, 0, 0 };
        // Wipes the pixels of the previous pass, so the expected value can start from black.
        Render::Instance().ClearScreen(black);
        manager().AddWindow(window.get(), &Record, nullptr);
        Frames(1);
        // One blend over black: at opacity 128 the red of 200 gives about 100. Blending the window
        // twice would give about 150 and fail.
        Rgba expected(0, 0, 0, 255);
        if (opacity > 0)
            expected.Blend(colour.r, colour.g, colour.b, opacity);
        EXPECT_EQ(Pixel(120, 120), expected);
        manager().RemoveAll();
    }

    // A window whose extent lies outside the dirty region is not drawn.
    struct Counting : Probe {
        using Probe::Probe;
        void Draw(int32_t x, int32_t y) override
        {
            ++draws;
            Probe::Draw(x, y);
        }
        int draws { 0 };
    };
    auto left = MakeWindow(1, 0, 0, 0, 50, 50);
    auto right = MakeWindow(2, 0, 400, 400, 50, 50);
    Counting a(1, 0, 0, 50, 50);
    Counting b(2, 0, 0, 50, 50);
    left->AddCntrl(&a, 0);
    right->AddCntrl(&b, 0);
    manager().AddWindow(left.get(), &Record, nullptr);
    manager().AddWindow(right.get(), &Record, nullptr);
    // The first frame draws both windows and uses up the dirty region left by adding them; the
    // counters start after it.
    Frames(1);
    a.draws = b.draws = 0;
    // Marks 10 to 15 on both axes, which lies inside the left window and far from the right one at
    // 400.
    Render::Instance().InvalidateArea(10, 10, 5, 5);
    Frames(1);
    EXPECT_EQ(a.draws, 1);
    EXPECT_EQ(b.draws, 0);
}
