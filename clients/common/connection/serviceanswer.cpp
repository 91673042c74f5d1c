/*
 * Turns an XML answer into a map from name to text once, in the constructor; the lookups then read
 * only that map and convert numbers on demand.
 */
#include "common/connection/serviceanswer.h"

#include "xml/tree/xmldocreader.h"
#include "xml/tree/xmlnode.h"

#include <locale>
#include <memory>
#include <sstream>

namespace common {

namespace {

    template<typename T> bool Convert(std::string const& text, T& out)
    {
        std::istringstream stream(text);
        // The classic locale keeps the program's own digit grouping rules out of the parse.
        // Reading stops at the first character that does not fit, so "12abc" gives 12.
        stream.imbue(std::locale::classic());
        T value {};
        if (stream >> value)
            out = value;
        return true;
    }

} // namespace

ServiceAnswer::ServiceAnswer(std::string const& xml, char const* service)
{
    std::unique_ptr<ox::xml::XmlNode> const root(
        ox::xml::ReadXmlDoc(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr));
    if (!root || root->GetName() != service)
        return;
    // emplace does nothing for a name already present, so of two children with the same name the
    // first one's value stays.
    for (auto child = root->BeginNode(); child != root->EndNode(); ++child)
        m_fields.emplace(child->GetName(), child->GetValue());
}

bool ServiceAnswer::Text(char const* name, std::string& out) const
{
    auto const found = m_fields.find(name);
    if (found == m_fields.end())
        return false;
    out = found->second;
    return true;
}

bool ServiceAnswer::Number(char const* name, int32_t& out) const
{
    std::string text;
    return Text(name, text) && Convert(text, out);
}

bool ServiceAnswer::Number(char const* name, uint32_t& out) const
{
    std::string text;
    return Text(name, text) && Convert(text, out);
}

} // namespace common
