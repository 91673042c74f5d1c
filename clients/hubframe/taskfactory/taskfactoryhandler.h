#pragma once

#include "hubframe/taskfactory/taskfactory.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace common {
class Task;
}

namespace hubframe::taskfactory {

// The registry of task factories by name (exact, case-sensitive). The
// client core, the programs and task component libraries register theirs;
// tasks are then created by name. Main thread only.
class TaskFactoryHandler {
public:
    // The process-wide registry, made on first use.
    static TaskFactoryHandler& Instance();

    TaskFactoryHandler() = default;
    // Deletes every registered factory.
    virtual ~TaskFactoryHandler();
    TaskFactoryHandler(TaskFactoryHandler const&) = delete;
    TaskFactoryHandler& operator=(TaskFactoryHandler const&) = delete;

    // Takes the factory over under its GetName(). A null factory is ignored;
    // when the name is already registered the first factory stays and the
    // caller keeps this one. True when the registry took it. Component
    // libraries built elsewhere register through this raw form.
    bool AddFactory(TaskFactoryBase* factory);
    // The same for an owned factory; one that is not taken is deleted.
    bool AddFactory(std::unique_ptr<TaskFactoryBase> factory);
    // Deletes the factory registered under the name; false when there is none.
    // For component libraries, whose factories' code leaves with them.
    bool RemoveFactory(std::string const& name);

    // A new task from the factory of that name; null when none has it.
    [[nodiscard]] std::unique_ptr<common::Task> Create(std::string name);

    [[nodiscard]] bool HasFactory(std::string const& name) const { return m_factories.count(name) != 0; }
    // The registered names in order.
    [[nodiscard]] std::vector<std::string> GetNames() const;

private:
    std::map<std::string, std::unique_ptr<TaskFactoryBase>> m_factories;
};

} // namespace hubframe::taskfactory
