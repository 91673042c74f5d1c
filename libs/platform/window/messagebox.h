#pragma once

#include <string>

namespace platform {

enum class MessageBoxIcon { Information, Warning, Error };

// Shows a message to the user and waits until it is closed. On a real
// display that is the display's own message box; without one (no display,
// the dummy or offscreen driver, or PLATFORM_NONINTERACTIVE=1 in the
// environment) it writes one line to standard error
// and returns at once, so that no program ever waits on a box nobody sees.
void ShowMessageBox(std::string const& caption, std::string const& text, MessageBoxIcon icon);

// Whether ShowMessageBox shows a box (a real display and an interactive run).
bool CanShowMessageBox();

// Test hook: while set, every message box goes to `recorder` instead.
using MessageBoxRecorder = void (*)(std::string const& caption, std::string const& text, MessageBoxIcon icon);
void SetMessageBoxRecorderForTesting(MessageBoxRecorder recorder);

} // namespace platform
