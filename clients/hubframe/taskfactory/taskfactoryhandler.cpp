/*
 * Keeps task factories by name and makes tasks from them on demand. The registry owns each factory
 * it has accepted, and a name can be held by one factory at a time.
 */
#include "hubframe/taskfactory/taskfactoryhandler.h"

#include "common/task/task.h"

namespace hubframe::taskfactory {

TaskFactoryHandler& TaskFactoryHandler::Instance()
{
    static TaskFactoryHandler instance;
    return instance;
}

TaskFactoryHandler::~TaskFactoryHandler() = default;

// Takes ownership only when it returns true; after false, for a null pointer or a name already in
// use, the factory still belongs to the caller.
bool TaskFactoryHandler::AddFactory(TaskFactoryBase* factory)
{
    if (!factory)
        return false;
    std::string name = factory->GetName();
    if (m_factories.count(name) != 0)
        return false;
    m_factories.emplace(std::move(name), std::unique_ptr<TaskFactoryBase>(factory));
    return true;
}

bool TaskFactoryHandler::AddFactory(std::unique_ptr<TaskFactoryBase> factory)
{
    // The registry owns the factory after success, so the parameter must let go of it to avoid a
    // second delete. After a refusal the parameter deletes it.
    if (!AddFactory(factory.get()))
        return false;
    (void)factory.release();
    return true;
}

bool TaskFactoryHandler::RemoveFactory(std::string const& name) { return m_factories.erase(name) != 0; }

std::unique_ptr<common::Task> TaskFactoryHandler::Create(std::string name)
{
    auto const found = m_factories.find(name);
    // An unknown name gives a null pointer, which callers have to check.
    return found == m_factories.end() ? nullptr : found->second->Create();
}

std::vector<std::string> TaskFactoryHandler::GetNames() const
{
    std::vector<std::string> names;
    names.reserve(m_factories.size());
    for (auto const& entry : m_factories)
        names.push_back(entry.first);
    return names;
}

} // namespace hubframe::taskfactory
