/*
 * Keeps a disk copy of each task so that work cut short can be taken up again. AddTask takes a
 * number, writes the task's record to a file named after it and only then gives the task to the
 * base pool, whose worker calls TaskCallback until Execute returns false and the file goes. Init
 * runs the other way: it lists the files left over, rebuilds their tasks through the factory and
 * starts the workers last. m_nextTaskNumber is 0 until Init has accepted its arguments and then
 * holds the next number to give out, so Init must come before AddTask.
 */
#include "groundwork/thread/persistentthreadpool.h"

#include "groundwork/file/file.h"
#include "groundwork/file/folder.h"
#include "groundwork/log/log.h"
#include "platform/file/filesystem.h"
#include "platform/system/errortext.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

static ox::log::Log const log("syncronization.threadpool");

namespace {

// The one QueueFile: the task's record goes straight into its file.
class QueueFileImpl : public PersistentThreadPoolTask::QueueFile {
public:
    ~QueueFileImpl() override { m_file.Close(); }

    bool Open(std::string const& path)
    {
        if (!m_file.Open(path.c_str(), XFILE_WRITE))
            return log.Error("QueueFileImpl::Open: could not open queue file for writing: %s", path.c_str());
        return true;
    }

    // Serialize has to pass a false result on, since AddTask judges the file by what Serialize and
    // Finish return, not by the single writes.
    bool Write(void const* data, uint32_t size) override
    {
        if (!m_file.Write(data, size))
            return log.Error("QueueFileImpl::Write: failed to write %u bytes", size);
        return true;
    }

    // Hands the bytes to the system, so that a full disk is seen here.
    bool Finish() { return m_file.Flush() != 0; }

private:
    CFile m_file;
};

// The hexadecimal task number of "<anything>-<hex>.task"; 0 when the name is
// not of that form.
uint32_t TaskNumber(std::string const& name)
{
    static std::string const suffix = ".task";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    // The last dash counts, so the prefix may hold dashes itself. For "jobs-0000001f.task" dash is
    // 4, digits is "0000001f" and the result is 31.
    size_t const dash = name.rfind('-');
    if (dash == std::string::npos)
        return 0;
    std::string const digits = name.substr(dash + 1, name.size() - suffix.size() - dash - 1);
    // With one to eight hexadecimal digits std::stoul cannot throw and the value fits 32 bits.
    if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return 0;
    return static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
}

} // namespace

bool PersistentThreadPoolTask::TaskCallback()
{
    if (Execute())
        return true;
    // The worker makes the task idle only after this returns, so the old name is dropped before
    // the task can be added again with a new file.
    std::string const name = GetQueueFileName();
    if (!name.empty() && !platform::RemoveFile(name))
        log.Error("PersistentThreadPoolTask::TaskCallback: failed to remove queue file %s", name.c_str());
    SetQueueFileName({});
    return false;
}

std::string PersistentThreadPoolTask::GetQueueFileName()
{
    std::lock_guard lock(m_nameLock);
    return m_queueFileName;
}

void PersistentThreadPoolTask::SetQueueFileName(std::string const& name)
{
    std::lock_guard lock(m_nameLock);
    m_queueFileName = name;
}

PersistentThreadPool::PersistentThreadPool()
    : m_lock("PersistentThreadPool::m_lock")
{
}

// The base destructor drops queued tasks without calling TaskCallback, so their queue files stay
// on disk for a later Init to restore.
PersistentThreadPool::~PersistentThreadPool() = default;

bool PersistentThreadPool::Init(
    uint32_t threads, std::string const& directory, std::string const& prefix, TaskFactory factory, void* context)
{
    if (m_nextTaskNumber > 0)
        return log.Error("PersistentThreadPool::Init: already initialized");
    if (threads == 0 || directory.empty() || prefix.empty() || !factory)
        return log.Error("PersistentThreadPool::Init: invalid arguments");
    m_nextTaskNumber = 1;
    // Queue files are written, listed and read in one place: a relative
    // directory would otherwise be relocated for writing but listed where it is.
    std::error_code error;
    std::filesystem::path const absolute = std::filesystem::absolute(directory, error);
    m_directory = error ? directory : absolute.string();
    if (m_directory.back() != '/' && m_directory.back() != '\\')
        m_directory += '/';
    m_prefix = prefix;
    m_factory = factory;
    m_context = context;

    std::string const probe = m_directory + "test_writability";
    if (!xCreateDirsForFile(probe))
        return log.Error("PersistentThreadPool::Init: could not create queue directory %s", m_directory.c_str());
    FILE* file = std::fopen(probe.c_str(), "w");
    if (!file)
        return log.Error("PersistentThreadPool::Init: could not write file to queue directory %s", m_directory.c_str());
    std::fclose(file);
    std::remove(probe.c_str());

    std::list<std::string> names;
    if (!ListQueueDir(names))
        return log.Error("PersistentThreadPool::Init: could not list queue directory %s", m_directory.c_str());
    std::vector<PersistentThreadPoolTask*> restored;
    // Every file is rebuilt before a worker starts, so one that cannot be restored makes Init fail
    // without any task having run.
    for (std::string const& name : names) {
        PersistentThreadPoolTask* task = nullptr;
        if (!RestoreTask(name, task))
            return log.Error("PersistentThreadPool::Init: failed to restore tasks %s, aborting", name.c_str());
        restored.push_back(task);
    }
    if (!ThreadPool::Init(threads))
        return false;
    // These tasks already have their files, so they go straight to the base AddTask; the one in
    // this class would write each a second file under a new number.
    for (PersistentThreadPoolTask* task : restored)
        if (!ThreadPool::AddTask(task))
            return log.Error("PersistentThreadPool::Init: failed to add restored task to queue");
    return true;
}

