/*
 * Builds an attribute, with a null name turned into an empty one, before the owner form links it
 * to its tag.
 */
#include "xml/binding/xmltagattrbase.h"

#include "xml/binding/xmltagbase.h"

namespace ox::xml {

XmlTagAttrBase::XmlTagAttrBase(XmlTagBase& owner, char const* name, Type type)
    : XmlTagAttrBase(name, type)
{
    owner.AddTagAttr(this);
}

XmlTagAttrBase::XmlTagAttrBase(char const* name, Type type)
    : m_name(name ? name : "")
    , m_type(type)
{
}

} // namespace ox::xml
