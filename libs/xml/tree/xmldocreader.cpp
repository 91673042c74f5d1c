/*
 * Builds an XmlNode tree from expat's callbacks in a single pass. ReadStart claims a parser and an
 * arena, chunks go to the parser, and its callbacks come back through OpenNode, AddText and
 * CloseNode, which move m_current down and up the tree. Namespace declarations wait in
 * m_pendingNamespaces for the element that opens next, and text gathers in the arena until its
 * element closes. A successful ReadEnd hands the root to the caller, who owns it. A set m_parser
 * marks a read in progress, so the calls must run ReadStart, any chunks, then ReadEnd.
 */
#include "xml/tree/xmldocreader.h"

#include "xml/parser/expatparser.h"
#include "xml/tree/xmlnode.h"
#include "xml/tree/xmlnodearena.h"
#include "xml/tree/xmlshortcopy.h"

#include "groundwork/log/log.h"

#include <cstring>
#include <iterator>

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
    // A failed parse leaves its partial tree in m_root and m_current; it must go before a new
    // document starts, or OpenNode would link the new root into it.
    Reset();
    ExpatParser* chosen = parser ? parser : ExpatParser::GetThreadLocalParser();
    if (!chosen || !chosen->ParseStart(this, encoding))
        return false;
    // Set after ParseStart has succeeded, so a failed start leaves the reader idle and ReadStart
    // can be called again.
    m_parser = chosen;
    m_arena = XmlNodeArena::Create();
    // Names are kept in the arena they were read with, so entries from an earlier document must
    // not serve nodes of this one.
    m_names.Clear();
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
    // The parser is borrowed, not owned: forgetting it ends the read and keeps a later Reset from
    // disturbing whoever uses the parser next.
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
    m_textSize = 0;
    m_pendingNamespaces.clear();
}

void XmlDocReader::ReleaseArena()
{
    if (m_arena)
        m_arena->ReleaseCreator();
    m_arena = nullptr;
    m_textSize = 0;
}

