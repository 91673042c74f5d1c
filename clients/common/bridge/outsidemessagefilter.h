#pragma once

#include <set>
#include <string>

namespace common {

// True for the names that start programs, open pages, write files or load
// libraries. Such messages are never taken from another process or a web
// page, whatever an allow-list says.
[[nodiscard]] bool IsForbiddenOutsideMessage(std::string const& name);

// Which message names may cross between the bus and the outside. Empty by
// default: nothing passes until the installation names what may.
class OutsideMessageFilter {
public:
    OutsideMessageFilter() = default;
    explicit OutsideMessageFilter(std::set<std::string> allowed)
        : m_allowed(std::move(allowed))
    {
    }

    void SetAllowed(std::set<std::string> allowed) { m_allowed = std::move(allowed); }
    [[nodiscard]] std::set<std::string> const& Allowed() const { return m_allowed; }
    // Listed and not forbidden.
    [[nodiscard]] bool Accepts(std::string const& name) const;

private:
    std::set<std::string> m_allowed;
};

// A name from outside as it may appear in a log line: cut, control
// characters replaced.
[[nodiscard]] std::string LoggableName(std::string const& name);

} // namespace common
