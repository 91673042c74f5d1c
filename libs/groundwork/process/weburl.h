#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True for an absolute http or https URL with a host and without blanks or
// control characters: the only targets the system hands to a web browser.
[[nodiscard]] bool IsWebUrl(std::string_view url);

// Opens a web page with the desktop's browser. Anything but an http or https
// URL (local files, other schemes, plain paths) is refused with a log line.
// 1 when the opener was started, else 0.
int32_t xShowURL(std::string const& url);
