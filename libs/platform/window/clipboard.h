#pragma once

#include <string>

// The desktop's clipboard as text, while the display is open (a main window
// exists). Without a display there is no clipboard: reads give the empty
// text and writes fail.
namespace platform {

// The clipboard's text as the display hands it over (meant to be UTF-8, but
// not checked here); empty when there is none or it cannot be read.
[[nodiscard]] std::string GetClipboardText();
// Puts `utf8` on the clipboard; false when there is no display or it refuses.
bool SetClipboardText(std::string const& utf8);

} // namespace platform
