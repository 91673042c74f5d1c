/*
 * Converts a message link into an asynchronous message on the coordinator. Parse unescapes the URL
 * and cuts it into name and arguments; ConvertAndDispatch then puts the name to a filter and posts
 * only what passes, marked as coming from outside. The form without a filter builds one from the
 * configuration at each call.
 */
#include "common/browser/urltomessageconverter.h"

#include "common/bridge/outsidemessagefilter.h"
#include "common/config/configmainxrs.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"

#include <cstdlib>

static ox::log::Log const log("common.browser");

namespace common {

namespace {
constexpr std::string_view kScheme = "message://";
}

bool URLToMessageConverter::UnescapeURL(std::string& text)
{
    // Built apart from the input, so that a failure halfway leaves the caller's text untouched.
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            out += text[at];
            continue;
        }
        // The "%" and two more characters must be left: "%41" just fits, "%4" at the end fails.
        if (text.size() - at < 3)
            return false;
        char const digits[3] { text[at + 1], text[at + 2], '\0' };
        char* end = nullptr;
        // One usable digit is enough: "%4G" gives 4, while "%zz" converts nothing and fails. The
        // mask below is needed because strtoul also takes a sign: "-1" gives its largest value,
        // cut to 0xFF.
        unsigned long const value = std::strtoul(digits, &end, 16);
        if (end == digits)
            return false;
        out += static_cast<char>(value & 0xff);
        // Together with the loop's own step this passes all three characters, and the result is
        // not decoded again: "%2541" becomes "%41".
        at += 2;
    }
    text = std::move(out);
    return true;
}

std::optional<std::pair<std::string, std::list<std::string>>> URLToMessageConverter::Parse(std::string const& url)
{
    std::string decoded = url;
    if (!UnescapeURL(decoded) || decoded.compare(0, kScheme.size(), kScheme) != 0)
        return std::nullopt;
    size_t const question = decoded.find('?', kScheme.size());
    std::string name = decoded.substr(kScheme.size(),
        question == std::string::npos ? std::string::npos : question - kScheme.size());
    if (name.empty())
        return std::nullopt;
    if (name.back() == '/')
        name.pop_back();
    std::list<std::string> arguments;
    if (question != std::string::npos) {
        std::string_view const text = std::string_view(decoded).substr(question + 1);
        size_t start = 0;
        // Empty arguments between separators are kept, but a trailing "&" adds none: "a&&b" gives
        // three, "a&" one.
        for (size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', start)) {
            arguments.emplace_back(text.substr(start, amp - start));
            start = amp + 1;
        }
        if (start < text.size())
            arguments.emplace_back(text.substr(start));
    }
    return std::pair { std::move(name), std::move(arguments) };
}

bool URLToMessageConverter::ConvertAndDispatch(std::string const& url)
{
    return ConvertAndDispatch(url, OutsideMessageFilter(ConfigMainXrs::Instance().GetURLMessagesAllow()));
}

bool URLToMessageConverter::ConvertAndDispatch(std::string const& url, OutsideMessageFilter const& filter)
{
    auto parsed = Parse(url);
    if (!parsed)
        return false;
    if (!filter.Accepts(parsed->first)) {
        log.Warning("ConvertAndDispatch: Dropped message '%s' from a page: %s", LoggableName(parsed->first).c_str(),
            IsForbiddenOutsideMessage(parsed->first) ? "never accepted from outside" : "not allowed");
        return false;
    }
    msgcoord::Message message(parsed->first);
    message.AddArgumentList(parsed->second);
    message.SetOrigin(msgcoord::Message::Origin::Outside);
    msgcoord::Coordinator::Instance().SendAsync(std::move(message));
    return true;
}

} // namespace common
