/*
 * Holds the three text parts of a message and leaves ownership to CommDataPart. Setters without a
 * size measure the text and then store it like the sized ones; copies own their bytes, while Move
 * hands over only owned blocks.
 */
#include "wirelink/appserver/appservercommdata.h"

#include <cstring>

namespace {

// Parts refer to these defaults without owning them, so they need static storage. The size leaves
// out the closing zero: "utf-8" counts 5, not 6.
char const kDefaultCharSet[] = "utf-8";
char const kDefaultSOAPAction[] = "";

uint32_t Length(char const* text) { return text ? static_cast<uint32_t>(std::strlen(text)) : 0; }

// The default SOAP action is a valid pointer to an empty text, so a null check alone would not do.
// A new message therefore has a character set but no SOAP action.
bool HasText(CommDataPart const& part) { return part.Data() && part.Data()[0] != '\0' && part.Size() != 0; }

} // namespace

AppServerCommData::AppServerCommData()
    : m_charSet(kDefaultCharSet, sizeof(kDefaultCharSet) - 1)
    , m_soapAction(kDefaultSOAPAction, 0)
{
}

AppServerCommData::AppServerCommData(AppServerCommData const& other)
    : CAppServerCommRawData(other)
    , m_charSet(kDefaultCharSet, sizeof(kDefaultCharSet) - 1)
    , m_soapAction(kDefaultSOAPAction, 0)
{
    // The base copies only the raw bytes; the texts get a closing zero so that they can be read as
    // C strings.
    m_xml.CopyFrom(other.m_xml, true);
    m_charSet.CopyFrom(other.m_charSet, true);
    m_soapAction.CopyFrom(other.m_soapAction, true);
}

AppServerCommData& AppServerCommData::operator=(AppServerCommData const& other)
{
    if (this == &other)
        return *this;
    CAppServerCommRawData::operator=(other);
    m_xml.CopyFrom(other.m_xml, true);
    m_charSet.CopyFrom(other.m_charSet, true);
    m_soapAction.CopyFrom(other.m_soapAction, true);
    return *this;
}

void AppServerCommData::SetXML(char const* text, bool owned) { m_xml.Set(text, Length(text), owned); }
void AppServerCommData::SetXML(char const* text, uint32_t size, bool owned) { m_xml.Set(text, size, owned); }

void AppServerCommData::GetXML(char const*& text, uint32_t& size) const
{
    text = m_xml.Data();
    size = m_xml.Size();
}

bool AppServerCommData::HasXML() const { return HasText(m_xml); }

void AppServerCommData::SetHTTPCharSet(char const* text, bool owned) { m_charSet.Set(text, Length(text), owned); }
void AppServerCommData::SetHTTPCharSet(char const* text, uint32_t size, bool owned)
{
    m_charSet.Set(text, size, owned);
}

void AppServerCommData::GetHTTPCharSet(char const*& text, uint32_t& size) const
{
    text = m_charSet.Data();
    size = m_charSet.Size();
}

bool AppServerCommData::HasHTTPCharSet() const { return HasText(m_charSet); }

void AppServerCommData::SetSOAPAction(char const* text, bool owned) { m_soapAction.Set(text, Length(text), owned); }
void AppServerCommData::SetSOAPAction(char const* text, uint32_t size, bool owned)
{
    m_soapAction.Set(text, size, owned);
}

void AppServerCommData::GetSOAPAction(char const*& text, uint32_t& size) const
{
    text = m_soapAction.Data();
    size = m_soapAction.Size();
}

bool AppServerCommData::HasSOAPAction() const { return HasText(m_soapAction); }

void AppServerCommData::Move(AppServerCommData& source)
{
    if (this == &source)
        return;
    // Where the source merely refers to its bytes, the target's part stays unchanged too, so a
    // target used before can keep older content.
    m_raw.MoveFrom(source.m_raw);
    m_xml.MoveFrom(source.m_xml);
    m_charSet.MoveFrom(source.m_charSet);
    m_soapAction.MoveFrom(source.m_soapAction);
}
