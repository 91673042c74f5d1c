/*
 * Checks a worker thread driven by a repeated step, the priority set through its handle, and a
 * pool that shares queued tasks among its workers. The test thread starts the work and then polls
 * atomics, Running or the task state until the worker has reached the point of interest, so hardly
 * anything depends on timing. Tasks are passed to the pool as plain pointers and stay owned by the
 * test, which must keep them alive until they are idle.
 */
#include "groundwork/thread/thread.h"
#include "groundwork/thread/threadpool.h"

#include "groundwork/core/globals.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/log/capturesink.h"

#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Workers need the foundation's thread-local data, as in a host program.
class ThreadTest : public ::testing::Test {
protected:
    // Built before the test body and destroyed after it, so it outlives the threads that a test
    // declares as locals.
    HostGlobals m_host;
};

// A limit of 0 means to run until stopped; other limits end the thread by themselves after that
// many steps.
class CountingThread : public CThread {
public:
    explicit CountingThread(int limit)
        : m_limit(limit)
    {
    }
    // The worker calls this class's step and uses its members, so it has to be stopped here,
    // before they are destroyed and the base destructor runs.
    ~CountingThread() override { Stop(); }

    bool ThreadCallback() override
    {
        // Once false, the flag stays false, so a single step without thread-local data is enough
        // to fail the test.
        m_hadLocalData = m_hadLocalData && xThreadLocalData_Get() != nullptr;
        ++m_steps;
        if (m_limit == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // True asks for another step. With a limit of 5 the fifth step returns false and the
        // thread ends.
        return m_limit == 0 || m_steps < m_limit;
    }

    std::atomic<int> m_steps { 0 };
    std::atomic<bool> m_hadLocalData { true };

private:
    int const m_limit;
};

class CountTask : public ThreadPoolTask {
public:
    bool TaskCallback() override
    {
        m_runs.fetch_add(1);
        // False tells the pool that the task is finished, so it runs once for each time it is
        // added.
        return false;
    }
    std::atomic<int> m_runs { 0 };
};

// Runs until told to finish, so tests can hold a worker busy.
class GateTask : public ThreadPoolTask {
public:
    bool TaskCallback() override
    {
        // Set from inside the step, so a test that sees it knows that a worker has taken this
        // task.
        m_started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !m_finish.load();
    }
    std::atomic<bool> m_started { false };
    std::atomic<bool> m_finish { false };
};

} // namespace

TEST_F(ThreadTest, StartRunsTheStepUntilStopOrFalse)
{
    CountingThread endless(0);
    EXPECT_EQ(endless.Stop(), 1); // never started
    EXPECT_EQ(endless.GetWin32Handle(), nullptr);
    ASSERT_EQ(endless.Start(), 1);
    EXPECT_NE(endless.GetWin32Handle(), nullptr);
    // Three steps show that the callback is repeated and not merely called once.
    while (endless.m_steps.load() < 3)
        std::this_thread::yield();
    EXPECT_EQ(endless.Running(), 1);
    EXPECT_EQ(endless.Stop(), 1);
    EXPECT_EQ(endless.Running(), 0);
    EXPECT_EQ(endless.GetWin32Handle(), nullptr);
    EXPECT_TRUE(endless.m_hadLocalData);

    CountingThread five(5);
    ASSERT_EQ(five.Start(), 1);
    // This thread ends on its own, so Running drops to 0 without a call to Stop.
    while (five.Running())
        std::this_thread::yield();
    EXPECT_EQ(five.m_steps.load(), 5);
    // The step count is not reset: the restarted thread raises it from 5 to 6, is over its limit
    // and ends after one step.
    ASSERT_EQ(five.Start(), 1); // a restart collects the finished thread first
    EXPECT_EQ(five.Stop(), 1);
}

TEST_F(ThreadTest, TheHandleTakesAPriorityThatReadsBack)
{
    CountingThread endless(0);
    ASSERT_EQ(endless.Start(), 1);
    platform::ThreadHandle* handle = endless.GetWin32Handle();
    ASSERT_NE(handle, nullptr);
    int32_t level = 99;
    ASSERT_TRUE(platform::GetThreadPriority(*handle, level));
    // A new thread starts at the priority of the process, which is lower
    // when the tests run under nice.
    int32_t const base = level;
    // getpriority can return -1 as a real value, so errno is cleared first to tell an error apart.
    errno = 0;
    if (getpriority(PRIO_PROCESS, 0) == 0 && errno == 0) {
        EXPECT_EQ(base, 0);
    }
    // Lowering needs no privileges; going back up does.
    bool const privileged = geteuid() == 0;
    // The levels descend, so no step in the list asks for more than the one before. Started at -10
    // without privileges, the test skips -1 and -2 and tries only -15.
    for (int32_t wanted : { -1, -2, -15 }) {
        if (wanted > base && !privileged)
            continue;
        ASSERT_TRUE(platform::SetThreadPriority(*handle, wanted)) << wanted;
        ASSERT_TRUE(platform::GetThreadPriority(*handle, level));
        EXPECT_EQ(level, wanted);
    }
    errno = 0;
    // A level above 0 is refused with EINVAL before the thread is stopped, so the refusal is about
    // the value and not the thread.
    EXPECT_FALSE(platform::SetThreadPriority(*handle, 3));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(endless.Stop(), 1);

    // A thread whose step ended is out of reach until it is collected.
    CountingThread once(1);
    ASSERT_EQ(once.Start(), 1);
    while (once.Running())
        std::this_thread::yield();
    handle = once.GetWin32Handle();
    ASSERT_NE(handle, nullptr);
    // The thread may still be on its way out; once gone, it answers ESRCH.
    while (platform::GetThreadPriority(*handle, level))
        std::this_thread::yield();
    // errno still holds the reason of the query that ended the loop, so no other call may come
    // between them.
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(platform::SetThreadPriority(*handle, -1));
    // Stop collects the finished thread, and the handle is null from then on.
    EXPECT_EQ(once.Stop(), 1);
    EXPECT_EQ(once.GetWin32Handle(), nullptr);
}

