#pragma once

#include <string>

namespace ox::xml {

// One namespace declaration made on an element; an empty prefix declares the
// default namespace.
class XmlNS {
public:
    XmlNS(std::string prefix, std::string uri)
        : m_prefix(std::move(prefix))
        , m_uri(std::move(uri))
    {
    }

    bool operator==(XmlNS const&) const = default;

    std::string const& GetPrefix() const { return m_prefix; }
    std::string const& GetURI() const { return m_uri; }

private:
    std::string m_prefix;
    std::string m_uri;
};

} // namespace ox::xml
