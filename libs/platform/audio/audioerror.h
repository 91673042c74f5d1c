#pragma once

namespace platform::audio {

// Keeps the reason of the last failure of the sound library for
// AIL_last_error; the text must be a literal (it is not copied).
void Fail(char const* reason);
[[nodiscard]] char const* LastFailure();

} // namespace platform::audio
