#pragma once

#include <map>
#include <string>

namespace common {

// The values of an application server's answer: the first child of each
// exact name under the root element of the service. (A lookup by path also
// takes a longer name that begins with the one asked for, "M-C" for "M-".)
// An answer under another root, or one that does not parse, has no values.
class ServiceAnswer {
public:
    ServiceAnswer(std::string const& xml, char const* service);

    [[nodiscard]] bool Has(char const* name) const { return m_fields.contains(name); }
    // False, `out` unchanged, when the value is missing.
    bool Text(char const* name, std::string& out) const;
    // A decimal number as a stream reads it; a value that does not read
    // leaves `out` unchanged and still gives true.
    bool Number(char const* name, int32_t& out) const;
    bool Number(char const* name, uint32_t& out) const;

private:
    std::map<std::string, std::string, std::less<>> m_fields;
};

} // namespace common
