#pragma once

#include "groundwork/gui/keyboardbase.h"
#include "groundwork/gui/winmsg.h"

// The keyboard of the main window: turns key messages into keyboard events
// (special keys pressed and released, characters typed), keeps the special
// keys' states, records both through the input recorder and, during
// playback, takes the recorded ones instead each frame. Nothing typed while a
// password field (CNTRL_PASSWORD) of a shown window has the focus is
// recorded, neither characters nor keys.
class CKeyboard : public CKeyboardBase, public CWinMsg {
public:
    // Registers for WM_KEYDOWN, WM_KEYUP and WM_CHAR.
    CKeyboard();

    void Tick() override;
    // Always 0: the message counts as answered. Every WM_KEYDOWN posts
    // "Keyboard.ActivityEvent".
    int32_t WinMsgHandler(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // XKEY_NONE for keys that are not special.
    [[nodiscard]] static SpecialKey GetSpecialKeyFromVirtualKeycode(uint32_t vk);

private:
    void HandleKeyEvent(uint32_t vk, KeyboardEvent::State state);
    void HandleCharacter(uint32_t code);

    bool m_specialKeyDown { false };
    SpecialKey m_lastSpecialKey { XKEY_NONE };
};
