#pragma once

#include <string>

namespace platform {

// The number of the last failed system call on this thread (errno).
[[nodiscard]] int LastErrorNumber();
void SetLastErrorNumber(int error);

// The system's description of an error number; empty when it has none.
[[nodiscard]] std::string ErrorDescription(int error);

} // namespace platform
