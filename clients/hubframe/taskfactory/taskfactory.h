#pragma once

#include "common/task/task.h"

#include <memory>
#include <string>
#include <utility>

namespace hubframe::taskfactory {

// Makes one kind of task under a fixed name. The registry owns factories and
// deletes them through this base.
class TaskFactoryBase {
public:
    explicit TaskFactoryBase(std::string name)
        : m_name(std::move(name))
    {
    }
    virtual ~TaskFactoryBase() = default;
    TaskFactoryBase(TaskFactoryBase const&) = default;
    TaskFactoryBase& operator=(TaskFactoryBase const&) = default;

    // A new task.
    [[nodiscard]] virtual std::unique_ptr<common::Task> Create() = 0;
    [[nodiscard]] virtual std::string GetName() const { return m_name; }

private:
    std::string m_name;
};

// The factory of a task type made with its default constructor.
template<typename T> class TaskFactory final : public TaskFactoryBase {
public:
    explicit TaskFactory(std::string name)
        : TaskFactoryBase(std::move(name))
    {
    }

    [[nodiscard]] std::unique_ptr<common::Task> Create() override { return std::make_unique<T>(); }
};

} // namespace hubframe::taskfactory
