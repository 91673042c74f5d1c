#include "groundwork/gui/keyboardbase.h"

#include <algorithm>

bool CKeyboardBase::GetNextEvent(KeyboardEvent& event)
{
    if (m_count == 0)
        return false;
    event = m_slots[m_head];
    m_head = (m_head + 1) & (m_slots.size() - 1);
    --m_count;
    return true;
}

void CKeyboardBase::ClearEventQueue()
{
    m_head = 0;
    m_count = 0;
}

void CKeyboardBase::AppendEvent(KeyboardEvent const& event)
{
    AppendEvent(event.state, event.special, event.key).text = event.text;
}

KeyboardEvent& CKeyboardBase::AppendEvent(KeyboardEvent::State state, bool special, SpecialKey key)
{
    if (m_count == m_slots.size()) {
        std::vector<KeyboardEvent> larger(std::max<size_t>(16, m_slots.size() * 2));
        for (size_t i = 0; i < m_count; ++i)
            larger[i] = std::move(m_slots[(m_head + i) & (m_slots.size() - 1)]);
        m_slots.swap(larger);
        m_head = 0;
    }
    // The ring is a power of two long: a mask finds the slot without a division.
    KeyboardEvent& event = m_slots[(m_head + m_count) & (m_slots.size() - 1)];
    ++m_count;
    event.state = state;
    event.special = special;
    event.text.clear();
    event.key = key;
    return event;
}

void CKeyboardBase::RegisterEventListener(IKeyboardEventListener* listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CKeyboardBase::UnregisterEventListener(IKeyboardEventListener* listener)
{
    auto const found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

void CKeyboardBase::NotifyEventListeners(KeyboardEvent const& event, bool handled)
{
    if (event.state == KeyboardEvent::None)
        return;
    // By index: a listener that unregisters one ends the walk early instead
    // of reading freed memory.
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        IKeyboardEventListener* listener = m_listeners[i];
        if (event.state == KeyboardEvent::Pressed)
            listener->OnKeyDown(event.text, event.key, handled);
        else
            listener->OnKeyUp(event.text, event.key, handled);
    }
}

bool CKeyboardBase::IsSpecialKeyPressed(SpecialKey key) const
{
    auto const found = m_keyStates.find(key);
    return found != m_keyStates.end() && found->second == KeyboardEvent::Pressed;
}

void CKeyboardBase::SetSpecialKeyState(SpecialKey key, KeyboardEvent::State state) { m_keyStates[key] = state; }
