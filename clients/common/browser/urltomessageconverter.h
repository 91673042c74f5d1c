#pragma once

#include <list>
#include <optional>
#include <string>
#include <utility>

namespace common {

class OutsideMessageFilter;

// Turns a page's link "message://" + name + "?" + arguments joined by "&"
// into a bus message. The URL is unescaped first, so an escaped "&" or "?"
// splits like a plain one. Only names of the installation's allow-list
// ("URLMESSAGES_ALLOW" of the main configuration, empty unless it names
// them) are posted, and never a forbidden one. Main thread only.
class URLToMessageConverter {
public:
    // Posts the message; false, posting nothing, for a URL that is not a
    // message link or names a message that pages may not send.
    static bool ConvertAndDispatch(std::string const& url);
    static bool ConvertAndDispatch(std::string const& url, OutsideMessageFilter const& filter);

    // Replaces each "%" and the two characters behind it by the byte they
    // give as a hexadecimal number read the way strtoul reads it. False,
    // leaving `text` as it was, when a "%" has fewer than two characters
    // behind it or they start no number.
    static bool UnescapeURL(std::string& text);

    // The name and arguments of a message link, before any allow-list.
    [[nodiscard]] static std::optional<std::pair<std::string, std::list<std::string>>> Parse(std::string const& url);
};

} // namespace common
