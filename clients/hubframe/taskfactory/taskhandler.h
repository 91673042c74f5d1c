#pragma once

#include "groundwork/dynlib/dynamiclibrary.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/resource/resdata.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hubframe::taskfactory {

class TaskFactoryHandler;

// What a task component library exports (C linkage): "RegisterTasks" is
// called once right after the library is loaded and adds its factories to
// the registry, true on success; the optional "UnregisterTasks" is called
// once before the library is freed.
using RegisterTasksFunction = bool (*)(TaskFactoryHandler& registry);
using UnregisterTasksFunction = void (*)(TaskFactoryHandler& registry);

// Runs sections of "xrs/config_lobby.xrs" on "TaskHandler.Setup <section>":
// each item of the section names a task (its keyword) and the component
// library that provides it (its first value); the library is loaded once
// from the program folder, then the task is created through the registry
// and added to the task manager. Replies "TaskHandler.Setup.Done" or
// "TaskHandler.Setup.Failed". Component libraries stay loaded until the
// handler goes; what they registered goes with them. Main thread only.
class TaskHandler {
public:
    // The process-wide handler over the process-wide registry.
    static TaskHandler& Instance();
    // Destroys the process-wide handler, which frees its component
    // libraries (end their tasks first); the next Instance makes a fresh one.
    static void ResetForTesting();
    virtual ~TaskHandler();
    TaskHandler(TaskHandler const&) = delete;
    TaskHandler& operator=(TaskHandler const&) = delete;

    // Loads the configuration once; true when it is loaded.
    bool Load();
    // Creates the tasks of the section (see above). Tasks added before a
    // failing item stay; a section run twice creates its tasks twice.
    bool Setup(std::string section);

    // Component libraries are named by letters, digits, '_' and '-' only:
    // a name is never a path.
    [[nodiscard]] static bool IsComponentName(std::string const& name);

protected:
    // A handler of its own over `registry`, which must outlive it.
    explicit TaskHandler(TaskFactoryHandler& registry);

private:
    struct Component {
        std::unique_ptr<CDynamicLibrary> library;
        // What its RegisterTasks added, dropped before the library is freed.
        std::vector<std::string> factories;
    };

    static std::unique_ptr<TaskHandler>& Holder();
    void OnSetup(std::list<std::string> const& arguments);
    bool LoadComponent(std::string const& name);
    void UnloadComponents();

    TaskFactoryHandler& m_registry;
    CResData m_configuration;
    bool m_loaded { false };
    // By the component's name in upper case.
    std::map<std::string, Component> m_components;
    std::unique_ptr<msgcoord::SubscriptionHookup<TaskHandler>> m_subscription;
};

} // namespace hubframe::taskfactory
