#pragma once

#include <string>
#include <string_view>

namespace ox2::config {

// Hides the password of every "Login = ", "SetUserInfo = ", "Logout = ",
// "PreLogout = " and "NamePassChange = " item (the new password) in a log
// text (exact case, anywhere, on any line of the text): the item's second
// value, read as the KCBL writer writes it (quoted text may hold commas and
// escaped quotes), becomes a blank and ten asterisks; the rest of the text
// stays. When the first value opens a quote that never closes, everything
// behind the first comma on that line is hidden. The token of every
// "LoginWithToken = " item (its first value) is hidden the same way.
[[nodiscard]] std::string MaskPasswordInLogLine(std::string line);

// False when the text holds none of the items above, so that a writer can
// pass it on unchanged and uncopied.
[[nodiscard]] bool MayHoldPassword(std::string_view text);

} // namespace ox2::config
