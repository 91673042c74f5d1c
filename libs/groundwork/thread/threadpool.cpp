/*
 * Passes task pointers from callers to worker threads through one shared queue. AddTask turns an
 * idle task into a queued one; a worker marks it running, repeats TaskCallback until it returns
 * false and makes it idle again, ready to be added anew. Init has to come first, because it
 * creates the queue that the workers point to.
 */
#include "groundwork/thread/threadpool.h"

#include "groundwork/log/log.h"
#include "groundwork/thread/thread.h"
#include "platform/system/clock.h"

#include <new>

static ox::log::Log const log("syncronization.threadpool");

// One worker of a pool; runs whole tasks taken from the pool's queue.
class ThreadPoolThread : public CThread {
public:
    explicit ThreadPoolThread(CoQueue<ThreadPoolTask*>* queue)
        : m_queue(queue)
    {
    }
    ~ThreadPoolThread() override { Stop(); }

    bool ThreadCallback() override
    {
        ThreadPoolTask* task = nullptr;
        if (!m_queue->Get(task, CoQueueControlWin::kInfinite) || !task) {
            // A null task is how the pool wakes its workers to end them.
            if (!Running())
                return false;
            log.Error("ThreadPoolTask::ThreadCallback: failed to get a task");
            platform::SleepMilliseconds(500);
            return true;
        }
        task->SetTaskState(ThreadPoolTask::TASK_RUNNING);
        // The running flag is not looked at in this loop, so a task that keeps returning true
        // holds its worker, and destroying the pool waits for it.
        while (task->TaskCallback()) { }
        task->SetTaskState(ThreadPoolTask::TASK_IDLE);
        return true;
    }

private:
    CoQueue<ThreadPoolTask*>* m_queue; // the pool's; outlives the worker
};

ThreadPoolTask::ThreadPoolTask()
    : m_cs("ThreadPoolTask::m_cs")
{
}

ThreadPoolTask::TaskState ThreadPoolTask::GetTaskState()
{
    CSLock lock(m_cs);
    return m_state;
}

void ThreadPoolTask::SetTaskState(TaskState state)
{
    CSLock lock(m_cs);
    m_state = state;
}

ThreadPool::ThreadPool() = default;

ThreadPool::~ThreadPool()
{
    if (!m_queue)
        return;
    // The order matters: a worker that took a null while its flag was still set would log an error
    // and sleep 500 ms instead of ending.
    RemoveQueuedTasks();
    for (auto& worker : m_threads)
        worker->SignalStop();
    // A worker ends after taking one null, so one for each is enough to wake all that wait in Get.
    for (size_t i = 0; i < m_threads.size(); ++i)
        m_queue->Put(nullptr);
    m_threads.clear(); // each worker's destructor waits for it
}

bool ThreadPool::Init(uint32_t threads)
{
    if (m_queue)
        return log.Error("ThreadPool::Init: already initialised");
    if (threads == 0)
        return log.Error("ThreadPool::Init: requested pool size is 0");
    m_queue.reset(new (std::nothrow) CoQueue<ThreadPoolTask*>);
    if (!m_queue)
        return log.Error("ThreadPool::Init: out of memory");
    if (!m_queue->Init()) {
        m_queue.reset();
        return log.Error("ThreadPool::Init: initialisation of task queue failed");
    }
    return SetSize(threads);
}

bool ThreadPool::SetSize(uint32_t threads)
{
    if (!m_queue)
        return false;
    // With 2 workers, a request for 4 starts two more and a request for 1 changes nothing and
    // succeeds. If a start fails, the workers added before it stay.
    while (m_threads.size() < threads) {
        auto worker = std::unique_ptr<ThreadPoolThread>(new (std::nothrow) ThreadPoolThread(m_queue.get()));
        if (!worker || !worker->Start())
            return false;
        m_threads.push_back(std::move(worker));
    }
    return true;
}

bool ThreadPool::AddTask(ThreadPoolTask* task)
{
    if (!m_queue)
        return log.Error("ThreadPool::AddTask: not initialised");
    if (!task)
        return log.Error("ThreadPool::AddTask: attempt to add NULL");
    {
        // Checking and marking in one step keeps two callers from queueing
        // the same task twice.
        CSLock lock(task->m_cs);
        if (task->m_state != ThreadPoolTask::TASK_IDLE)
            return log.Error("ThreadPool::AddTask: attempt to add non-idle task");
        task->m_state = ThreadPoolTask::TASK_QUEUED;
    }
    // The state is already queued by now; set after Put, it could overwrite the running state of a
    // worker that was quicker.
    m_queue->Put(task);
    return true;
}

void ThreadPool::RemoveQueuedTasks()
{
    if (!m_queue)
        return;
    ThreadPoolTask* task = nullptr;
    while (m_queue->Get(task, 0))
        if (task)
            task->SetTaskState(ThreadPoolTask::TASK_IDLE);
}

uint32_t ThreadPool::GetQueueLength()
{
    if (!m_queue) {
        log.Error("ThreadPool::GetQueueLength: not initialised");
        return 0;
    }
    return m_queue->Size();
}
