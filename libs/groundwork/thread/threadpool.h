#pragma once

#include "groundwork/sync/coqueue.h"
#include "groundwork/sync/criticalsection.h"

#include <cstdint>
#include <memory>
#include <vector>

class ThreadPoolThread;

// A unit of work for a ThreadPool. The caller owns task objects; the pool
// never deletes them.
class ThreadPoolTask {
public:
    enum TaskState : int32_t { TASK_IDLE = 0, TASK_QUEUED = 1, TASK_RUNNING = 2 };

    ThreadPoolTask();
    virtual ~ThreadPoolTask() = default;
    ThreadPoolTask(ThreadPoolTask const&) = delete;
    ThreadPoolTask& operator=(ThreadPoolTask const&) = delete;

    // One step of the task; true asks to be called again at once.
    virtual bool TaskCallback() = 0;

    [[nodiscard]] TaskState GetTaskState();

private:
    friend class ThreadPool;
    friend class ThreadPoolThread;
    void SetTaskState(TaskState state);

    TaskState m_state { TASK_IDLE };
    CCriticalSection m_cs;
};

// Runs tasks on a fixed set of worker threads fed from one queue, in the order
// they were added. Destroying the pool drops the tasks still queued (they go
// back to idle), lets running tasks finish and ends the workers.
class ThreadPool {
public:
    ThreadPool();
    virtual ~ThreadPool();
    ThreadPool(ThreadPool const&) = delete;
    ThreadPool& operator=(ThreadPool const&) = delete;

    [[nodiscard]] bool Init(uint32_t threads);
    // Grows the pool to `threads` workers; it never shrinks.
    [[nodiscard]] bool SetSize(uint32_t threads);
    [[nodiscard]] uint32_t GetSize() const { return static_cast<uint32_t>(m_threads.size()); }
    // Queues an idle task.
    [[nodiscard]] bool AddTask(ThreadPoolTask* task);
    // Takes every queued task out again and makes it idle.
    void RemoveQueuedTasks();
    [[nodiscard]] uint32_t GetQueueLength();

private:
    std::unique_ptr<CoQueue<ThreadPoolTask*>> m_queue;
    std::vector<std::unique_ptr<ThreadPoolThread>> m_threads;
};
