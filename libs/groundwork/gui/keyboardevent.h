#pragma once

#include "groundwork/gui/guivocabulary.h"

#include <cstdint>
#include <string>

// One keyboard event: a special key going down or up, or a character typed.
class KeyboardEvent {
public:
    enum State : int32_t { Released = 0, Pressed = 1, None = 2 };

    KeyboardEvent() = default;
    KeyboardEvent(State state, bool special, std::string const& text, SpecialKey key)
        : state(state)
        , special(special)
        , text(text)
        , key(key)
    {
    }
    KeyboardEvent(KeyboardEvent const&) = default;
    KeyboardEvent& operator=(KeyboardEvent const&) = default;
    virtual ~KeyboardEvent() = default;

    std::string GetText() const { return text; }

    State state { None };
    bool special { false };
    // The character as UTF-8; empty for special keys.
    std::string text;
    SpecialKey key { XKEY_NONE };
};

// Told about every keyboard event after the windows saw it.
class IKeyboardEventListener {
public:
    virtual ~IKeyboardEventListener() = default;
    // Events in state Pressed.
    virtual void OnKeyDown(std::string const& text, SpecialKey const& key, bool handled) = 0;
    // Events in state Released.
    virtual void OnKeyUp(std::string const& text, SpecialKey const& key, bool handled) = 0;
};
