/*
 * Checks how "TaskHandler.Setup" requests turn sections of a configuration into loaded component
 * libraries and running tasks. The fixture writes that configuration and points the program folder
 * at small test components, which append a line to a record file when they are loaded, registered,
 * initialised or unloaded. Tests compare the replies on the bus with that record. Tasks have to
 * end before their handler goes, because the handler unloads the libraries that hold their code.
 * The last tests check the factory registry and the rule for component names on their own.
 */
#include "busrecorder.h"
#include "hubframe_fixture_paths.h"

#include "common/task/taskmanager.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "hubframe/taskfactory/taskfactoryhandler.h"
#include "hubframe/taskfactory/taskhandler.h"
#include "platform/file/programfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using hubframe::taskfactory::TaskFactory;
using hubframe::taskfactory::TaskFactoryHandler;
using hubframe::taskfactory::TaskHandler;

// A task built into the test itself, so that the registry can make "Named" without any component
// being loaded.
class NamedTask : public common::Task {
public:
    NamedTask()
        : Task("Named")
    {
    }
};

// A handler of the test's own over a registry of the test's own.
class OwnTaskHandler : public TaskHandler {
public:
    explicit OwnTaskHandler(TaskFactoryHandler& registry)
        : TaskHandler(registry)
    {
    }
};

// Each section is one scenario. An item reads "task = component"; an item without a component,
// such as Named, relies on a factory that is already registered. The spellings taskpack, TaskPack
// and TASKPACK all mean one library. The absolute path is joined in from a macro when the test is
// compiled.
std::string const kConfiguration = "{ = Lobby\n"
                                   "; the lobby's tasks\n"
                                   "taskpackAlpha = taskpack\n"
                                   "taskpackBeta = TaskPack\n"
                                   "}\n"
                                   "{ = Again\n"
                                   "taskpackBeta = TASKPACK\n"
                                   "}\n"
                                   "{ = Mixed\n"
                                   "taskpackAlpha = taskpack\n"
                                   "failpackAlpha = failpack\n"
                                   "taskpackBeta = taskpack\n"
                                   "}\n"
                                   "{ = Failing\n"
                                   "failpackAlpha = failpack\n"
                                   "}\n"
                                   "{ = Bare\n"
                                   "bareAlpha = bare\n"
                                   "}\n"
                                   "{ = Empty\n"
                                   "}\n"
                                   "{ = Core\n"
                                   "Named\n"
                                   "}\n"
                                   "{ = Unknown\n"
                                   "NoSuchTask = taskpack\n"
                                   "}\n"
                                   "{ = Climbing\n"
                                   "strayAlpha = ../stray\n"
                                   "}\n"
                                   "{ = Absolute\n"
                                   "strayAlpha = " HUBFRAME_STRAY_COMPONENT "\n"
                                   "}\n"
                                   "{ = Folder\n"
                                   "taskpackAlpha = sub/taskpack\n"
                                   "}\n";

class TaskHandlerTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        // The components find the record through the environment, so the variable must be set
        // before the first of them is loaded.
        m_record = At("record.txt");
        ::setenv("HUBFRAME_COMPONENT_RECORD", m_record.c_str(), 1);
        platform::SetProgramFolderForTesting(HUBFRAME_PROGRAM_FOLDER);
        Put(At("install/xrs/config_lobby.xrs"), kConfiguration);
        // Registered by the test and not by a component, so this factory stays when the handler
        // takes the components' factories away.
        m_registry.AddFactory(std::make_unique<TaskFactory<NamedTask>>("Named"));
        m_handler = std::make_unique<OwnTaskHandler>(m_registry);
    }
    void TearDown() override
    {
        // The order matters: tasks end while their code is loaded, then the handler unloads the
        // libraries, and only then is the variable removed, since unloading still writes to the
        // record.
        EndTasks();
        m_handler.reset();
        ::unsetenv("HUBFRAME_COMPONENT_RECORD");
        platform::SetProgramFolderForTesting("");
        TempFolder::TearDown();
    }
    // Tasks made by a component must go before the component does.
    static void EndTasks()
    {
        // Tasks just added join the running ones in Update, and EndAllTasks reaches only running
        // ones; without the update a fresh task would outlive its library.
        common::TaskManager::Instance().Update();
        common::TaskManager::Instance().EndAllTasks();
    }
    // The replies to one "TaskHandler.Setup" for each section, in order.
    std::vector<std::string> SetUpSections(std::vector<std::vector<std::string>> const& requests)
    {
        std::vector<std::string> replies;
        for (auto const& arguments : requests) {
            // Cleared for each request, so that a reply is not collected twice.
            m_bus.Clear();
            Post("TaskHandler.Setup", arguments);
            // One pass delivers the request and the next one its reply.
            Passes(2);
            // The dot at the end leaves out the request itself, which is recorded as
            // "TaskHandler.Setup" and its argument.
            std::vector<std::string> const found = m_bus.Starting("TaskHandler.Setup.");
            // A request that gets no reply adds nothing, so there can be fewer replies than
            // requests.
            replies.insert(replies.end(), found.begin(), found.end());
        }
        return replies;
    }
    std::vector<std::string> Record() const
    {
        std::vector<std::string> lines;
        std::istringstream in(Get(m_record));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Counts whole lines that match exactly, so a library loaded twice gives 2 where a mere search
    // would not notice.
    size_t Recorded(std::string const& line) const
    {
        auto const lines = Record();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    HostGlobals m_globals;
    BusRecorder m_bus;
    std::string m_record;
    // Declared before the handler, which works on it by reference and removes factories from it
    // when it goes.
    TaskFactoryHandler m_registry;
    std::unique_ptr<OwnTaskHandler> m_handler;
};

TEST_F(TaskHandlerTest, SetupLoadsTheComponentAndRunsTheSectionsTasks)
{
    EXPECT_EQ(SetUpSections({ { "Lobby" } }), std::vector<std::string> { "TaskHandler.Setup.Done" });
    // The library is loaded and registered once for both items, although they spell its name
    // differently; the tasks then start in the order of the section.
    EXPECT_EQ(Record(),
        (std::vector<std::string> { "taskpack load", "taskpack register", "taskpackAlpha init", "taskpackBeta init" }));
    // New tasks are not among the running ones until the next update.
    common::TaskManager::Instance().Update();
    EXPECT_TRUE(common::TaskManager::Instance().TaskExist("taskpackAlpha"));
    EXPECT_TRUE(common::TaskManager::Instance().TaskExist("taskpackBeta"));

    // The same order as in TearDown, done early so that the unloading can be read from the record.
    EndTasks();
    m_handler.reset();
    EXPECT_EQ(Record().back(), "taskpack unload");
    // The library's factories left with its code.
    EXPECT_EQ(m_registry.GetNames(), std::vector<std::string> { "Named" });
}

TEST_F(TaskHandlerTest, SetupRequestsAnswerPerSection)
{
    struct Case {
        char const* what;
        std::vector<std::vector<std::string>> requests;
        std::vector<std::string> replies;
        std::vector<std::string> created; // tasks whose Init ran
        std::vector<std::string> notCreated;
    };
    std::string const done = "TaskHandler.Setup.Done";
    std::string const failed = "TaskHandler.Setup.Failed";
    // The lists hold lines of the record: those in "created" must occur exactly once, those in
    // "notCreated" not at all. Besides Init lines they name loads. The unknown task, for instance,
    // expects "taskpack load" once: the component is loaded before its missing factory is noticed.
    // In the case of Mixed then Again, Alpha comes from the first section and Beta from the
    // second, because Mixed stops at the failing component.
    Case const cases[] = {
        { "no argument: no reply", { {} }, {}, {}, {} },
        { "missing section, then a good one", { { "Nowhere" }, { "Lobby" } }, { failed, done },
            { "taskpackAlpha init" }, {} },
        { "failing component in the middle; a later section still found", { { "Mixed" }, { "Again" } },
            { failed, done }, { "taskpackAlpha init", "taskpackBeta init" }, {} },
        { "failing component keeps the tasks before it", { { "Mixed" } }, { failed }, { "taskpackAlpha init" },
            { "taskpackBeta init" } },
        { "empty section", { { "Empty" } }, { done }, {}, { "taskpack load" } },
        { "item without a component: a registered factory", { { "Core" } }, { done }, {}, { "taskpack load" } },
        { "unknown task", { { "Unknown" } }, { failed }, { "taskpack load" }, {} },
        { "a name climbing out of the program folder", { { "Climbing" } }, { failed }, {}, { "stray load" } },
        { "an absolute path", { { "Absolute" } }, { failed }, {}, { "stray load" } },
        { "a name with a folder", { { "Folder" } }, { failed }, {}, { "taskpack load" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's handler wrote its unload lines here; counting starts again from
        // nothing.
        std::filesystem::remove(m_record);
        // A new handler has no component loaded yet, so each case sees its own loads.
        m_handler = std::make_unique<OwnTaskHandler>(m_registry);
        EXPECT_EQ(SetUpSections(c.requests), c.replies);
        for (auto const& line : c.created)
            EXPECT_EQ(Recorded(line), 1u) << line;
        for (auto const& line : c.notCreated)
            EXPECT_EQ(Recorded(line), 0u) << line;
        EndTasks();
        m_handler.reset();
    }
}

TEST_F(TaskHandlerTest, OneLibraryInTwoLetterCasesIsLoadedOnce)
{
    // Three spellings in two sections lead to one load and one registration, but each section
    // still makes its own taskpackBeta, hence two Init lines.
    EXPECT_EQ(SetUpSections({ { "Lobby" }, { "Again" } }),
        (std::vector<std::string> { "TaskHandler.Setup.Done", "TaskHandler.Setup.Done" }));
    EXPECT_EQ(Recorded("taskpack load"), 1u);
    EXPECT_EQ(Recorded("taskpack register"), 1u);
    EXPECT_EQ(Recorded("taskpackBeta init"), 2u);
}

TEST_F(TaskHandlerTest, AComponentThatFailsToRegisterIsStillUnregisteredAndFreed)
{
    ox::log::CaptureSink logged;
    EXPECT_EQ(SetUpSections({ { "Failing" } }), std::vector<std::string> { "TaskHandler.Setup.Failed" });
    // The name is logged in capitals whatever the configuration says.
    EXPECT_TRUE(
        logged.Contains("hubframe.taskhandler: LoadComponent(): Failed to register tasks in component (FAILPACK)"));
    EXPECT_TRUE(logged.Contains("hubframe.taskhandler: Setup: unable to load component (FAILPACK)"));
    // Its tasks are not created, even though its factories were added.
    EXPECT_EQ(Recorded("failpackAlpha init"), 0u);
    // The record is compared once the handler is gone. Unregistering comes before unloading, since
    // the factories' code lies in the library.
    m_handler.reset();
    EXPECT_EQ(Record(),
        (std::vector<std::string> { "failpack load", "failpack register", "failpack unregister", "failpack unload" }));
}

TEST_F(TaskHandlerTest, AComponentWithoutRegisterTasksFailsAndIsFreed)
{
    ox::log::CaptureSink logged;
    EXPECT_EQ(SetUpSections({ { "Bare" } }), std::vector<std::string> { "TaskHandler.Setup.Failed" });
    EXPECT_TRUE(logged.Contains(
        "hubframe.taskhandler: LoadComponent(): Failed to get register task function in component (BARE)"));
    m_handler.reset();
    // With no register function found there is no registration to undo, so only load and unload
    // are recorded.
    EXPECT_EQ(Record(), (std::vector<std::string> { "bare load", "bare unload" }));
}

TEST_F(TaskHandlerTest, AMissingConfigurationFailsEverySetup)
{
    std::filesystem::remove(At("install/xrs/config_lobby.xrs"));
    ox::log::CaptureSink logged;
    // A failed load does not silence the handler: the request below still gets its Failed reply.
    EXPECT_FALSE(m_handler->Load());
    EXPECT_EQ(SetUpSections({ { "Lobby" } }), std::vector<std::string> { "TaskHandler.Setup.Failed" });
    EXPECT_TRUE(logged.Contains("hubframe.taskhandler: Setup(): Failed to load (xrs/config_lobby.xrs)"));
}

TEST(TaskFactoryHandler, KeepsTheFirstFactoryOfANameAndCreatesByExactName)
{
    TaskFactoryHandler registry;
    auto* const first = new TaskFactory<NamedTask>("Named");
    // On success the registry owns the raw pointer, so the test does not delete it.
    EXPECT_TRUE(registry.AddFactory(first));
    auto second = std::make_unique<TaskFactory<NamedTask>>("Named");
    // A refused factory stays with its unique_ptr, which frees it at the end of the test.
    EXPECT_FALSE(registry.AddFactory(second.get())); // the caller keeps it
    EXPECT_FALSE(registry.AddFactory(static_cast<hubframe::taskfactory::TaskFactoryBase*>(nullptr)));

    // Moves ownership from the returned pointer to the SmartPointer, so that the task has a single
    // owner.
    SmartPointer<common::Task> const task(registry.Create("Named").release());
    ASSERT_NE(task.Get(), nullptr);
    EXPECT_EQ(task->GetName(), "Named");
    // Task names depend on letter case, unlike the names of component libraries.
    EXPECT_EQ(registry.Create("named"), nullptr);
    EXPECT_EQ(registry.Create("Other"), nullptr);
    EXPECT_TRUE(registry.RemoveFactory("Named"));
    EXPECT_EQ(registry.Create("Named"), nullptr);
}

TEST(TaskHandlerNames, OnlyPlainLibraryNames)
{
    for (char const* good : { "taskpack", "Task_Pack-2" })
        EXPECT_TRUE(TaskHandler::IsComponentName(good)) << good;
    // Covers the empty name, both kinds of path separator, dots and spaces. An extension is
    // refused too, so "x.dll" fails although it holds no folder.
    for (char const* bad : { "", "../stray", "/usr/lib/x", "sub/x", "sub\\x", "x.dll", "a b", ".." })
        EXPECT_FALSE(TaskHandler::IsComponentName(bad)) << bad;
}

} // namespace
