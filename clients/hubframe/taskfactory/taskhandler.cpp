/*
 * Turns a section of the lobby configuration into running tasks. A bus message naming the section
 * reaches OnSetup, and Setup walks the section's items, loads the component library an item names
 * unless it is already held, creates the task through the registry and hands it to the task
 * manager. The outcome goes back on the bus as a done or failed message. The component map
 * remembers each library together with the factories it added, so that teardown can take those out
 * of the registry before the code behind them is closed.
 */
#include "hubframe/taskfactory/taskhandler.h"

#include "common/task/taskmanager.h"
#include "groundwork/log/log.h"
#include "hubframe/taskfactory/taskfactoryhandler.h"
#include "hubframe/taskfactory/taskhandlermessages.h"

#include <algorithm>
#include <cctype>

namespace hubframe::taskfactory {

namespace {

    ox::log::Log const log("hubframe.taskhandler");

    constexpr char kConfigurationFile[] = "xrs/config_lobby.xrs";

    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 127 can be.
    std::string UpperCase(std::string text)
    {
        std::transform(
            text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return text;
    }

    void Post(char const* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

} // namespace

std::unique_ptr<TaskHandler>& TaskHandler::Holder()
{
    // The registry is made first, so that it outlives the handler, whose
    // components unregister from it at exit.
    TaskFactoryHandler::Instance();
    static std::unique_ptr<TaskHandler> instance;
    // Tasks made by component libraries must go before their code does: a
    // task manager made after the handler is destroyed before it.
    static bool const ordered = (common::TaskManager::Instance(), true);
    (void)ordered;
    return instance;
}

TaskHandler& TaskHandler::Instance()
{
    auto& instance = Holder();
    if (!instance)
        instance.reset(new TaskHandler(TaskFactoryHandler::Instance()));
    return *instance;
}

void TaskHandler::ResetForTesting() { Holder().reset(); }

TaskHandler::TaskHandler(TaskFactoryHandler& registry)
    : m_registry(registry)
    , m_subscription(std::make_unique<msgcoord::SubscriptionHookup<TaskHandler>>(this))
{
    m_subscription->Subscribe<&TaskHandler::OnSetup>(messages::kTaskHandlerSetup);
}

TaskHandler::~TaskHandler()
{
    // Unsubscribed first, so that no setup message can reach a handler whose components are being
    // unloaded.
    m_subscription.reset();
    UnloadComponents();
}

bool TaskHandler::IsComponentName(std::string const& name)
{
    // all_of is true for an empty range, so the empty name needs its own test. "lobby_tasks-2"
    // passes; "tasks.so" and "../tasks" do not, because of the dot and the slash.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
}

bool TaskHandler::Load()
{
    if (m_loaded)
        return true;
    // A failed load leaves m_loaded false, so the next Setup tries the file again.
    if (!m_configuration.Load(kConfigurationFile))
        return log.Error("Setup(): Failed to load (%s)", kConfigurationFile);
    m_loaded = true;
    return true;
}

bool TaskHandler::Setup(std::string section)
{
    if (!m_loaded && !Load())
        return false;
    m_configuration.MainChunk();
    m_configuration.FirstItem();
    if (!m_configuration.FindSubChunk(section.c_str()) || !m_configuration.EnterChunk())
        return log.Error("Setup: unable to enter chunk (%s)", section.c_str());
    bool done = true;
    for (int32_t more = m_configuration.FirstItem(); more && m_configuration.ItemExists();
         more = m_configuration.NextItem(0)) {
        if (m_configuration.IsComment())
            continue;
        std::string const task = m_configuration.GetKeyword();
        char const* const value = m_configuration.GetString(0);
        // An item without a component names a task of a registered factory.
        if (value && *value) {
            std::string const component = value;
            // The map is asked with the upper-case key while the library is loaded under the name
            // as written: "Chat" and then "CHAT" give one load, under "Chat".
            if (m_components.count(UpperCase(component)) == 0 && !LoadComponent(component)) {
                done = log.Error("Setup: unable to load component (%s)", UpperCase(component).c_str());
                // A break and not a return, so that ExitChunk below still leaves the section that
                // was entered.
                break;
            }
        }
        std::unique_ptr<common::Task> created = m_registry.Create(task);
        if (!created) {
            done = log.Error("Setup: unable to load component (%s)", task.c_str());
            break;
        }
        common::TaskManager::Instance().AddTask(SmartPointer<common::Task>(created.release()));
    }
    m_configuration.ExitChunk();
    return done;
}

void TaskHandler::OnSetup(std::list<std::string> const& arguments)
{
    // Without a section name there is neither a run nor a reply.
    if (arguments.empty())
        return;
    Post(Setup(arguments.front()) ? messages::kTaskHandlerSetupDone : messages::kTaskHandlerSetupFailed);
}

bool TaskHandler::LoadComponent(std::string const& name)
{
    std::string const key = UpperCase(name);
    if (!IsComponentName(name))
        return log.Error("LoadComponent(): Refused component name (%s): not a plain library name", name.c_str());
    auto library = std::make_unique<CDynamicLibrary>();
    if (!library->Load(name.c_str(), 0))
        return log.Error("LoadComponent(): Failed to load component (%s)", key.c_str());
    // From here on the library counts as loaded and is freed with the others.
    Component& component = m_components[key];
    component.library = std::move(library);
    auto const registerTasks = reinterpret_cast<RegisterTasksFunction>(component.library->GetSymbol("RegisterTasks"));
    if (!registerTasks)
        return log.Error("LoadComponent(): Failed to get register task function in component (%s)", key.c_str());
    // RegisterTasks does not say what it added, so the names before and after are compared.
    // GetNames follows the map's order, which binary_search needs. With A and C before and A, B
    // and C after, B is noted.
    std::vector<std::string> const before = m_registry.GetNames();
    bool const registered = registerTasks(m_registry);
    for (std::string const& added : m_registry.GetNames())
        if (!std::binary_search(before.begin(), before.end(), added))
            component.factories.push_back(added);
    // Looked at after the names are noted, so factories added by a call that then reports failure
    // are still dropped at unload.
    if (!registered)
        return log.Error("LoadComponent(): Failed to register tasks in component (%s)", key.c_str());
    return true;
}

void TaskHandler::UnloadComponents()
{
    for (auto& [key, component] : m_components) {
        if (auto const unregisterTasks
            = reinterpret_cast<UnregisterTasksFunction>(component.library->GetSymbol("UnregisterTasks")))
            unregisterTasks(m_registry);
        // Their code is about to go: a factory left behind would crash the
        // registry's next Create and its destructor.
        for (std::string const& factory : component.factories)
            m_registry.RemoveFactory(factory);
        component.library->Close();
    }
    m_components.clear();
}

} // namespace hubframe::taskfactory
