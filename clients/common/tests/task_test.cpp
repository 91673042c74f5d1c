#include "common/task/statemachine.h"
#include "common/task/taskmanager.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using common::Task;
using common::TaskManager;

// A task that records its updates in a shared journal and answers what its
// script says.
class ScriptedTask : public Task {
public:
    ScriptedTask(
        char const* name, std::vector<std::string>& journal, std::function<UpdateCode()> script = {}, bool init = true)
        : Task(name)
        , m_journal(journal)
        , m_script(std::move(script))
        , m_init(init)
    {
    }
    ~ScriptedTask() override { m_journal.push_back("~" + GetName()); }
    UpdateCode Update(float) override
    {
        m_journal.push_back(GetName());
        return m_script ? m_script() : Continue;
    }
    bool Init() override { return m_init; }

private:
    std::vector<std::string>& m_journal;
    std::function<UpdateCode()> m_script;
    bool m_init;
};

class TaskPasses : public ::testing::Test {
protected:
    void TearDown() override
    {
        auto& manager = TaskManager::Instance();
        manager.EndAllTasks();
        manager.Update(); // takes pending tasks in
        manager.EndAllTasks();
        manager.Update();
        manager.EndAllTasks();
    }
    SmartPointer<Task> Make(char const* name, std::function<Task::UpdateCode()> script = {}, bool init = true)
    {
        return SmartPointer<Task>(new ScriptedTask(name, journal, std::move(script), init));
    }
    // The names updated by one pass.
    std::vector<std::string> Pass()
    {
        journal.clear();
        TaskManager::Instance().Update();
        return journal;
    }

    std::vector<std::string> journal;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(TaskPasses, TasksJoinAfterAPassAndLeaveByResultOrRemoval)
{
    auto& manager = TaskManager::Instance();
    EXPECT_EQ(Pass(), Names {}); // an empty pass calls nothing
    SmartPointer<Task> const a = Make("a");
    SmartPointer<Task> const b = Make("b", [] { return Task::Finished; });
    SmartPointer<Task> const c = Make("c");
    manager.AddTask(a);
    manager.AddTask(b);
    manager.AddTask(c);
    EXPECT_FALSE(manager.TaskExist("a")); // pending until the next pass
    EXPECT_EQ(Pass(), Names {});
    EXPECT_TRUE(manager.TaskExist("a"));
    EXPECT_FALSE(manager.TaskExist("A"));
    EXPECT_EQ(Pass(), (Names { "a", "b", "c" })); // b finishes, c still runs
    EXPECT_FALSE(manager.TaskExist("b"));
    EXPECT_EQ(Pass(), (Names { "a", "c" }));

    // Removed while pending: never updated.
    SmartPointer<Task> const d = Make("d");
    manager.AddTask(d);
    manager.RemoveTask(d);
    EXPECT_EQ(Pass(), (Names { "a", "c" }));
    EXPECT_EQ(Pass(), (Names { "a", "c" }));

    // Removed while active: gone at the start of the next pass.
    manager.RemoveTask(c);
    EXPECT_EQ(Pass(), (Names { "a" }));
}

TEST_F(TaskPasses, TheLastAndOnlyTaskMayFinish)
{
    auto& manager = TaskManager::Instance();
    manager.AddTask(Make("only", [] { return Task::Finished; }));
    Pass();
    EXPECT_EQ(Pass(), (Names { "only", "~only" })); // the manager held the last reference
    EXPECT_EQ(Pass(), Names {});
}

TEST_F(TaskPasses, EndAllEndsThePassButKeepsPendingTasks)
{
    auto& manager = TaskManager::Instance();
    manager.AddTask(Make("a"));
    manager.AddTask(Make("ender", [this] {
        TaskManager::Instance().AddTask(Make("late"));
        return Task::EndAll;
    }));
    manager.AddTask(Make("c"));
    Pass();
    EXPECT_EQ(Pass(), (Names { "a", "ender", "~a", "~ender", "~c" }));
    EXPECT_EQ(Pass(), (Names { "late" })); // added during the pass: survives, runs next
}

TEST_F(TaskPasses, AWalkSurvivesChangesMadeByTheTasks)
{
    auto& manager = TaskManager::Instance();
    SmartPointer<Task> second;
    // The first task removes the one after it and then ends everything
    // itself, from inside its own Update.
    manager.AddTask(Make("first", [&] {
        TaskManager::Instance().RemoveTask(second);
        second = SmartPointer<Task>();
        TaskManager::Instance().EndAllTasks();
        return Task::Continue;
    }));
    second = Make("second");
    manager.AddTask(second);
    manager.AddTask(Make("third"));
    Pass();
    Names const seen = Pass();
    EXPECT_EQ(seen.front(), "first");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "second"), 0); // never updated after the walk was emptied
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "third"), 0);
    EXPECT_FALSE(manager.TaskExist("third"));
}

TEST_F(TaskPasses, AFailedInitIsLoggedAndTheTaskStays)
{
    ox::log::CaptureSink sink;
    TaskManager::Instance().AddTask(Make("broken", {}, false));
    EXPECT_TRUE(sink.Contains("AddTask: Failed to initialize task \"broken\"."));
    Pass();
    EXPECT_EQ(Pass(), (Names { "broken" }));
}

namespace {

struct Walker {
    bool One()
    {
        ++calls;
        return true;
    }
    bool Two() { return false; }
    bool Three() { return true; }
    // Eight bytes wide: g++ 12 at -O3 otherwise reads a member-function call
    // on a four-byte object as a vtable load outside it.
    int64_t calls { 0 };
};

} // namespace

TEST(StateMachine, StepsOwnerAndIndexes)
{
    Walker walker;
    Walker other;
    ox2::common::StateMachine<Walker> machine;
    EXPECT_TRUE(machine.Tick()); // nothing current
    EXPECT_EQ(machine.GetCurrentStepIndex(), -1);
    EXPECT_FALSE(machine.SetOwner(nullptr));
    EXPECT_TRUE(machine.SetOwner(&walker));
    EXPECT_FALSE(machine.SetOwner(&other));
    machine.AddStep(&Walker::One);
    machine.AddStep(&Walker::Two);
    machine.AddStep(&Walker::One);
    machine.AddStep(nullptr);
    EXPECT_EQ(machine.GetStepIndex(&Walker::Two), 1);
    EXPECT_EQ(machine.GetStepIndex(&Walker::Three), -1);
    EXPECT_FALSE(machine.SetStep(&Walker::Three));
    EXPECT_TRUE(machine.SetStep(&Walker::One));
    EXPECT_TRUE(machine.Tick());
    EXPECT_EQ(walker.calls, 1);
    EXPECT_EQ(other.calls, 0); // the first owner stays
    EXPECT_FALSE(machine.SetStepIndex(2));
    EXPECT_EQ(machine.GetCurrentStepIndex(), 0);
    EXPECT_TRUE(machine.SetStepIndex(1));
    EXPECT_FALSE(machine.Tick());
    auto const copy = machine;
    EXPECT_EQ(copy.GetCurrentStepIndex(), 1);
}
