#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True for an absolute http or https URL with a host and without blanks or
// control characters: the only targets the system hands to a web browser.
[[nodiscard]] bool IsWebUrl(std::string_view url);

// True for a plain e-mail address ("name@example.com", optionally with a
// "?subject=..." part): what the system puts behind "mailto:". No blanks,
// control characters, scheme or path.
[[nodiscard]] bool IsMailAddress(std::string_view address);

// Opens a web page with the desktop's browser. Anything but an http or https
// URL (local files, other schemes, plain paths) is refused with a log line.
// 1 when the opener was started, else 0.
int32_t xShowURL(std::string const& url);
