/*
 * Holds what the tags share: the lists of attributes and children, attribute parsing and the
 * writing of elements. Attributes hang on m_attrs and children on m_first, chained by their own
 * m_next, so linking allocates nothing and linked objects must stay alive while the lists are
 * used. Reset clears the value flags down the tree, parsing sets them, and the Write methods read
 * them to decide what to output.
 */
#include "xml/binding/xmltagbase.h"

#include "xml/binding/xmltagattrbase.h"
#include "xml/tree/xmlescape.h"

#include "groundwork/log/log.h"

#include <cstring>
#include <ostream>
#include <sstream>

namespace ox::xml {

namespace {

ox::log::Log const log("xml.struct.tag");

char const kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

void WriteIndent(std::ostream& stream, int indent)
{
    for (int i = 0; i < indent; ++i)
        stream.put(' ');
}

} // namespace

XmlTagBase::XmlTagBase(int flags)
    : m_flags(flags)
{
}

XmlTagBase::XmlTagBase(XmlTagBase const& other)
    : m_flags(other.m_flags)
{
}

void XmlTagBase::AddTagAttr(XmlTagAttrBase* attribute)
{
    if (!attribute)
        return;
    // Adding at the head means that attributes are checked and written in reverse order: a linked
    // before b gives b, then a.
    attribute->m_next = m_attrs;
    m_attrs = attribute;
}

void XmlTagBase::Reset()
{
    ResetAttrs();
}

void XmlTagBase::ResetAttrs()
{
    for (XmlTagAttrBase* attribute = m_attrs; attribute; attribute = attribute->m_next)
        attribute->Reset();
}

std::string XmlTagBase::Write() const
{
    std::ostringstream stream;
    Write(stream, 0);
    return stream.str();
}

std::string XmlTagBase::WriteDoc() const
{
    std::ostringstream stream;
    WriteDoc(stream);
    return stream.str();
}

void XmlTagBase::WriteDoc(std::ostream& stream) const
{
    stream << kDeclaration;
    Write(stream, 0);
}

bool XmlTagBase::ParseAttrs(char const** attributes)
{
    for (XmlTagAttrBase* attribute = m_attrs; attribute; attribute = attribute->m_next) {
        char const* name = attribute->GetName();
        // A null list counts as no attributes. Names in the document that have no attribute object
        // are ignored, since the search starts from the objects.
        for (char const** pair = attributes; pair && pair[0] && pair[1]; pair += 2) {
            if (std::strcmp(pair[0], name) != 0)
                continue;
            if (!attribute->FromString(pair[1]))
                return log.Error("ParseAttrs: invalid value for attribute '%s': '%s'", name, pair[1]);
            break;
        }
        // The test reads the value flag, so Reset has to run before a new parse, or a value from
        // the previous one would satisfy it.
        if (attribute->GetType() == XmlTagAttrBase::ATTR_REQUIRED && !attribute->HasValue())
            return log.Error("ParseAttrs: missing required attribute '%s'", name);
    }
    return true;
}

void XmlTagBase::WriteAttrs(std::ostream& stream) const
{
    for (XmlTagAttrBase const* attribute = m_attrs; attribute; attribute = attribute->m_next)
        attribute->WriteAttr(stream);
}

void XmlTagBase::WriteStartElement(std::ostream& stream, char const* name, int indent) const
{
    WriteIndent(stream, indent);
    stream.put('<');
    XmlEscape(stream, name, ESCAPE_NAME);
    WriteAttrs(stream);
    stream.put('>');
}

void XmlTagBase::WriteEndElement(std::ostream& stream, char const* name, int indent, bool newline) const
{
    // Value tags pass indent 0, as spaces before the end tag would become part of the text.
    WriteIndent(stream, indent);
    stream << "</";
    XmlEscape(stream, name, ESCAPE_NAME);
    stream.put('>');
    if (newline)
        stream.put('\n');
}

void XmlTagBase::WriteEmptyElement(std::ostream& stream, char const* name, int indent, bool newline) const
{
    WriteIndent(stream, indent);
    stream.put('<');
    XmlEscape(stream, name, ESCAPE_NAME);
    WriteAttrs(stream);
    stream << "/>";
    if (newline)
        stream.put('\n');
}

XmlContainer::XmlContainer(char const* name, int flags)
    : XmlTagBase(flags)
    , m_name(name ? name : "")
{
}

XmlContainer::XmlContainer(XmlContainer const& other)
    : XmlTagBase(other)
    , m_hasValue(other.m_hasValue)
    , m_name(other.m_name)
{
}

void XmlContainer::AddTag(XmlTagBase* child)
{
    // A tag has one m_next, so linking it again could cut or loop a list; a child that already has
    // a next sibling, or is first or last here, is left as it is.
    if (!child || child == m_first || child == m_last || child->m_next)
        return;
    if (m_last)
        m_last->m_next = child;
    else
        m_first = child;
    m_last = child;
}

bool XmlContainer::MatchName(char const* name) const
{
    return name && std::strcmp(name, m_name) == 0;
}

void XmlContainer::Reset()
{
    ResetAttrs();
    m_hasValue = false;
    for (XmlTagBase* child = m_first; child; child = child->m_next)
        child->Reset();
}

// Text directly inside a container, such as line breaks between children, is accepted and dropped.
bool XmlContainer::CharacterData(char const*, int)
{
    return true;
}

void XmlContainer::WriteContainer(std::ostream& stream, int indent, bool onlyWithValue) const
{
    if ((GetFlags() & FLAG_OPTIONAL) && !HasValue())
        return;
    if (!m_first) {
        WriteEmptyElement(stream, m_name, indent, true);
        return;
    }
    WriteStartElement(stream, m_name, indent);
    stream.put('\n');
    // With onlyWithValue unset, a child without a value decides in its own Write: an optional one
    // writes nothing, a mandatory value tag an empty element.
    for (XmlTagBase const* child = m_first; child; child = child->m_next)
        if (!onlyWithValue || child->HasValue())
            child->Write(stream, indent + 1);
    WriteEndElement(stream, m_name, indent, true);
}

} // namespace ox::xml
