#pragma once

#include <string>

namespace ox::xml {

// One attribute of an element: local name, namespace prefix and URI (empty
// when none) and value.
class XmlAttr {
public:
    XmlAttr(std::string name, std::string value)
        : m_name(std::move(name))
        , m_value(std::move(value))
    {
    }
    XmlAttr(std::string name, std::string prefix, std::string uri, std::string value)
        : m_name(std::move(name))
        , m_prefix(std::move(prefix))
        , m_uri(std::move(uri))
        , m_value(std::move(value))
    {
    }

    bool operator==(XmlAttr const&) const = default;

    std::string const& GetName() const { return m_name; }
    std::string const& GetPrefix() const { return m_prefix; }
    std::string const& GetURI() const { return m_uri; }
    std::string const& GetValue() const { return m_value; }
    void SetValue(std::string const& value) { m_value = value; }
    // "prefix:name", or the name alone without a prefix.
    std::string GetNSName() const { return m_prefix.empty() ? m_name : m_prefix + ':' + m_name; }

private:
    std::string m_name;
    std::string m_prefix;
    std::string m_uri;
    std::string m_value;
};

} // namespace ox::xml
