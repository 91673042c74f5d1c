#pragma once

#include <algorithm>
#include <vector>

namespace ox2::common {

// The step machine of a long-running activity: the owner's member functions
// that make up its steps, in a fixed order, and the current one. A member of
// its owner, driven from the owner's per-frame tick:
//
//   m_machine.SetOwner(this);
//   m_machine.AddStep(&Connection::StepConnect);
//   m_machine.AddStep(&Connection::StepWait);
//   m_machine.SetStep(&Connection::StepConnect);
//   ...
//   if (!m_machine.Tick()) ... // the owner decides what false means
//
// One thread: the owner's.
template<typename T> class StateMachine {
public:
    using Step = bool (T::*)();

    StateMachine() = default;
    StateMachine(StateMachine const&) = default;
    StateMachine& operator=(StateMachine const&) = default;
    virtual ~StateMachine() = default;

    // The position of the current step; -1 when none is current.
    virtual int GetCurrentStepIndex() const { return m_current ? GetStepIndex(m_current) : -1; }
    // Makes the step at that position current; false, changing nothing, for
    // a position outside the steps.
    virtual bool SetStepIndex(int index)
    {
        if (index < 0 || static_cast<size_t>(index) >= m_steps.size())
            return false;
        m_current = m_steps[static_cast<size_t>(index)];
        return true;
    }

    // Stores the owner once; false for a null owner or a second one.
    bool SetOwner(T* owner)
    {
        if (!owner || m_owner)
            return false;
        m_owner = owner;
        return true;
    }
    // Appends a step; null and steps already added are ignored.
    void AddStep(Step step)
    {
        if (step && GetStepIndex(step) < 0)
            m_steps.push_back(step);
    }
    // Makes an added step current; false, keeping the current one, otherwise.
    bool SetStep(Step step)
    {
        if (!step || GetStepIndex(step) < 0)
            return false;
        m_current = step;
        return true;
    }
    // The step's position, -1 when it was never added.
    int GetStepIndex(Step step) const
    {
        auto const found = std::find(m_steps.begin(), m_steps.end(), step);
        return found == m_steps.end() ? -1 : static_cast<int>(found - m_steps.begin());
    }
    // Runs the current step on the owner and gives its result; true when no
    // step is current (or there is no owner to run it on).
    bool Tick()
    {
        if (!m_current || !m_owner)
            return true;
        return (m_owner->*m_current)();
    }

private:
    T* m_owner { nullptr };
    Step m_current { nullptr };
    std::vector<Step> m_steps;
};

} // namespace ox2::common
