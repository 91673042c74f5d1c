#pragma once

#include "groundwork/core/refcount.h"

#include <string>

namespace common {

// A unit of work that the task manager updates once per main-loop pass. Held
// through SmartPointer<Task>; dropping the last holder deletes it.
class Task : public RefCount {
public:
    enum UpdateCode {
        Continue = 0, // the task goes on
        Finished = 1, // the task leaves the manager
        EndAll = 2, // the manager ends every active task
    };

    explicit Task(char const* name);
    // Calls Done.
    virtual ~Task();
    Task(Task const&) = delete;
    Task& operator=(Task const&) = delete;

    // One pass; `seconds` since the previous pass.
    virtual UpdateCode Update(float seconds);
    // Called by TaskManager::AddTask; false is logged, the task stays.
    virtual bool Init();
    virtual void Done();

    // Hands this task to the manager's RemoveTask.
    void EndTask();
    [[nodiscard]] std::string const& GetName() const { return m_name; }

private:
    std::string m_name;
};

} // namespace common
