#pragma once

#include "groundwork/gui/keyboardevent.h"

#include <cstddef>
#include <map>
#include <vector>

// The keyboard of the process globals: a first-in-first-out queue of events
// that the concrete keyboard fills, the last state of every special key, and
// the listeners told about each event.
class CKeyboardBase {
public:
    CKeyboardBase() = default;
    CKeyboardBase(CKeyboardBase const&) = delete;
    CKeyboardBase& operator=(CKeyboardBase const&) = delete;
    virtual ~CKeyboardBase() = default;

    // The concrete keyboard's work of each frame.
    virtual void Tick() = 0;
    // Takes the oldest event; false, `event` unchanged, when there is none.
    virtual bool GetNextEvent(KeyboardEvent& event);

    void ClearEventQueue();
    // Kept once each, in registration order; not owned.
    void RegisterEventListener(IKeyboardEventListener* listener);
    void UnregisterEventListener(IKeyboardEventListener* listener);
    // Pressed events go to OnKeyDown, released ones to OnKeyUp, others to nobody.
    void NotifyEventListeners(KeyboardEvent const& event, bool handled);
    // The last state reported for the key is Pressed.
    [[nodiscard]] bool IsSpecialKeyPressed(SpecialKey key) const;

    [[nodiscard]] size_t QueuedEvents() const { return m_count; }

protected:
    void SetSpecialKeyState(SpecialKey key, KeyboardEvent::State state);
    void AppendEvent(KeyboardEvent const& event);
    // A new event at the end of the queue with an empty text for the caller
    // to fill; valid until the next append. Made in place in a slot that
    // keeps its text's room, so typing copies and allocates nothing.
    KeyboardEvent& AppendEvent(KeyboardEvent::State state, bool special, SpecialKey key);

private:
    // A ring over slots that are reused, so that steady typing allocates nothing.
    std::vector<KeyboardEvent> m_slots;
    size_t m_head { 0 };
    size_t m_count { 0 };
    std::map<SpecialKey, KeyboardEvent::State> m_keyStates;
    std::vector<IKeyboardEventListener*> m_listeners;
};
