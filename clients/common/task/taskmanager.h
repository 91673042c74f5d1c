#pragma once

#include "common/task/task.h"
#include "groundwork/core/refcount.h"
#include "groundwork/core/tick.h"

#include <cstdint>
#include <deque>
#include <list>

namespace common {

// Updates every registered task once per main-loop pass. A task added during
// a pass (by a task, a message handler or the host) is first updated on the
// next pass; its Init runs at once. Main thread only.
class TaskManager {
public:
    static TaskManager& Instance();
    static void Tick() { Instance().Update(); }

    virtual ~TaskManager();
    TaskManager(TaskManager const&) = delete;
    TaskManager& operator=(TaskManager const&) = delete;

    // Queues the task for the next pass and initialises it.
    void AddTask(SmartPointer<Task> const& task);
    // Drops the task from the pending tasks and takes it out of the active
    // ones at the start of the next pass.
    void RemoveTask(SmartPointer<Task> const& task);
    // Empties the active list; pending tasks and removals stay queued.
    void EndAllTasks();
    // True when an active task has exactly this name.
    [[nodiscard]] bool TaskExist(char const* name) const;
    // One pass over the active tasks, then the pending ones join them.
    void Update();

private:
    TaskManager() = default;
    void UpdateTasks();

    std::list<SmartPointer<Task>> m_active;
    std::list<SmartPointer<Task>> m_pending;
    std::deque<SmartPointer<Task>> m_removals;
    ::Tick m_passClock { true };
    bool m_clockStarted { false };
    // Counts EndAllTasks calls, so that a pass sees one made during it.
    uint64_t m_endAllCount { 0 };
};

} // namespace common
