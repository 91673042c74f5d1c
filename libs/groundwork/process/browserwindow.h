#pragma once

#include <cstdint>
#include <string>

// Starts the browser-window program "browser" from the program folder with
// its switches /URL, /BUDDY, /TITLE, /CONFIG and /ISOPENED, and the chat
// switches when every chat value is given and the port is not 4294967295.
// Each switch and each value is one argument of its own, so values with
// quotes, blanks or switch-like text reach the program unchanged. 1 with
// `process` set on success; 0 with `process` 4294967295 otherwise (also for
// an empty url).
int xStartGizmo(std::string const& url, bool isOpened, std::string const& config, std::string const& title,
    uint32_t& process, std::string const& chatConfig, std::string const& messageServer, uint32_t messageServerPort,
    std::string const& chatUserName, std::string const& chatPartnerId, std::string const& chatToken,
    std::string const& gameSystemUid, std::string const& gameClientUid);
