#pragma once

#include <cstdint>

// An object that receives internal messages of the foundation (message 2 is
// the draw pass). Receivers of a number are called in descending priority,
// earlier registrations first among equals.
class CMsgSys {
public:
    CMsgSys() = default;
    CMsgSys(CMsgSys const&) = default;
    CMsgSys& operator=(CMsgSys const&) = default;
    // Removes every registration of the object.
    virtual ~CMsgSys();

    // The base does nothing; the result is not used by the sender.
    virtual int32_t MsgHandler(uint32_t msg, int32_t a, int32_t b);

    // Keeps one registration per (receiver, number, priority); the same
    // receiver and number with another priority is a second registration.
    // 1 on success (also for a repeat), 0 for a null receiver or without
    // globals. A registration made during a send takes part in the next one.
    static int32_t RegisterMsg(CMsgSys* receiver, uint32_t msg, int32_t priority);
    // Calls every receiver of `msg`; 1 when at least one was called, else 0.
    // Receivers may register, unregister and destroy receivers meanwhile:
    // removed ones are not called afterwards.
    static int32_t SendMsg(uint32_t msg, int32_t a, int32_t b);

    void UnregisterAllMsgs();

private:
    bool m_registered { true };
};
