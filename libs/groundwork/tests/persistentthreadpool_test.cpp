/*
 * Checks a thread pool that writes every queued task to a file and makes unfinished tasks again
 * from those files at the next start. AddTask picks the next number, lets the task serialize
 * itself and queues it; the file goes away once the task is done. Init reads the files left in the
 * folder and passes their contents to a factory, whose side owns the restored tasks. One test
 * kills a process with work in its queue and restores it here, the other goes through refused
 * calls and unusable files.
 */
#include "groundwork/thread/persistentthreadpool.h"

#include "groundwork/core/globals.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/tests/childprocess.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using testing_child::Child;
using testing_child::Say;

namespace {

// A task whose record is its text; it finishes at once unless it is told to
// hold (which keeps a worker busy so later tasks stay queued).
class TextTask : public PersistentThreadPoolTask {
public:
    explicit TextTask(std::string text, bool hold = false)
        : m_text(std::move(text))
        , m_hold(hold)
    {
    }

    bool Serialize(QueueFile& file) override
    {
        return !m_failSerialize && file.Write(m_text.data(), static_cast<uint32_t>(m_text.size()));
    }
    // Returning true asks the pool to run the task again, so a held task keeps its worker until
    // m_hold is cleared.
    bool Execute() override
    {
        if (m_hold) {
            // The short sleep keeps the repeated runs from using up a processor.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        }
        m_runs.fetch_add(1);
        return false;
    }

    std::string m_text;
    // Atomic because the test clears it while a worker reads it.
    std::atomic<bool> m_hold;
    bool m_failSerialize { false };
    std::atomic<int> m_runs { 0 };
};

// The factory's side: owns every restored task.
struct Restored {
    std::mutex lock;
    std::vector<std::unique_ptr<TextTask>> tasks;

    // The pool gets a plain pointer while the vector keeps ownership, so Restored has to outlive
    // the pool that uses its tasks.
    static PersistentThreadPoolTask* Make(void const* data, uint32_t size, void* context)
    {
        auto* self = static_cast<Restored*>(context);
        std::string const text(static_cast<char const*>(data), size);
        // Lets a file's content decide that the factory fails.
        if (text == "refuse")
            return nullptr;
        std::lock_guard guard(self->lock);
        self->tasks.push_back(std::make_unique<TextTask>(text));
        return self->tasks.back().get();
    }
};

class PersistentPoolTest : public ::testing::Test {
protected:
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(m_queue))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A task may only be destroyed once the pool is done with it, so tests wait here before a
    // local task ends.
    static void WaitIdle(ThreadPoolTask& task)
    {
        while (task.GetTaskState() != ThreadPoolTask::TASK_IDLE)
            std::this_thread::yield();
    }

    HostGlobals m_host;
    ScratchFolder m_folder;
    // Built from m_folder, which therefore has to be declared first.
    std::string const m_queue = m_folder / "queue";
};

} // namespace

// A run that is killed leaves its unfinished tasks behind; the next run makes
// them again from their files, runs them and carries on numbering.
TEST_F(PersistentPoolTest, TasksSurviveACrash)
{
    Child crashed([&](int toParent) {
        Restored none;
        PersistentThreadPool pool;
        // With a single worker the held task blocks the other two, so neither can finish before
        // the kill.
        if (!pool.Init(1, m_queue, "jobs", &Restored::Make, &none))
            return 1;
        // Static tasks outlive the pool, also when the function returns early.
        static TextTask hold("busy", true);
        static TextTask first("first");
        static TextTask second("second");
        if (!pool.AddTask(&hold) || !pool.AddTask(&first) || !pool.AddTask(&second))
            return 2;
        Say(toParent, "queued");
        ::raise(SIGKILL);
        return 0;
    });
    ASSERT_TRUE(crashed.Expect("queued"));
    crashed.Wait();
    // All three files are there without any orderly shutdown, so AddTask must have written each of
    // them before it returned.
    ASSERT_EQ(Files(), (std::vector<std::string> { "jobs-00000001.task", "jobs-00000002.task", "jobs-00000003.task" }));
    {
        std::ifstream in(m_queue + "/jobs-00000002.task", std::ios::binary);
        std::string const content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, "first");
    }
    // The held task would hold forever; let the new run see it as done.
    std::filesystem::remove(m_queue + "/jobs-00000001.task");

    // Declared before the pool, so the pool is destroyed first, while its tasks still exist.
    Restored restored;
    PersistentThreadPool pool;
    ASSERT_TRUE(pool.Init(2, m_queue, "jobs", &Restored::Make, &restored));
    // Init has called the factory for every file by the time it returns, in the order of their
    // numbers, so the tasks are read here without the lock.
    ASSERT_EQ(restored.tasks.size(), 2u);
    EXPECT_EQ(restored.tasks[0]->m_text, "first");
    EXPECT_EQ(restored.tasks[1]->m_text, "second");
    for (auto& task : restored.tasks) {
        // Waiting for idle alone could pass before the task has run, so the run counter is checked
        // first.
        while (task->m_runs.load() == 0)
            std::this_thread::yield();
        WaitIdle(*task);
        EXPECT_EQ(task->GetQueueFileName(), "");
    }
    EXPECT_TRUE(Files().empty());

    TextTask next("third", true);
    ASSERT_TRUE(pool.AddTask(&next));
    // Numbers go on after the highest one restored: 3 was the last, so this file is 4, although
    // the earlier files are gone.
    EXPECT_EQ(Files(), (std::vector<std::string> { "jobs-00000004.task" }));
    EXPECT_EQ(next.GetQueueFileName(), m_queue + "/jobs-00000004.task");
    next.m_hold = false;
    WaitIdle(next); // it lives shorter than the pool
}

