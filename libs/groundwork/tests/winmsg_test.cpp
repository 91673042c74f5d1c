/*
 * Drives two message registries, one for window messages and one for internal messages, with
 * receivers that append their letter to a shared log. A test registers receivers, sends a number
 * and reads the log, which shows both who was called and in what order. A receiver can also run an
 * action in the middle of a send, to change the registry while it is being walked. The log
 * outlives each test, so it is cleared before every one.
 */
#include "groundwork/gui/msgsys.h"
#include "groundwork/gui/msgsysregistry.h"
#include "groundwork/gui/winmsg.h"
#include "groundwork/gui/winmsgregistry.h"
#include "groundwork/testing/hostglobals.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using platform::WM_ERASEBKGND;
using platform::WM_USER;

namespace {

std::string s_calls;

class Receiver : public CWinMsg {
public:
    Receiver(char name, int32_t reply)
        : m_name(name)
        , m_reply(reply)
    {
    }
    int32_t WinMsgHandler(platform::WindowHandle, uint32_t, uintptr_t, intptr_t) override
    {
        // Logged before the action runs, so the letter is recorded even when the action rearranges
        // the registry.
        s_calls.push_back(m_name);
        if (m_action)
            m_action();
        return m_reply;
    }

    char m_name;
    int32_t m_reply;
    std::function<void()> m_action;
};

class Internal : public CMsgSys {
public:
    explicit Internal(char name)
        : m_name(name)
    {
    }
    int32_t MsgHandler(uint32_t, int32_t, int32_t) override
    {
        s_calls.push_back(m_name);
        if (m_action)
            m_action();
        return 0;
    }

    char m_name;
    std::function<void()> m_action;
};

class WinMsgTest : public ::testing::Test {
protected:
    void SetUp() override { s_calls.clear(); }
    // Calls the window procedure directly with a null window, so no message loop is needed and the
    // reply comes straight back.
    intptr_t Send(uint32_t message) { return MainWindowProc(nullptr, message, 0, 0); }

    HostGlobals m_globals;
};

} // namespace

TEST_F(WinMsgTest, EveryReceiverIsCalledAndTheFirstNonzeroReplyWins)
{
    struct Case {
        int32_t first;
        int32_t second;
        intptr_t reply;
    };
    for (Case const c : { Case { 0, 5, 5 }, Case { 3, 5, 3 }, Case { 0, 0, 0 } }) {
        // Both receivers die at the end of each pass and take their registrations with them;
        // otherwise the next pass would log more than "ab". In the 3, 5 case the second is still
        // called although the reply is already settled.
        Receiver a('a', c.first);
        Receiver b('b', c.second);
        RegisterWinMsg(&a, WM_USER);
        RegisterWinMsg(&b, WM_USER);
        s_calls.clear();
        EXPECT_EQ(Send(WM_USER), c.reply) << c.first << "," << c.second;
        EXPECT_EQ(s_calls, "ab");
    }
}

TEST_F(WinMsgTest, EraseBackgroundAndUnregisteredNumbersReachTheDefault)
{
    Receiver a('a', 5);
    RegisterWinMsg(&a, WM_ERASEBKGND);
    EXPECT_EQ(Send(WM_ERASEBKGND), 0) << "the default's reply, not the receiver's";
    EXPECT_EQ(s_calls, "a");
    EXPECT_EQ(Send(WM_USER + 9), 0);
    EXPECT_EQ(Send(platform::WM_CLOSE), 0);
}

TEST_F(WinMsgTest, PairsAreKeptOnceAndDestroyedReceiversLeaveNothing)
{
    auto a = std::make_unique<Receiver>('a', 0);
    Receiver b('b', 0);
    EXPECT_EQ(RegisterWinMsg(a.get(), WM_USER), 1);
    EXPECT_EQ(RegisterWinMsg(&b, WM_USER + 1), 1);
    EXPECT_EQ(RegisterWinMsg(a.get(), WM_USER + 1), 1);
    // Repeating a pair reports success but adds nothing, so four registrations leave three
    // entries. Destroying the first receiver then drops its two.
    EXPECT_EQ(RegisterWinMsg(a.get(), WM_USER), 1);
    EXPECT_EQ(sglb->winMsgRegistrations->Count(), 3u);
    a.reset();
    EXPECT_EQ(sglb->winMsgRegistrations->Count(), 1u);
    Send(WM_USER + 1);
    EXPECT_EQ(s_calls, "b");
    UnRegisterWinMsg(&b, WM_USER + 1);
    EXPECT_EQ(sglb->winMsgRegistrations->Count(), 0u);
    EXPECT_EQ(RegisterWinMsg(nullptr, WM_USER), 0);
}

