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
    return Finish(m_parser->ParseEnd());
}

XmlNode* XmlDocReader::ReadEnd(char const* data, int length)
{
    if (!m_parser) {
        log.Error("XmlDocReader::ReadEnd: parse not started yet");
        return nullptr;
    }
    return Finish(m_parser->ParseLastChunk(data, length));
}

XmlNode* XmlDocReader::Finish(bool parsed)
{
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
        m_arena->ReleaseCreator();
    m_arena = nullptr;
}

namespace {

// Adds one attribute as expat hands it over: a plain name, or the tuple
// "uri\x01name[\x01prefix]" of a namespaced one.
void AddReadAttr(std::vector<XmlAttr>& attributes, char const* tuple, char const* value)
{
    char const* first = std::strchr(tuple, '\x01');
    if (!first) {
        attributes.emplace_back(tuple, value);
        return;
    }
    char const* name = first + 1;
    char const* second = std::strchr(name, '\x01');
    std::string uri(tuple, first);
    if (!second) {
        attributes.emplace_back(name, std::string(), std::move(uri), value);
        return;
    }
    attributes.emplace_back(std::string(name, second), second + 1, std::move(uri), value);
}

} // namespace

std::string_view XmlDocReader::Keep(char const* text, size_t length)
{
    if (length == 0)
        return {};
    char* kept = m_arena->AllocateText(length);
    std::memcpy(kept, text, length);
    return { kept, length };
}

std::string_view XmlDocReader::Keep(char const* text)
{
    return text ? Keep(text, std::strlen(text)) : std::string_view();
}

void XmlDocReader::StartNSElement(char const* prefix, char const* uri, char const* name, char const** attributes)
{
    // A listener fed without ReadStart still builds its tree in an arena.
    if (!m_arena)
        m_arena = XmlNodeArena::Create();
    std::unique_ptr<XmlNode> node(XmlNode::NewInArena(*m_arena));
    node->m_name = Keep(name);
    if (prefix)
        node->m_prefix = Keep(prefix);
    if (uri)
        node->m_uri = Keep(uri);
    if (attributes && attributes[0] && attributes[1]) {
        size_t count = 0;
        while (attributes[2 * count] && attributes[2 * count + 1])
            ++count;
        node->m_attributes.reserve(count);
        for (size_t index = 0; index < count; ++index)
            AddReadAttr(node->m_attributes, attributes[2 * index], attributes[2 * index + 1]);
        node->SortReadAttrs();
    }
    if (!m_pendingNamespaces.empty()) {
        for (XmlNS const& ns : m_pendingNamespaces)
            node->SetNS(ns);
        m_pendingNamespaces.clear();
    }
    m_text.clear();
    XmlNode* raw = node.get();
    if (!m_root) {
        m_root = std::move(node);
    } else if (m_current) {
        // A fresh node has no parent and cannot be an ancestor: no checks needed.
        m_current->Link(node.release(), nullptr);
    } else {
        return; // a second root cannot happen in a well-formed document
    }
    m_current = raw;
}

void XmlDocReader::EndNSElement(char const*, char const*, char const*)
{
    if (!m_current)
        return;
    if (!m_current->HasNodes()) {
        m_current->m_value = Keep(m_text.data(), m_text.size());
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
    if (!reader.ReadStart(parser, encoding))
        return nullptr;
    return reader.ReadEnd(data, length);
}

XmlNode* ReadXmlDoc(char const* data, ExpatParser* parser, char const* encoding)
{
    return ReadXmlDoc(data, data ? static_cast<int>(std::strlen(data)) : 0, parser, encoding);
}

} // namespace ox::xml
