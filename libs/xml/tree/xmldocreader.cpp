#include "xml/tree/xmldocreader.h"

#include "xml/parser/expatparser.h"
#include "xml/tree/xmlnode.h"
#include "xml/tree/xmlnodearena.h"

#include "groundwork/log/log.h"

#include <cstring>

namespace ox::xml {

namespace {

ox::log::Log const log("xml.tree");

} // namespace

XmlDocReader::~XmlDocReader()
{
    Reset();
}

bool XmlDocReader::ReadStart(ExpatParser* parser, char const* encoding)
{
    if (m_parser)
        return log.Error("XmlDocReader::ReadStart: already reading a document");
    Reset();
    ExpatParser* chosen = parser ? parser : ExpatParser::GetThreadLocalParser();
    if (!chosen || !chosen->ParseStart(this, encoding))
        return false;
    m_parser = chosen;
    m_arena = XmlNodeArena::Create();
    return true;
}

bool XmlDocReader::ReadChunk(char const* data)
{
    return ReadChunk(data, data ? static_cast<int>(std::strlen(data)) : 0);
}

bool XmlDocReader::ReadChunk(char const* data, int length)
{
    if (!m_parser)
        return log.Error("XmlDocReader::ReadChunk: parse not started yet");
    return m_parser->ParseChunk(data, length);
}

XmlNode* XmlDocReader::ReadEnd()
{
    if (!m_parser) {
        log.Error("XmlDocReader::ReadEnd: parse not started yet");
        return nullptr;
    }
    bool const parsed = m_parser->ParseEnd();
    if (!parsed)
        m_parser->Reset();
    m_parser = nullptr;
    // The nodes keep the arena for as long as any of them lives.
    ReleaseArena();
    if (!parsed)
        return nullptr;
    m_current = nullptr;
    return m_root.release();
}

void XmlDocReader::Reset()
{
    // The parser must not call back into a reader that has given up its document.
    if (m_parser)
        m_parser->Reset();
    m_parser = nullptr;
    m_root.reset();
    ReleaseArena();
    m_current = nullptr;
    m_text.clear();
    m_pendingNamespaces.clear();
}

void XmlDocReader::ReleaseArena()
{
    if (m_arena)
        m_arena->Release();
    m_arena = nullptr;
}

void XmlDocReader::StartNSElement(char const* prefix, char const* uri, char const* name, char const** attributes)
{
    std::unique_ptr<XmlNode> node(m_arena ? XmlNode::NewInArena(*m_arena) : new XmlNode);
    node->m_name.assign(name ? name : "");
    if (prefix)
        node->m_prefix.assign(prefix);
    if (uri)
        node->m_uri.assign(uri);
    if (attributes) {
        std::string attrPrefix;
        std::string attrUri;
        std::string attrName;
        for (char const** pair = attributes; pair[0] && pair[1]; pair += 2) {
            if (std::strchr(pair[0], '\x01')) {
                UnpackNSTuple(pair[0], attrPrefix, attrUri, attrName);
                node->SetAttr(XmlAttr(attrName, attrPrefix, attrUri, pair[1]));
            } else {
                node->SetAttr(XmlAttr(pair[0], pair[1]));
            }
        }
    }
    for (XmlNS const& ns : m_pendingNamespaces)
        node->SetNS(ns);
    m_pendingNamespaces.clear();
    m_text.clear();
    XmlNode* raw = node.get();
    if (!m_root)
        m_root = std::move(node);
    else if (m_current && m_current->AddNode(raw))
        node.release();
    else
        return; // a second root cannot happen in a well-formed document
    m_current = raw;
}

void XmlDocReader::EndNSElement(char const*, char const*, char const*)
{
    if (!m_current)
        return;
    if (!m_current->HasNodes()) {
        m_current->SetValue(std::move(m_text));
        m_text.clear();
    }
    m_current = m_current->GetParent();
}

void XmlDocReader::CharacterData(char const* data, int length)
{
    if (m_current && !m_current->HasNodes() && data && length > 0)
        m_text.append(data, static_cast<size_t>(length));
}

void XmlDocReader::StartNamespace(char const* prefix, char const* uri)
{
    m_pendingNamespaces.emplace_back(prefix ? prefix : "", uri ? uri : "");
}

XmlNode* ReadXmlDoc(char const* data, int length, ExpatParser* parser, char const* encoding)
{
    XmlDocReader reader;
    if (!reader.ReadStart(parser, encoding) || !reader.ReadChunk(data, length))
        return nullptr;
    return reader.ReadEnd();
}

XmlNode* ReadXmlDoc(char const* data, ExpatParser* parser, char const* encoding)
{
    return ReadXmlDoc(data, data ? static_cast<int>(std::strlen(data)) : 0, parser, encoding);
}

} // namespace ox::xml
