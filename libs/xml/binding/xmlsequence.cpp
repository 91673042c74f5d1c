#include "xml/binding/xmlsequence.h"

#include "groundwork/log/log.h"

#include <cstring>

namespace ox::xml {

namespace {

ox::log::Log const log("xml.struct.tag");

bool MaySkip(XmlTagBase const* tag)
{
    return (tag->GetFlags() & (XmlTagBase::FLAG_OPTIONAL | XmlTagBase::FLAG_REPEATABLE)) != 0;
}

} // namespace

XmlSequence::XmlSequence(char const* name, int flags)
    : XmlContainer(flags)
    , m_name(name ? name : "")
{
}

XmlSequence::XmlSequence(XmlContainer& parent, char const* name, int flags)
    : XmlSequence(name, flags)
{
    parent.AddTag(this);
}

XmlSequence::XmlSequence(XmlSequence const& other)
    : XmlContainer(other)
    , m_name(other.m_name)
    , m_hasValue(other.m_hasValue)
{
}

XmlSequence::XmlSequence(XmlContainer& parent, XmlSequence const& other)
    : XmlSequence(other)
{
    parent.AddTag(this);
}

void XmlSequence::AddTag(XmlTagBase* child)
{
    Link(m_first, m_last, child);
}

bool XmlSequence::MatchName(char const* name) const
{
    return name && std::strcmp(name, m_name) == 0;
}

void XmlSequence::Reset()
{
    ResetAttrs();
    m_hasValue = false;
    m_expected = m_first;
    for (XmlTagBase* child = m_first; child; child = child->GetNextTag())
        child->Reset();
}

void XmlSequence::Write(std::ostream& stream, int indent) const
{
    WriteContainer(stream, indent, m_name, m_first, false);
}

XmlTagBase::HandleEvent XmlSequence::HandleElement(char const* name, XmlTagBase** next)
{
    for (XmlTagBase* tag = m_expected; tag; tag = tag->GetNextTag()) {
        if (tag->MatchName(name)) {
            m_expected = (tag->GetFlags() & FLAG_REPEATABLE) ? tag : tag->GetNextTag();
            *next = tag;
            return HANDLE_DESCEND;
        }
        if (!MaySkip(tag))
            break;
    }
    log.Error("HandleElement(): unexpected tag: %s", name ? name : "(null)");
    return HANDLE_ERROR;
}

bool XmlSequence::StartElement(char const*)
{
    m_expected = m_first;
    m_hasValue = false;
    return true;
}

bool XmlSequence::EndElement()
{
    for (XmlTagBase* tag = m_expected; tag; tag = tag->GetNextTag())
        if (!MaySkip(tag))
            return log.Error("EndElement(): missing one or more tags");
    m_hasValue = true;
    return true;
}

bool XmlSequence::CharacterData(char const*, int)
{
    return true;
}

} // namespace ox::xml
