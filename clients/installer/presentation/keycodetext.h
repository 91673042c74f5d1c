#pragma once

#include <string>

namespace installer {

// Whether a key code as the player typed it may go to the campaign code
// store: letters and digits of the code forms and '-', at most the code
// length, with blanks only before or after it. Anything else (an '&', a
// blank inside) could change the addresses the code is put into later.
[[nodiscard]] bool IsKeyCodeText(std::string const& text);

} // namespace installer