TEST_F(ThreadTest, PoolOfFourRunsTenThousandTasksExactlyOnce)
{
    // Declared outside the inner block so that the tasks outlive the pool, whose queue refers to
    // them by plain pointer.
    std::vector<std::unique_ptr<CountTask>> tasks;
    for (int i = 0; i < 10000; ++i)
        tasks.push_back(std::make_unique<CountTask>());
    {
        ThreadPool pool;
        ASSERT_TRUE(pool.Init(4));
        EXPECT_EQ(pool.GetSize(), 4u);
        for (auto& task : tasks)
            ASSERT_TRUE(pool.AddTask(task.get()));
        // The count rises inside the callback, while the worker is still busy with the task.
        // Waiting for the idle state as well makes sure that the pool has finished with it.
        for (auto& task : tasks)
            while (task->m_runs.load() == 0 || task->GetTaskState() != ThreadPoolTask::TASK_IDLE)
                std::this_thread::yield();
        EXPECT_EQ(pool.GetQueueLength(), 0u);
    }
    // Checked after the pool is gone, when no worker is left that could run a task a second time
    // unnoticed.
    for (auto& task : tasks)
        ASSERT_EQ(task->m_runs.load(), 1);
}

TEST_F(ThreadTest, PoolRefusesBadCallsAndRemovesQueuedTasks)
{
    ox::log::CaptureSink sink;
    ThreadPool pool;
    CountTask task;
    EXPECT_FALSE(pool.AddTask(&task));
    EXPECT_TRUE(sink.Contains("syncronization.threadpool: ThreadPool::AddTask: not initialised"));
    EXPECT_EQ(pool.GetQueueLength(), 0u);
    EXPECT_TRUE(sink.Contains("ThreadPool::GetQueueLength: not initialised"));
    EXPECT_FALSE(pool.Init(0));
    EXPECT_TRUE(sink.Contains("ThreadPool::Init: requested pool size is 0"));
    ASSERT_TRUE(pool.Init(1));
    EXPECT_FALSE(pool.Init(1));
    EXPECT_TRUE(sink.Contains("ThreadPool::Init: already initialised"));
    EXPECT_FALSE(pool.AddTask(nullptr));
    EXPECT_TRUE(sink.Contains("ThreadPool::AddTask: attempt to add NULL"));

    GateTask gate;
    // The gate holds the only worker, so the task added next has to stay in the queue while its
    // state is examined.
    ASSERT_TRUE(pool.AddTask(&gate));
    while (!gate.m_started)
        std::this_thread::yield();
    EXPECT_EQ(gate.GetTaskState(), ThreadPoolTask::TASK_RUNNING);
    ASSERT_TRUE(pool.AddTask(&task));
    EXPECT_EQ(task.GetTaskState(), ThreadPoolTask::TASK_QUEUED);
    // A task can be in the queue once at a time; the refused call leaves the queue length at 1.
    EXPECT_FALSE(pool.AddTask(&task));
    EXPECT_TRUE(sink.Contains("ThreadPool::AddTask: attempt to add non-idle task"));
    EXPECT_EQ(pool.GetQueueLength(), 1u);
    // Only waiting tasks are removed and set back to idle. The gate is already running and carries
    // on until it is told to finish.
    pool.RemoveQueuedTasks();
    EXPECT_EQ(pool.GetQueueLength(), 0u);
    EXPECT_EQ(task.GetTaskState(), ThreadPoolTask::TASK_IDLE);
    // The gate was declared after the pool and is destroyed before it, so it must be idle before
    // the test returns.
    gate.m_finish = true;
    while (gate.GetTaskState() != ThreadPoolTask::TASK_IDLE)
        std::this_thread::yield();
    EXPECT_EQ(task.m_runs.load(), 0);
    EXPECT_TRUE(pool.SetSize(3));
    // Asking for a smaller size still reports success, but the pool keeps its three workers.
    EXPECT_TRUE(pool.SetSize(2)); // never shrinks
    EXPECT_EQ(pool.GetSize(), 3u);
}
