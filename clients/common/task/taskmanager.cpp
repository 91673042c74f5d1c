#include "common/task/taskmanager.h"

#include "groundwork/log/log.h"

#include <algorithm>
#include <vector>

static ox::log::Log const log("common.taskmanager");

namespace common {

TaskManager& TaskManager::Instance()
{
    static TaskManager instance;
    return instance;
}

TaskManager::~TaskManager()
{
    EndAllTasks();
    m_pending.clear();
    m_removals.clear();
}

void TaskManager::AddTask(SmartPointer<Task> const& task)
{
    if (!task)
        return;
    m_pending.push_back(task);
    if (!task->Init())
        log.Error("AddTask: Failed to initialize task \"%s\".", task->GetName().c_str());
}

void TaskManager::RemoveTask(SmartPointer<Task> const& task)
{
    if (!task)
        return;
    m_pending.remove(task);
    m_removals.push_back(task);
}

void TaskManager::EndAllTasks()
{
    ++m_endAllCount;
    // Moved out first: a task deleted here may call back into the manager.
    std::list<SmartPointer<Task>> ended;
    ended.swap(m_active);
}

bool TaskManager::TaskExist(char const* name) const
{
    if (!name)
        return false;
    return std::any_of(
        m_active.begin(), m_active.end(), [name](SmartPointer<Task> const& task) { return task->GetName() == name; });
}

void TaskManager::Update()
{
    UpdateTasks();
    m_active.splice(m_active.end(), m_pending);
}

void TaskManager::UpdateTasks()
{
    while (!m_removals.empty()) {
        SmartPointer<Task> const task = m_removals.front();
        m_active.remove(task);
        m_removals.pop_front();
    }

    if (!m_clockStarted) {
        m_passClock.Update();
        m_clockStarted = true;
    }
    float const seconds = static_cast<float>(m_passClock.Elapsed()) * 0.001f;
    m_passClock.Update();

    // A task's Update may add, remove or end tasks, or drop the last other
    // holder of a task: the walk goes over held references, not over the
    // list, and ends when the active list was emptied underneath it.
    std::vector<SmartPointer<Task>> const walk(m_active.begin(), m_active.end());
    uint64_t const endAllCount = m_endAllCount;
    for (auto const& task : walk) {
        if (m_endAllCount != endAllCount || m_active.empty())
            break;
        Task::UpdateCode const result = task->Update(seconds);
        if (result == Task::Finished) {
            auto const entry = std::find(m_active.begin(), m_active.end(), task);
            if (entry != m_active.end())
                m_active.erase(entry);
        } else if (result == Task::EndAll) {
            EndAllTasks();
            break;
        }
    }
}

} // namespace common