TEST_F(PersistentPoolTest, RefusesBadArgumentsFilesAndTasks)
{
    ox::log::CaptureSink sink;
    Restored restored;
    {
        PersistentThreadPool pool;
        TextTask task("x");
        EXPECT_FALSE(pool.AddTask(&task));
        EXPECT_TRUE(sink.Contains("PersistentThreadPool::AddTask: not initialized yet"));
        EXPECT_FALSE(pool.Init(1, m_queue, "", &Restored::Make, &restored));
        EXPECT_TRUE(sink.Contains("PersistentThreadPool::Init: invalid arguments"));
        ASSERT_TRUE(pool.Init(1, m_queue, "p", &Restored::Make, &restored));
        EXPECT_FALSE(pool.Init(1, m_queue, "p", &Restored::Make, &restored));
        EXPECT_TRUE(sink.Contains("PersistentThreadPool::Init: already initialized"));

        TextTask broken("y");
        broken.m_failSerialize = true;
        // A failed serialization leaves neither a file nor a name in the task, but it uses up
        // number 1, which is why the next task gets 2.
        EXPECT_FALSE(pool.AddTask(&broken));
        EXPECT_TRUE(sink.Contains(
            "PersistentThreadPool::AddTask: task serialize failed to file " + m_queue + "/p-00000001.task"));
        EXPECT_EQ(broken.GetQueueFileName(), "");
        EXPECT_TRUE(Files().empty());

        TextTask held("z", true);
        ASSERT_TRUE(pool.AddTask(&held));
        // A task can be queued only once at a time; the second call must fail before it touches
        // the existing file.
        EXPECT_FALSE(pool.AddTask(&held)); // its file and name stay as they were
        EXPECT_EQ(held.GetQueueFileName(), m_queue + "/p-00000002.task");
        EXPECT_EQ(Files(), (std::vector<std::string> { "p-00000002.task" }));
        held.m_hold = false;
        WaitIdle(held);
        // Waits for the file to go as well, before the task and then the pool are destroyed.
        while (!Files().empty())
            std::this_thread::yield();
    }

    struct Case {
        char const* file;
        char const* content;
    };
    // The number in a file name is eight hexadecimal digits and must not be zero. One bad file or
    // one refused task makes the whole Init fail.
    Case const cases[] = {
        { "q-00000000.task", "zero" }, { "q-0000zz01.task", "not hexadecimal" },
        { "q-00000005.task", "refuse" }, // the factory fails
    };
    for (Case const& c : cases) {
        // Starts each case with an empty folder, so only its own file can cause the failure.
        std::filesystem::remove_all(m_queue);
        std::filesystem::create_directories(m_queue);
        std::ofstream(m_queue + "/" + c.file) << c.content;
        PersistentThreadPool pool;
        EXPECT_FALSE(pool.Init(1, m_queue, "q", &Restored::Make, &restored)) << c.file;
        EXPECT_TRUE(sink.Contains(std::string("PersistentThreadPool::Init: failed to restore tasks ") + c.file))
            << c.file;
    }

    // A plain file stands where a folder is needed, so the queue directory below it cannot be
    // created.
    std::ofstream(m_folder / "plainfile") << "x";
    PersistentThreadPool blocked;
    EXPECT_FALSE(blocked.Init(1, m_folder / "plainfile/queue", "q", &Restored::Make, &restored));
    EXPECT_TRUE(sink.Contains("PersistentThreadPool::Init: could not create queue directory"));
}
