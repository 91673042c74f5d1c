/*
 * Hands a child element to the first declared tag that matches its name, searching from the start
 * and keeping no record, so children may repeat or be missing without an error.
 */
#include "xml/binding/xmlset.h"

namespace ox::xml {

XmlSet::XmlSet(char const* name, int flags)
    : XmlContainer(name, flags)
{
}

XmlSet::XmlSet(XmlContainer& parent, char const* name, int flags)
    : XmlSet(name, flags)
{
    parent.AddTag(this);
}

XmlSet::XmlSet(XmlContainer& parent, XmlSet const& other)
    : XmlSet(other)
{
    parent.AddTag(this);
}

void XmlSet::Write(std::ostream& stream, int indent) const
{
    WriteContainer(stream, indent, true);
}

XmlTagBase::HandleEvent XmlSet::HandleElement(char const* name, XmlTagBase** next)
{
    for (XmlTagBase* tag = FirstChild(); tag; tag = tag->GetNextTag()) {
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
    // The value flag means that the element was closed, even if no known child came.
    m_hasValue = true;
    return true;
}

} // namespace ox::xml