namespace {

// Adds one attribute as expat hands it over: a plain name, or the tuple
// "uri\x01name[\x01prefix]" of a namespaced one.
void AddReadAttr(std::vector<XmlAttr>& attributes, char const* tuple, char const* value)
{
    // For example "urn:p\x01k\x01p" gives URI "urn:p", name "k" and prefix "p"; "urn:p\x01k" gives
    // the same with an empty prefix.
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

namespace {

// Expat's tuples separate their parts with 0x01; scans up to it or the end.
char const* PartEnd(char const* text)
{
    // One comparison stops at both 0x00 and 0x01. Without the unsigned cast, UTF-8 bytes from 0x80
    // up could be negative and end the scan early.
    while (static_cast<unsigned char>(*text) > 1)
        ++text;
    return text;
}

void CopyText(char* to, char const* from, size_t size)
{
    if (size > 16)
        std::memcpy(to, from, size);
    else
        CopyShort(to, from, size);
}

} // namespace

// Appends one piece to the text of the open element. Pieces of 2, 1 and 2 bytes, as in "a &amp;
// b", leave m_textSize at 5. ExtendText may return another place, so m_text is taken anew each
// time. Callers pass a length above zero, since m_textSize == 0 means that no text has been
// started.
void XmlDocReader::AddText(char const* data, size_t length)
{
    // Expat hands text over in pieces (each line, each reference): they are
    // joined where they are kept.
    if (m_textSize == 0)
        m_text = m_arena->AllocateText(length);
    else
        m_text = m_arena->ExtendText(m_text, m_textSize, length);
    CopyText(m_text + m_textSize, data, length);
    m_textSize += length;
}

inline void XmlDocReader::OpenNode(std::string_view prefix, std::string_view uri, std::string_view name, char const** attributes)
{
    // A listener fed without ReadStart still builds its tree in an arena.
    if (!m_arena) {
        m_arena = XmlNodeArena::Create();
        m_names.Clear();
    }
    // Text before a child element is not kept: its place goes to the child.
    m_arena->DropText(m_text, m_textSize);
    m_textSize = 0;
    // A root without an open element means the root has already been closed.
    if (m_root && !m_current) {
        // a second root cannot happen in a well-formed document
        m_pendingNamespaces.clear();
        return;
    }
    XmlNode* node = XmlNode::NewInArena(*m_arena);
    if (!m_root)
        m_root.reset(node);
    else
        // A fresh node has no parent and cannot be an ancestor: no checks needed.
        m_current->Link(node, nullptr);
    m_current = node;
    node->m_name = m_names.Keep(*m_arena, name.data(), name.size());
    if (!prefix.empty())
        node->m_prefix = m_names.Keep(*m_arena, prefix.data(), prefix.size());
    if (!uri.empty())
        node->m_uri = m_names.Keep(*m_arena, uri.data(), uri.size());
    if (attributes && attributes[0] && attributes[1])
        AddAttributes(*node, attributes);
    // Expat reports an element's declarations before its start tag, so whatever is pending belongs
    // to this node.
    if (!m_pendingNamespaces.empty())
        AddNamespaces(*node);
}

ExpatListener::DirectHandlers const* XmlDocReader::GetDirectHandlers() const
{
    // Static functions that take the listener as a plain pointer let the parser call in without a
    // virtual call; the one constant table serves every reader.
    static constexpr DirectHandlers handlers { &XmlDocReader::DirectStart, &XmlDocReader::DirectEnd,
        &XmlDocReader::DirectText, &XmlDocReader::DirectNamespace };
    return &handlers;
}

void XmlDocReader::DirectStart(void* listener, char const* tuple, char const** attributes)
{
    // The pointer was made from an ExpatListener, so the cast goes back through that type before
    // going down to the reader.
    auto* self = static_cast<XmlDocReader*>(static_cast<ExpatListener*>(listener));
    // "name", or "uri\x01name" and "uri\x01name\x01prefix" in a namespace.
    char const* end = PartEnd(tuple);
    if (*end == '\0') {
        self->OpenNode({}, {}, { tuple, static_cast<size_t>(end - tuple) }, attributes);
        return;
    }
    std::string_view const uri(tuple, static_cast<size_t>(end - tuple));
    char const* const name = end + 1;
    end = PartEnd(name);
    std::string_view prefix;
    // The prefix is the last part and runs to the terminating null.
    if (*end != '\0')
        prefix = end + 1;
    self->OpenNode(prefix, uri, { name, static_cast<size_t>(end - name) }, attributes);
}

void XmlDocReader::DirectEnd(void* listener, char const*)
{
    static_cast<XmlDocReader*>(static_cast<ExpatListener*>(listener))->CloseNode();
}

void XmlDocReader::DirectText(void* listener, char const* data, int length)
{
    auto* self = static_cast<XmlDocReader*>(static_cast<ExpatListener*>(listener));
    // Once an element has a child its text is no longer gathered, which matches CloseNode giving
    // values to leaves alone.
    if (self->m_current && !self->m_current->HasNodes() && data && length > 0)
        self->AddText(data, static_cast<size_t>(length));
}

void XmlDocReader::DirectNamespace(void* listener, char const* prefix, char const* uri)
{
    static_cast<XmlDocReader*>(static_cast<ExpatListener*>(listener))->StartNamespace(prefix, uri);
}

void XmlDocReader::StartNSElement(char const* prefix, char const* uri, char const* name, char const** attributes)
{
    auto const view = [](char const* text) { return text ? std::string_view(text) : std::string_view(); };
    OpenNode(view(prefix), view(uri), view(name), attributes);
}

// The list alternates names and values and ends at a null. Sorting afterwards puts attributes in
// order of name, then URI, and the last of a repeated one stays: z=1, y=2, z=3 becomes y=2, z=3.
void XmlDocReader::AddAttributes(XmlNode& node, char const** attributes)
{
    size_t count = 0;
    while (attributes[2 * count] && attributes[2 * count + 1])
        ++count;
    node.m_attributes.reserve(count);
    for (size_t index = 0; index < count; ++index)
        AddReadAttr(node.m_attributes, attributes[2 * index], attributes[2 * index + 1]);
    node.SortReadAttrs();
}

void XmlDocReader::AddNamespaces(XmlNode& node)
{
    // Sorted once rather than set one by one: each insertion would move the
    // declarations after it.
    node.m_namespaces.insert(node.m_namespaces.end(), std::make_move_iterator(m_pendingNamespaces.begin()),
        std::make_move_iterator(m_pendingNamespaces.end()));
    m_pendingNamespaces.clear();
    node.SortReadNamespaces();
}

void XmlDocReader::EndNSElement(char const*, char const*, char const*)
{
    CloseNode();
}

// Needs no name, because m_current is the element that ends.
void XmlDocReader::CloseNode()
{
    if (!m_current)
        return;
    if (!m_current->HasNodes()) {
        // The value refers to the text where it lies in the arena; nothing is copied.
        if (m_textSize > 0)
            m_current->m_value = { m_text, m_textSize };
        // Makes the next AddText allocate afresh instead of extending the value just stored.
        m_textSize = 0;
    }
    // The root has no parent, so closing it leaves m_current null while m_root stays set.
    m_current = m_current->GetParent();
}

void XmlDocReader::CharacterData(char const* data, int length)
{
    if (m_current && !m_current->HasNodes() && data && length > 0)
        AddText(data, static_cast<size_t>(length));
}


void XmlDocReader::StartNamespace(char const* prefix, char const* uri)
{
    // A null prefix, which expat gives for the default namespace, is stored as an empty string,
    // and so is a null URI.
    m_pendingNamespaces.emplace_back(prefix ? prefix : "", uri ? uri : "");
}

XmlNode* ReadXmlDoc(char const* data, int length, ExpatParser* parser, char const* encoding)
{
    XmlDocReader reader;
    if (!reader.ReadStart(parser, encoding))
        return nullptr;
    // If the parse fails, the partial tree is destroyed together with the local reader.
    return reader.ReadEnd(data, length);
}

XmlNode* ReadXmlDoc(char const* data, ExpatParser* parser, char const* encoding)
{
    return ReadXmlDoc(data, data ? static_cast<int>(std::strlen(data)) : 0, parser, encoding);
}

} // namespace ox::xml
