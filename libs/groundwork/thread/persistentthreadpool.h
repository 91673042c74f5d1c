#pragma once

#include "groundwork/sync/criticalsection.h"
#include "groundwork/thread/threadpool.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

// A task of a PersistentThreadPool: its own record goes to a queue file when
// it is added, and the file goes when Execute reports the task finished.
class PersistentThreadPoolTask : public ThreadPoolTask {
public:
    // Where Serialize writes the task's record.
    class QueueFile {
    public:
        virtual ~QueueFile() = default;
        virtual bool Write(void const* data, uint32_t size) = 0;
    };

    // Runs Execute; once it returns false the queue file is removed.
    bool TaskCallback() override;
    // Writes everything the pool's factory needs to make the task again.
    virtual bool Serialize(QueueFile& file) = 0;
    // One step of the task; true asks to be called again at once.
    virtual bool Execute() = 0;

    // The full path of the task's queue file; empty while it has none.
    [[nodiscard]] std::string GetQueueFileName();

private:
    friend class PersistentThreadPool;
    void SetQueueFileName(std::string const& name);

    std::mutex m_nameLock;
    std::string m_queueFileName;
};

// A thread pool whose tasks survive the program: each added task is written to
// "<directory><prefix>-%08x.task" before it is queued and the file is removed
// when the task has finished, so Init of a later run with the same directory
// and prefix makes the left-over tasks again (through the factory) and runs
// them. The caller owns the tasks, restored ones included (the factory hands
// them over).
class PersistentThreadPool : public ThreadPool {
public:
    // Makes a task from the bytes its Serialize wrote; null on failure.
    using TaskFactory = PersistentThreadPoolTask* (*)(void const* data, uint32_t size, void* context);

    PersistentThreadPool();
    ~PersistentThreadPool() override;

    // A relative directory counts from the current directory at Init.
    [[nodiscard]] bool Init(
        uint32_t threads, std::string const& directory, std::string const& prefix, TaskFactory factory, void* context);
    [[nodiscard]] bool AddTask(PersistentThreadPoolTask* task);
    // The names (without directory) of the queue files present now.
    [[nodiscard]] bool ListQueueDir(std::list<std::string>& names);

private:
    [[nodiscard]] bool RestoreTask(std::string const& name, PersistentThreadPoolTask*& task);

    std::string m_directory;
    std::string m_prefix;
    uint32_t m_nextTaskNumber { 0 };
    CCriticalSection m_lock;
    TaskFactory m_factory { nullptr };
    void* m_context { nullptr };
};
