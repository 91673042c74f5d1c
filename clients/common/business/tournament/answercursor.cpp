#include "common/business/tournament/answercursor.h"

#include "common/business/tournament/tournamentwire.h"
#include "xml/tree/xmldocreader.h"

#include <charconv>
#include <limits>

namespace common {

namespace {

    // Blanks of the classic locale, as stream extraction skips them.
    bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    // As stream extraction in the classic locale: leading blanks, a sign,
    // digits up to the first other character; a text without digits or out
    // of range leaves the value. Without a stream per field.
    template<class T> void Convert(std::string_view text, T& value)
    {
        char const* at = text.data();
        char const* const end = at + text.size();
        while (at != end && IsBlank(*at))
            ++at;
        if (at != end && *at == '+' && at + 1 != end && *(at + 1) != '-')
            ++at;
        T parsed {};
        auto const [stop, error] = std::from_chars(at, end, parsed);
        (void)stop;
        if (error == std::errc())
            value = parsed;
    }

    // Whether `text` begins with `part`; most names differ in their first
    // letter, so that is looked at before anything else.
    inline bool BeginsWith(std::string_view text, std::string_view part)
    {
        return text.size() >= part.size() && (part.empty() || text[0] == part[0])
            && std::char_traits<char>::compare(text.data(), part.data(), part.size()) == 0;
    }

    // The parameter document's addressing: a path component names every
    // element whose qualified name ("prefix:name", or the name) begins with it.
    inline bool Matches(ox::xml::XmlNode const& node, std::string_view part)
    {
        std::string_view const prefix = node.GetPrefix();
        if (prefix.empty())
            return BeginsWith(node.GetName(), part);
        if (part.size() <= prefix.size())
            return BeginsWith(prefix, part);
        return BeginsWith(part, prefix) && part[prefix.size()] == ':'
            && BeginsWith(node.GetName(), part.substr(prefix.size() + 1));
    }

} // namespace

std::unique_ptr<ox::xml::XmlNode> ParseAnswer(char const* text, size_t size)
{
    if (!text || size == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    return std::unique_ptr<ox::xml::XmlNode>(ox::xml::ReadXmlDoc(text, static_cast<int>(size), nullptr, nullptr));
}

AnswerCursor::AnswerCursor(ox::xml::XmlNode const* root, std::string_view service)
{
    // An empty component is no path: nothing is found, as for a foreign root.
    if (!root || service.empty() || !Matches(*root, service) || !root->HasNodes())
        return;
    m_first = &*root->BeginNode();
    m_at = m_first;
}

bool AnswerCursor::Has(std::string_view field) const
{
    if (field.empty())
        return false;
    for (ox::xml::XmlNode const* child = m_first; child; child = child->NextSibling())
        if (Matches(*child, field))
            return true;
    return false;
}

ox::xml::XmlNode const* AnswerCursor::Find(std::string_view field)
{
    if (field.empty() || m_absent.find(field) != m_absent.end())
        return nullptr;
    for (ox::xml::XmlNode const* child = m_at; child; child = child->NextSibling()) {
        if (Matches(*child, field)) {
            m_at = child;
            return child;
        }
    }
    m_absent.emplace(field);
    return nullptr;
}

bool AnswerCursor::Read(char const* field, std::string& value)
{
    ox::xml::XmlNode const* const node = Find(field);
    if (!node)
        return false;
    value.assign(node->GetValue());
    return true;
}

bool AnswerCursor::Read(char const* field, int32_t& value)
{
    ox::xml::XmlNode const* const node = Find(field);
    if (!node)
        return false;
    Convert(node->GetValue(), value);
    return true;
}

bool AnswerCursor::Read(char const* field, int64_t& value)
{
    ox::xml::XmlNode const* const node = Find(field);
    if (!node)
        return false;
    Convert(node->GetValue(), value);
    return true;
}

bool AnswerCursor::Read(char const* field, bool& value)
{
    int32_t number = value ? 1 : 0;
    if (!Read(field, number))
        return false;
    value = number != 0;
    return true;
}

bool AnswerCursor::ReadMoney(char const* field, xmoney& value)
{
    ox::xml::XmlNode const* const node = Find(field);
    if (!node)
        return false;
    if (ParseMoney(std::string(node->GetValue()), value))
        return true;
    m_badMoney = true;
    return false;
}

} // namespace common
