#include "groundwork/gui/keyboard.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/gui/inputreplay.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/windowbase.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/text/unicode.h"

#include <memory>
#include <string>

namespace {

// Whether a password field of a shown window has the keyboard: what is typed
// there never goes into a recording. Every shown window counts, not only the
// front one, so that no routing case lets a secret through.
bool SecretFieldFocused()
{
    if (!glb || !glb->windowManager)
        return false;
    CWinCtrl const& manager = *glb->windowManager;
    for (size_t i = 0; i < manager.WindowCount(); ++i) {
        CWindowBase const* window = manager.WindowAt(i);
        if (!window || window->IsHidden())
            continue;
        CControlBase const* focus = window->GetFocus();
        if (focus && (focus->GetFlags() & CNTRL_PASSWORD))
            return true;
    }
    return false;
}

} // namespace

CKeyboard::CKeyboard()
{
    RegisterWinMsg(this, platform::WM_KEYDOWN);
    RegisterWinMsg(this, platform::WM_KEYUP);
    RegisterWinMsg(this, platform::WM_CHAR);
}

SpecialKey CKeyboard::GetSpecialKeyFromVirtualKeycode(uint32_t vk)
{
    if (vk >= 112 && vk <= 123)
        return static_cast<SpecialKey>(XKEY_F1 + static_cast<int32_t>(vk - 112));
    switch (vk) {
    case 8:
        return XKEY_BSPACE;
    case 9:
        return XKEY_TAB;
    case 13:
        return XKEY_ENTER;
    case 32:
        return XKEY_SPACE;
    case 27:
        return XKEY_ESC;
    case 45:
        return XKEY_INSERT;
    case 46:
        return XKEY_DELETE;
    case 36:
        return XKEY_HOME;
    case 35:
        return XKEY_END;
    case 33:
        return XKEY_PAGEUP;
    case 34:
        return XKEY_PAGEDOWN;
    case 37:
        return XKEY_LEFT;
    case 38:
        return XKEY_UP;
    case 39:
        return XKEY_RIGHT;
    case 40:
        return XKEY_DOWN;
    default:
        return XKEY_NONE;
    }
}

void CKeyboard::Tick()
{
    InputReplay& replay = InputReplay::Instance();
    KeyboardEvent event;
    while (replay.KeyboardEventPlaybackCallback(event))
        AppendEvent(event);
    SpecialKey key = XKEY_NONE;
    bool pressed = false;
    while (replay.KeyboardStatePlaybackCallback(key, pressed))
        SetSpecialKeyState(key, pressed ? KeyboardEvent::Pressed : KeyboardEvent::Released);
}

int32_t CKeyboard::WinMsgHandler(platform::WindowHandle, uint32_t message, uintptr_t wParam, intptr_t)
{
    switch (message) {
    case platform::WM_KEYDOWN: {
        HandleKeyEvent(static_cast<uint32_t>(wParam), KeyboardEvent::Pressed);
        // Named once and shared: every key press (and auto-repeat) posts it.
        static msgcoord::Message::SharedName const activity
            = std::make_shared<std::string const>("Keyboard.ActivityEvent");
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(activity));
        break;
    }
    case platform::WM_KEYUP:
        HandleKeyEvent(static_cast<uint32_t>(wParam), KeyboardEvent::Released);
        break;
    case platform::WM_CHAR:
        HandleCharacter(static_cast<uint32_t>(wParam));
        break;
    default:
        break;
    }
    return 0;
}

void CKeyboard::HandleKeyEvent(uint32_t vk, KeyboardEvent::State state)
{
    m_lastSpecialKey = GetSpecialKeyFromVirtualKeycode(vk);
    m_specialKeyDown = false;
    if (m_lastSpecialKey == XKEY_NONE)
        return;
    SetSpecialKeyState(m_lastSpecialKey, state);
    KeyboardEvent const& event = AppendEvent(state, true, m_lastSpecialKey);
    InputReplay& replay = InputReplay::Instance();
    if (replay.IsRecording() && !SecretFieldFocused()) {
        replay.KeyboardEventRecordCallback(event);
        // The state goes on record too, so that a replay restores what
        // IsSpecialKeyPressed answers.
        replay.KeyboardStateRecordCallback(m_lastSpecialKey, state == KeyboardEvent::Pressed);
    }
    m_specialKeyDown = state == KeyboardEvent::Pressed;
}

void CKeyboard::HandleCharacter(uint32_t code)
{
    // A special key's own character is dropped; Space alone gives both.
    if (m_specialKeyDown && m_lastSpecialKey != XKEY_SPACE)
        return;
    // Surrogate halves are not characters, nor is anything past Unicode.
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return;
    KeyboardEvent& event = AppendEvent(KeyboardEvent::Pressed, false, XKEY_NONE);
    // Every code point left is one the encoder takes.
    ConvertUSC4CharToUTF8(static_cast<int>(code), event.text);
    if (InputReplay::Instance().IsRecording() && !SecretFieldFocused())
        InputReplay::Instance().KeyboardEventRecordCallback(event);
}
