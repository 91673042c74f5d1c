/*
 * Checks the child elements of a parsed element against the declared tags in one forward pass.
 * StartElement puts the cursor m_expected on the first child, HandleElement moves it on with a
 * match, and EndElement checks that nothing mandatory is left. Writing ignores the cursor.
 */
#include "xml/binding/xmlsequence.h"

#include "groundwork/log/log.h"

namespace ox::xml {

namespace {

ox::log::Log const log("xml.struct.tag");

bool MaySkip(XmlTagBase const* tag)
{
    return (tag->GetFlags() & (XmlTagBase::FLAG_OPTIONAL | XmlTagBase::FLAG_REPEATABLE)) != 0;
}

} // namespace

XmlSequence::XmlSequence(char const* name, int flags)
    : XmlContainer(name, flags)
{
}

XmlSequence::XmlSequence(XmlContainer& parent, char const* name, int flags)
    : XmlSequence(name, flags)
{
    parent.AddTag(this);
}

XmlSequence::XmlSequence(XmlContainer& parent, XmlSequence const& other)
    : XmlSequence(other)
{
    parent.AddTag(this);
}

void XmlSequence::Reset()
{
    XmlContainer::Reset();
    m_expected = FirstChild();
}

void XmlSequence::Write(std::ostream& stream, int indent) const
{
    WriteContainer(stream, indent, false);
}

XmlTagBase::HandleEvent XmlSequence::HandleElement(char const* name, XmlTagBase** next)
{
    for (XmlTagBase* tag = m_expected; tag; tag = tag->GetNextTag()) {
        if (tag->MatchName(name)) {
            // A repeatable tag keeps the cursor: for a, b (repeatable), c the input a b b c
            // passes, but a further b after c is an error.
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
    m_expected = FirstChild();
    m_hasValue = false;
    return true;
}

bool XmlSequence::EndElement()
{
    // A repeatable tag may still be under the cursor after its last match; MaySkip lets it pass.
    for (XmlTagBase* tag = m_expected; tag; tag = tag->GetNextTag())
        if (!MaySkip(tag))
            return log.Error("EndElement(): missing one or more tags");
    m_hasValue = true;
    return true;
}

} // namespace ox::xml