TEST_F(WinMsgTest, EachNumberReachesOnlyItsReceiversAsNumbersComeAndGo)
{
    Receiver a('a', 0);
    Receiver b('b', 0);
    Receiver c('c', 0);
    Receiver d('d', 0);
    RegisterWinMsg(&a, platform::WM_KEYDOWN);
    RegisterWinMsg(&b, platform::WM_CHAR);
    RegisterWinMsg(&c, WM_USER);
    RegisterWinMsg(&d, 0xC001);
    RegisterWinMsg(&a, platform::WM_CHAR);
    auto const calls = [&](uint32_t message) {
        s_calls.clear();
        Send(message);
        return s_calls;
    };
    // Order follows registration for this number alone: b took it before a, although a was the
    // first to register for anything.
    EXPECT_EQ(calls(platform::WM_CHAR), "ba");
    UnRegisterWinMsg(&a, platform::WM_KEYDOWN); // the first number goes: the rest must still be found
    EXPECT_EQ(calls(platform::WM_KEYDOWN), "");
    EXPECT_EQ(calls(platform::WM_CHAR), "ba");
    EXPECT_EQ(calls(WM_USER), "c");
    EXPECT_EQ(calls(0xC001), "d");
    // A neighbouring number finds nobody, so the lookup must match exactly and not settle for the
    // nearest entry.
    EXPECT_EQ(calls(0xC000), "");
    UnRegisterWinMsgAll(&a);
    RegisterWinMsg(&a, platform::WM_KEYUP);
    EXPECT_EQ(calls(platform::WM_CHAR), "b");
    EXPECT_EQ(calls(platform::WM_KEYUP), "a");
}

TEST_F(WinMsgTest, ReceiversMayChangeTheRegistryDuringTheWalk)
{
    auto b = std::make_unique<Receiver>('b', 0);
    Receiver c('c', 0);
    Receiver late('l', 0);
    Receiver a('a', 0);
    // Runs while the walk is on its first receiver, with two others still to come. Neither a
    // destroyed nor an unregistered receiver may be called afterwards, and re-registering the
    // running one must not call it twice.
    a.m_action = [&] {
        b.reset(); // destroyed before its turn
        UnRegisterWinMsg(&c, WM_USER);
        RegisterWinMsg(&late, WM_USER);
        RegisterWinMsg(&a, WM_USER); // already there
    };
    RegisterWinMsg(&a, WM_USER);
    RegisterWinMsg(b.get(), WM_USER);
    RegisterWinMsg(&c, WM_USER);
    Send(WM_USER);
    EXPECT_EQ(s_calls, "a") << "removed ones are skipped, the new one waits";
    // The action is cleared so that the second send only reads the registry. It shows the newcomer
    // in place, after the receiver that was kept.
    a.m_action = nullptr;
    s_calls.clear();
    Send(WM_USER);
    EXPECT_EQ(s_calls, "al");
}

TEST_F(WinMsgTest, InternalMessagesGoByDescendingPriority)
{
    Internal w('w');
    Internal r('r');
    Internal x('x');
    EXPECT_EQ(CMsgSys::RegisterMsg(&w, 2, 100), 1);
    EXPECT_EQ(CMsgSys::RegisterMsg(&r, 2, -102), 1);
    EXPECT_EQ(CMsgSys::RegisterMsg(&x, 2, 100), 1);
    EXPECT_EQ(CMsgSys::RegisterMsg(&x, 2, 100), 1);
    // Equal priorities keep registration order, so w precedes x, and r at -102 comes last. The
    // result says whether anyone was registered, not what the handlers returned, which is 0 here.
    EXPECT_EQ(CMsgSys::SendMsg(2, 0, 0), 1);
    EXPECT_EQ(s_calls, "wxr");
    EXPECT_EQ(CMsgSys::SendMsg(3, 0, 0), 0);
    w.UnregisterAllMsgs();
    // A second removal is harmless, leaving the entries of r and x.
    w.UnregisterAllMsgs();
    EXPECT_EQ(glb->internalMessageRegistrations->Count(), 2u);
}

TEST_F(WinMsgTest, InternalReceiversMayChangeTheRegistryDuringASend)
{
    auto doomed = std::make_unique<Internal>('d');
    Internal newcomer('n');
    Internal first('f');
    first.m_action = [&] {
        doomed.reset();
        // A priority above the running receiver's must not pull the newcomer into the current
        // send; it goes first only from the next one, giving "nf".
        CMsgSys::RegisterMsg(&newcomer, 2, 200);
    };
    CMsgSys::RegisterMsg(&first, 2, 100);
    CMsgSys::RegisterMsg(doomed.get(), 2, 50);
    // Registered at two priorities, so its destruction has to clear both before the walk reaches
    // them.
    CMsgSys::RegisterMsg(doomed.get(), 2, 10);
    CMsgSys::SendMsg(2, 0, 0);
    EXPECT_EQ(s_calls, "f");
    first.m_action = nullptr;
    s_calls.clear();
    CMsgSys::SendMsg(2, 0, 0);
    EXPECT_EQ(s_calls, "nf");
}
