#pragma once

// Something that can split the process in two so that a slow state dump can
// run in the copy.
class Forkable {
public:
    enum FORK_RESULT { FORK_FAILED = 0, FORK_NOT_SPLIT = 1, FORK_PARENT = 2, FORK_CHILD = 3 };

    virtual ~Forkable() = default;
    // Splitting a threaded process is unsafe here, so the default does not
    // split and the caller continues alone.
    virtual FORK_RESULT Fork() { return FORK_NOT_SPLIT; }
};

// Writes the state of one dumpable on request, in a split-off process when the
// forkable provides one.
class StateDump {
public:
    enum DUMP_RESULT {
        DUMP_DONE_IN_CHILD = 0,
        DUMP_DONE = 1,
        DUMP_NOT_PENDING = 2,
        DUMP_NO_DUMPABLE = 3,
        DUMP_FORK_FAILED = 4,
        DUMP_UNKNOWN_FORK_RESULT = 5,
    };

    class Dumpable {
    public:
        virtual ~Dumpable() = default;
        virtual void DumpState() = 0;
    };

    // `forkable` must outlive the dump object.
    explicit StateDump(Forkable& forkable)
        : m_forkable(forkable)
    {
    }

    // `dumpable` (not owned) must stay valid while it is set.
    void SetDumpable(Dumpable* dumpable) { m_dumpable = dumpable; }
    void SetStateDumpPending() { m_pending = true; }
    [[nodiscard]] bool IsWaitingForStateDump() const { return m_pending; }

    // DUMP_DONE_IN_CHILD tells the caller to end this (split-off) process.
    DUMP_RESULT DumpStateImmediate();
    DUMP_RESULT CheckPendingStateDump();

private:
    void SetStateDumpDone() { m_pending = false; }

    Dumpable* m_dumpable { nullptr };
    Forkable& m_forkable;
    bool m_pending { false };
};
