/*
 * Dumps state at once or when a pending request is checked, and tells the caller through the
 * result whether it now runs in the split-off process.
 */
#include "groundwork/thread/statedump.h"

StateDump::DUMP_RESULT StateDump::DumpStateImmediate()
{
    if (!m_dumpable)
        return DUMP_NO_DUMPABLE;
    switch (m_forkable.Fork()) {
    case Forkable::FORK_FAILED:
        return DUMP_FORK_FAILED;
    case Forkable::FORK_NOT_SPLIT:
        m_dumpable->DumpState();
        return DUMP_DONE;
    case Forkable::FORK_PARENT:
        return DUMP_DONE;
    case Forkable::FORK_CHILD:
        m_dumpable->DumpState();
        return DUMP_DONE_IN_CHILD;
    }
    return DUMP_UNKNOWN_FORK_RESULT;
}

StateDump::DUMP_RESULT StateDump::CheckPendingStateDump()
{
    if (!m_pending)
        return DUMP_NOT_PENDING;
    DUMP_RESULT const result = DumpStateImmediate();
    // Cleared whatever the result, so a failed fork is not tried again until a new request.
    SetStateDumpDone();
    return result;
}
