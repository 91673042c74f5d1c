#pragma once

#include "groundwork/gui/keyboardevent.h"

#include <cstdint>
#include <memory>

class CWindowBase;

// A control's notification, queued by the window manager until it reaches
// the window's callback. a and b may carry pointers.
class GUIMessage {
public:
    GUIMessage() = default;
    GUIMessage(int32_t msg, CWindowBase* window, intptr_t a, intptr_t b, void* p)
        : msg(msg)
        , window(window)
        , a(a)
        , b(b)
        , p(p)
    {
    }
    GUIMessage(GUIMessage const&) = default;
    GUIMessage& operator=(GUIMessage const&) = default;
    virtual ~GUIMessage() = default;

    int32_t msg { 0 };
    // Not owned: the window of the sending control.
    CWindowBase* window { nullptr };
    // The sending control's id.
    intptr_t a { 0 };
    // The sending control's messaging-system value.
    intptr_t b { 0 };
    // Not owned; when set it replaces the window's user data on delivery.
    void* p { nullptr };
    // A keyboard event the notification carries: the callback gets a pointer
    // to this copy in place of b, valid during the call.
    std::shared_ptr<KeyboardEvent const> event;
};
