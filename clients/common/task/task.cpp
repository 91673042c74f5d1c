#include "common/task/task.h"

#include "common/task/taskmanager.h"

namespace common {

Task::Task(char const* name)
    : m_name(name ? name : "")
{
}

// Done is called here as the base's own: a derived task's part is gone by now.
Task::~Task() { Task::Done(); }

Task::UpdateCode Task::Update(float /*seconds*/) { return Continue; }

bool Task::Init() { return true; }

void Task::Done() { }

void Task::EndTask() { TaskManager::Instance().RemoveTask(SmartPointer<Task>(this)); }

} // namespace common