bool PersistentThreadPool::ListQueueDir(std::list<std::string>& names)
{
    names.clear();
    std::string const pattern = m_prefix + "-*.task";
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::ListFolder(m_directory, pattern, entries))
        return log.Error(
            "ListQueueDir: FindFirstFile(%s) failed: %d", (m_directory + pattern).c_str(), platform::LastErrorNumber());
    for (auto const& entry : entries)
        if (!entry.isFolder)
            names.push_back(entry.name);
    return true;
}

bool PersistentThreadPool::RestoreTask(std::string const& name, PersistentThreadPoolTask*& task)
{
    task = nullptr;
    uint32_t const number = TaskNumber(name);
    if (number == 0)
        return false;
    // New files must not take the name of a restored one: after numbers 3 and 7 the next is 8.
    // Number 0xffffffff would wrap to 0, which stands for not initialized, so counting goes on at
    // 1.
    if (m_nextTaskNumber <= number)
        m_nextTaskNumber = number + 1 == 0 ? 1 : number + 1;
    std::string const path = m_directory + name;
    CFile file;
    if (!file.Open(path.c_str(), XFILE_READ))
        return log.Error("RestoreTask: could not open task file %s", path.c_str());
    uint32_t size = 0;
    if (!file.GetSize(&size))
        return log.Error("RestoreTask: could not get size of task file %s", path.c_str());
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!buffer)
        return log.Error("RestoreTask: could not allocate %u bytes", size);
    if (!file.Read(buffer.get(), size))
        return log.Error("RestoreTask: could not read %u bytes from task file %s", size, path.c_str());
    // The buffer is freed when this method returns, so the factory must copy whatever the task
    // needs from it.
    task = m_factory(buffer.get(), size, m_context);
    file.Close();
    if (!task)
        return log.Error("RestoreTask: task factory failed for file %s", path.c_str());
    task->SetQueueFileName(path);
    return true;
}

bool PersistentThreadPool::AddTask(PersistentThreadPoolTask* task)
{
    if (m_nextTaskNumber == 0)
        return log.Error("PersistentThreadPool::AddTask: not initialized yet");
    if (!task)
        return log.Error("ThreadPool::AddTask: attempt to add NULL");
    // Refused before its file is touched: a queued task's name must keep
    // pointing at the file it already has.
    if (task->GetTaskState() != ThreadPoolTask::TASK_IDLE)
        return log.Error("ThreadPool::AddTask: attempt to add non-idle task");
    uint32_t number = 0;
    // Only taking the number needs the lock; each caller then writes its own file, so slow
    // serializing does not hold up the others.
    if (!m_lock.Enter())
        return log.Error("PersistentThreadPool::AddTask: failed to enter lock");
    number = m_nextTaskNumber++;
    if (m_nextTaskNumber == 0)
        m_nextTaskNumber = 1; // 0 never names a task file
    if (!m_lock.Leave())
        log.Error("PersistentThreadPool::AddTask: failed to leave lock");

    char fileName[32];
    // Number 31 gives "-0000001f.task", 14 characters plus the terminator, and TaskNumber reads it
    // back as 31.
    std::snprintf(fileName, sizeof fileName, "-%08x.task", number);
    std::string const path = m_directory + m_prefix + fileName;
    bool serialized = false;
    {
        // The inner block closes the file before it is removed or the task is queued, because a
        // worker may finish the task and remove the file at once.
        QueueFileImpl file;
        if (!file.Open(path))
            return log.Error("PersistentThreadPool::AddTask: serialize failed at open");
        task->SetQueueFileName(path);
        serialized = task->Serialize(file) && file.Finish();
    }
    if (!serialized) {
        log.Error("PersistentThreadPool::AddTask: task serialize failed to file %s", path.c_str());
        // A half-written record must not stay, or the next Init would hand it to the factory.
        platform::RemoveFile(path);
        task->SetQueueFileName({});
        return false;
    }
    // After this succeeds a worker may already have run the task to its end, so the task is not
    // touched again.
    if (!ThreadPool::AddTask(task)) {
        log.Error("PersistentThreadPool::AddTask: failed to add task to queue");
        platform::RemoveFile(path);
        task->SetQueueFileName({});
        return false;
    }
    return true;
}
