#pragma once

#include <string>

namespace platform {

// A text that names the running boot of the machine and changes with every
// start of the system; empty when the system does not tell it. Files that
// must know whether the machine has gone down since they were written (and
// so lost what was not yet on the disk) keep it.
[[nodiscard]] std::string BootId();

// Makes BootId answer `id` instead, as after a restart; an empty text ends it.
void SetBootIdForTesting(std::string const& id);

} // namespace platform
