#include "xml/binding/xmlset.h"

#include <cstring>

namespace ox::xml {

XmlSet::XmlSet(char const* name, int flags)
    : XmlContainer(flags)
    , m_name(name ? name : "")
{
}

XmlSet::XmlSet(XmlContainer& parent, char const* name, int flags)
    : XmlSet(name, flags)
{
    parent.AddTag(this);
}

XmlSet::XmlSet(XmlSet const& other)
    : XmlContainer(other)
    , m_name(other.m_name)
    , m_hasValue(other.m_hasValue)
{
}

XmlSet::XmlSet(XmlContainer& parent, XmlSet const& other)
    : XmlSet(other)
{
    parent.AddTag(this);
}

void XmlSet::AddTag(XmlTagBase* child)
{
    Link(m_first, m_last, child);
}

bool XmlSet::MatchName(char const* name) const
{
    return name && std::strcmp(name, m_name) == 0;
}

void XmlSet::Reset()
{
    ResetAttrs();
    m_hasValue = false;
    for (XmlTagBase* child = m_first; child; child = child->GetNextTag())
        child->Reset();
}

void XmlSet::Write(std::ostream& stream, int indent) const
{
    WriteContainer(stream, indent, m_name, m_first, true);
}

XmlTagBase::HandleEvent XmlSet::HandleElement(char const* name, XmlTagBase** next)
{
    for (XmlTagBase* tag = m_first; tag; tag = tag->GetNextTag()) {
        if (tag->MatchName(name)) {
            *next = tag;
            return HANDLE_DESCEND;
        }
    }
    return HANDLE_SKIP;
}

bool XmlSet::StartElement(char const*)
{
    m_hasValue = false;
    return true;
}

bool XmlSet::EndElement()
{
    m_hasValue = true;
    return true;
}

bool XmlSet::CharacterData(char const*, int)
{
    return true;
}

} // namespace ox::xml
