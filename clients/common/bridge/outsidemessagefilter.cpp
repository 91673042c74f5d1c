/*
 * Decides by exact, case-sensitive name what may cross between bus and outside, with the fixed
 * refusals overriding the allow-list, and prepares such names for logging.
 */
#include "common/bridge/outsidemessagefilter.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace common {

bool IsForbiddenOutsideMessage(std::string const& name)
{
    static constexpr std::array<std::string_view, 11> kForbidden { "URL", "GIZMO", "HELPURL", "PLX.OpenPortalPage",
        "PLX.OpenPortalSessionPage", "TaskHandler.Setup", "Didiru.SaveScreen", "Application.Restart",
        "GameExecuter.StartGame", "GameExecuter.StartInstantGame", "Downloader.StartDownload" };
    return std::find(kForbidden.begin(), kForbidden.end(), std::string_view(name)) != kForbidden.end();
}

bool OutsideMessageFilter::Accepts(std::string const& name) const
{
    return m_allowed.count(name) != 0 && !IsForbiddenOutsideMessage(name);
}

std::string LoggableName(std::string const& name)
{
    constexpr size_t kLongest = 64;
    std::string out = name.substr(0, kLongest);
    // Where char is signed, bytes from 0x80 up would compare as negative; the cast keeps UTF-8
    // text from turning into question marks.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    if (name.size() > kLongest)
        out += "...";
    return out;
}

} // namespace common
