#pragma once

#include <string>

namespace bench {

// Ends the bench with "wrong output: <what>" on the error stream and a
// failing exit code when `ok` is false: a side that gives a wrong answer
// makes every time beside it meaningless, so no figure is printed after it.
void Require(bool ok, std::string const& what);

} // namespace bench
