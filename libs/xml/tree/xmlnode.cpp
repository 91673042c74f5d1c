/*
 * Keeps the nodes of an XML tree and writes them back as text. A node's name, prefix, URI and
 * value are views, which the constructors, SetValue and CopyFields point at strings the node owns.
 * Siblings form a doubly linked list under their parent, joined and cut by Link and Unlink.
 * AppendTo and Write lead to AppendTree, which tries each tag in one piece and falls back to
 * escaping it piece by piece. Attributes and namespaces must stay sorted, since lookups search
 * them by halves; lists filled in document order need SortReadAttrs and SortReadNamespaces first.
 */
#include "xml/tree/xmlnode.h"

#include "xml/tree/xmlescape.h"
#include "xml/tree/xmlescapescan.h"
#include "xml/tree/xmlnodearena.h"
#include "xml/tree/xmloutbuffer.h"

#include "groundwork/log/log.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <cstddef>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

namespace ox::xml {

namespace {

ox::log::Log const log("xml.tree");

// UTF-8 is declared because that is what the escaper produces, also from bytes that were not valid
// UTF-8.
char const kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Indentation stops growing here: a deep tree would otherwise take space
// quadratic in its depth, and the blanks between elements carry nothing.
constexpr int kMaxIndent = 100;

// Spare room below this asks for the text's size first.
constexpr size_t kSizeFirstBelow = 64 * 1024;

// Blanks to indent with, at the deepest indentation.
constexpr std::string_view kIndent = "                                                                                                    ";
// AppendIndent and AppendBlanks read up to kMaxIndent bytes of this literal, so a shorter one
// would have them read past its end.
static_assert(kIndent.size() == kMaxIndent);

// One blank per level. The indent must not be negative, as the cast would make a huge length of
// it; AppendTo and Write raise it to 0 beforehand.
void AppendIndent(XmlOutBuffer& out, int indent)
{
    out.Append(kIndent.data(), static_cast<size_t>(std::min(indent, kMaxIndent)));
}

// Text that needs nothing changed is copied without a call.
template<EscapeType Type>
void AppendEscaped(XmlOutBuffer& out, std::string_view text)
{
    auto const* begin = reinterpret_cast<unsigned char const*>(text.data());
    auto const* end = begin + text.size();
    if (XmlEscapeScan::FirstToEscape<Type>(begin, end) == end)
        out.Append(text.data(), text.size());
    else
        AppendXmlEscaped(out, text, Type);
}

// Characters a name cannot hold are dropped on the way, so what is written may be shorter than the
// node's own prefix and name.
void AppendQualifiedName(XmlOutBuffer& out, XmlNode const& node)
{
    if (!node.GetPrefix().empty()) {
        AppendEscaped<ESCAPE_NAME>(out, node.GetPrefix());
        out.Put(':');
    }
    AppendEscaped<ESCAPE_NAME>(out, node.GetName());
}

// An empty text passes. A byte from 0x80 on fails even in valid UTF-8, so a name with an accented
// letter takes the piecewise path, where its sequence is checked.
template<EscapeType Type>
bool NeedsNoEscape(std::string_view text)
{
    auto const* begin = reinterpret_cast<unsigned char const*>(text.data());
    auto const* end = begin + text.size();
    return XmlEscapeScan::FirstToEscape<Type>(begin, end) == end;
}

// The names one write has found need no escaping, by where they are: the
// nodes of a read document share one copy of each name, so a name is scanned
// once per write instead of once per element. The tree does not change while
// it is written, so a name seen at the same place is the same name.
class CleanNames {
public:
    // A hit compares address and length, not bytes. A name that needs escaping is not remembered
    // and is scanned again each time.
    bool Check(std::string_view name)
    {
        if (name.empty())
            return true;
        // The top 6 bits of the product pick one of 64 slots. Two names that meet in a slot just
        // displace each other, which costs a new scan but never a wrong answer.
        std::string_view& slot
            = m_slots[(reinterpret_cast<uint64_t>(name.data()) * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits)];
        if (slot.data() == name.data() && slot.size() == name.size())
            return true;
        if (!NeedsNoEscape<ESCAPE_NAME>(name))
            return false;
        slot = name;
        return true;
    }

private:
    static constexpr unsigned kSlotBits = 6;

    // Unused slots are empty views; they match no name, because Check returns before the lookup
    // for an empty one.
    std::array<std::string_view, size_t { 1 } << kSlotBits> m_slots {};
};

[[gnu::always_inline]] inline char* CopyTo(char* to, std::string_view text)
{
    return XmlOutBuffer::Copy(to, text.data(), text.size());
}

// Indentation of up to this many blanks is one store of this many, of which
// the bytes past the indentation are written over next: room for them is
// claimed beside the text.
constexpr size_t kIndentStore = 16;
static_assert(kIndent.size() >= kIndentStore);

// The result moves on by the blanks asked for, not by the bytes stored: for 3 blanks 16 bytes are
// stored and to + 3 is returned, so the next piece covers the other 13.
char* AppendBlanks(char* to, size_t blanks)
{
    if (blanks > kIndentStore)
        return XmlOutBuffer::Copy(to, kIndent.data(), blanks);
    std::memcpy(to, kIndent.data(), kIndentStore);
    return to + blanks;
}

// Writes the start of an element in one piece when none of its texts needs
// escaping and the block has room for all of it: room is then checked once,
// not once per piece. False, with nothing written, otherwise.
bool AppendPlainOpening(XmlOutBuffer& out, CleanNames& names, XmlNode const& node, int indent)
{
    std::string_view const prefix = node.GetPrefix();
    std::string_view const name = node.GetName();
    std::string_view const value = node.GetValue();
    bool const children = node.HasNodes();
    // Children win over a value: a node that has both is written with its children alone, here and
    // in AppendOpening.
    bool const text = !children && !value.empty();
    if (!names.Check(prefix) || !names.Check(name))
        return false;
    // A value that needs escaping is written after the tag, by the escaper,
    // from the first byte that needs it.
    size_t clean = 0;
    // A CDATA value leaves clean at 0. As the value is not empty, plainText is then false and the
    // escaper writes the section with its marks.
    if (text && !node.IsCDATA()) {
        auto const* begin = reinterpret_cast<unsigned char const*>(value.data());
        // For the value "ab&c" clean becomes 2, and the escaper later starts its search at the
        // ampersand.
        clean = static_cast<size_t>(XmlEscapeScan::FirstToEscape<ESCAPE_TEXT>(begin, begin + value.size()) - begin);
    }
    bool const plainText = text && clean == value.size();
    auto const blanks = static_cast<size_t>(std::min(indent, kMaxIndent));
    // Both tags, their marks and a line feed, a little over.
    size_t size = blanks + 2 * (prefix.size() + 1 + name.size()) + value.size() + 8;
    for (auto ns = node.BeginNS(); ns != node.EndNS(); ++ns) {
        if (!NeedsNoEscape<ESCAPE_NAME>(ns->GetPrefix()) || !NeedsNoEscape<ESCAPE_ATTRIBUTE>(ns->GetURI()))
            return false;
        // The 10 is " xmlns:" (7), the equals sign and two quotes.
        size += 10 + ns->GetPrefix().size() + ns->GetURI().size();
    }
    for (auto attr = node.BeginAttr(); attr != node.EndAttr(); ++attr) {
        if (!NeedsNoEscape<ESCAPE_NAME>(attr->GetPrefix()) || !NeedsNoEscape<ESCAPE_NAME>(attr->GetName())
            || !NeedsNoEscape<ESCAPE_ATTRIBUTE>(attr->GetValue()))
            return false;
        // The 5 is the blank, the colon, the equals sign and two quotes.
        size += 5 + attr->GetPrefix().size() + attr->GetName().size() + attr->GetValue().size();
    }
    // Each check that can return false stands before the first byte is written, so AppendOpening
    // can start over after a false without leaving half a tag behind.
    char* p = out.Claim(size + kIndentStore);
    if (!p)
        return false;
    p = AppendBlanks(p, blanks);
    *p++ = '<';
    // A plain leaf copies its closing name from here. The branch with an escaped value does not,
    // since the escaper writes to the buffer in between.
    char* const qualified = p;
    if (!prefix.empty()) {
        p = CopyTo(p, prefix);
        *p++ = ':';
    }
    p = CopyTo(p, name);
    auto const qualifiedLength = static_cast<size_t>(p - qualified);
    for (auto ns = node.BeginNS(); ns != node.EndNS(); ++ns) {
        // An empty prefix declares the default namespace, which is written without a colon.
        if (ns->GetPrefix().empty()) {
            p = CopyTo(p, " xmlns");
        } else {
            p = CopyTo(p, " xmlns:");
            p = CopyTo(p, ns->GetPrefix());
        }
        p = CopyTo(p, "=\"");
        p = CopyTo(p, ns->GetURI());
        *p++ = '"';
    }
    for (auto attr = node.BeginAttr(); attr != node.EndAttr(); ++attr) {
        *p++ = ' ';
        if (!attr->GetPrefix().empty()) {
            p = CopyTo(p, attr->GetPrefix());
            *p++ = ':';
        }
        p = CopyTo(p, attr->GetName());
        p = CopyTo(p, "=\"");
        p = CopyTo(p, attr->GetValue());
        *p++ = '"';
    }
    // This line feed is written at indent 0 too, unlike the one after a finished element. A root
    // "a" with an empty child "b", written at indent 0, gives "<a>", then " <b/>", then "</a>"
    // with no line feed at the end.
    if (children) {
        p = CopyTo(p, ">\n");
        out.Commit(p);
        return true;
    }
    if (plainText) {
        *p++ = '>';
        p = CopyTo(p, value);
        p = CopyTo(p, "</");
        p = XmlOutBuffer::Copy(p, qualified, qualifiedLength);
        *p++ = '>';
    } else if (text) {
        *p++ = '>';
        // The opening tag has to be committed before the escaper appends to the same buffer; the
        // closing tag then needs a claim of its own.
        out.Commit(p);
        AppendXmlEscaped(out, value, node.IsCDATA() ? ESCAPE_CDATA : ESCAPE_TEXT, clean);
        // The 4 is "</", ">" and the line feed; a colon is already part of qualifiedLength.
        p = out.Claim(qualifiedLength + 4);
        // The opening tag and the value are already written, so returning false would make the
        // caller write them twice. The closing tag goes out in pieces instead.
        if (!p) {
            out.Append("</");
            AppendQualifiedName(out, node);
            out.Put('>');
            if (indent > 0)
                out.Put('\n');
            return true;
        }
        p = CopyTo(p, "</");
        if (!prefix.empty()) {
            p = CopyTo(p, prefix);
            *p++ = ':';
        }
        p = CopyTo(p, name);
        *p++ = '>';
    } else {
        // An empty value gives the short form, also when the node is marked as CDATA.
        p = CopyTo(p, "/>");
    }
    if (indent > 0)
        *p++ = '\n';
    out.Commit(p);
    return true;
}

// The closing tag in one piece, as AppendPlainOpening.
bool AppendPlainClosing(XmlOutBuffer& out, CleanNames& names, XmlNode const& node, int indent)
{
    std::string_view const prefix = node.GetPrefix();
    std::string_view const name = node.GetName();
    if (!names.Check(prefix) || !names.Check(name))
        return false;
    auto const blanks = static_cast<size_t>(std::min(indent, kMaxIndent));
    // The 5 is "</", the colon, ">" and the line feed.
    char* p = out.Claim(blanks + prefix.size() + name.size() + 5 + kIndentStore);
    if (!p)
        return false;
    p = AppendBlanks(p, blanks);
    p = CopyTo(p, "</");
    if (!prefix.empty()) {
        p = CopyTo(p, prefix);
        *p++ = ':';
    }
    p = CopyTo(p, name);
    *p++ = '>';
    if (indent > 0)
        *p++ = '\n';
    out.Commit(p);
    return true;
}

// Writes the start of an element; true when its children follow.
bool AppendOpening(XmlOutBuffer& out, CleanNames& names, XmlNode const& node, int indent)
{
    // The one-piece path returns true for leaves and parents alike, so whether children follow has
    // to be asked of the node.
    if (AppendPlainOpening(out, names, node, indent))
        return node.HasNodes();
    AppendIndent(out, indent);
    out.Put('<');
    // A leaf's closing tag repeats the name as just written, while it is
    // still in the buffer.
    size_t const handed = out.Handed();
    char const* const name = out.Position();
    AppendQualifiedName(out, node);
    auto const nameLength = static_cast<size_t>(out.Position() - name);
    for (auto ns = node.BeginNS(); ns != node.EndNS(); ++ns) {
        if (ns->GetPrefix().empty()) {
            out.Append(" xmlns");
        } else {
            out.Append(" xmlns:");
            AppendEscaped<ESCAPE_NAME>(out, ns->GetPrefix());
        }
        out.Append("=\"");
        AppendEscaped<ESCAPE_ATTRIBUTE>(out, ns->GetURI());
        out.Put('"');
    }
    for (auto attr = node.BeginAttr(); attr != node.EndAttr(); ++attr) {
        out.Put(' ');
        if (!attr->GetPrefix().empty()) {
            AppendEscaped<ESCAPE_NAME>(out, attr->GetPrefix());
            out.Put(':');
        }
        AppendEscaped<ESCAPE_NAME>(out, attr->GetName());
        out.Append("=\"");
        AppendEscaped<ESCAPE_ATTRIBUTE>(out, attr->GetValue());
        out.Put('"');
    }
    if (node.HasNodes()) {
        out.Append(">\n");
        return true;
    }
    if (!node.GetValue().empty()) {
        out.Put('>');
        if (node.IsCDATA())
            AppendXmlEscaped(out, node.GetValue(), ESCAPE_CDATA);
        else
            AppendEscaped<ESCAPE_TEXT>(out, node.GetValue());
        out.Append("</");
        // The source of this copy lies in the buffer itself. It may be used only if nothing was
        // handed on since the name was written and the copy fits in the room left; otherwise the
        // name is escaped again.
        if (out.Handed() == handed && out.Room() >= nameLength)
            out.Append(name, nameLength);
        else
            AppendQualifiedName(out, node);
        out.Put('>');
    } else {
        out.Append("/>");
    }
    if (indent > 0)
        out.Put('\n');
    return false;
}

// Called once all children of an element are written. A leaf never gets here, as AppendOpening
// closes it.
void AppendClosing(XmlOutBuffer& out, CleanNames& names, XmlNode const& node, int indent)
{
    if (AppendPlainClosing(out, names, node, indent))
        return;
    AppendIndent(out, indent);
    out.Append("</");
    AppendQualifiedName(out, node);
    out.Put('>');
    if (indent > 0)
        out.Put('\n');
}

// Writes a subtree without recursion.
void AppendTree(XmlOutBuffer& out, XmlNode const& root, int indent)
{
    // An element whose closing tag is still due: next is the child to write after the current one,
    // and indent is the element's own level, used again for the closing tag.
    struct Frame {
        XmlNode const* node;
        XmlNode::ConstNodeIterator next;
        int indent;
    };
    std::vector<Frame> stack;
    // Made anew for each write, because it knows names by address and a tree changed between two
    // writes may hold other text there.
    CleanNames names;
    // A root without children is complete after this call, and the loop below does not run.
    if (AppendOpening(out, names, root, indent))
        stack.push_back({ &root, root.BeginNode(), indent });
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.node->EndNode()) {
            AppendClosing(out, names, *frame.node, frame.indent);
            stack.pop_back();
            continue;
        }
        XmlNode const& child = *frame.next;
        // The step must come before the push below: push_back may move the frames, after which the
        // reference to this one is no longer valid.
        ++frame.next;
        int const childIndent = frame.indent + 1;
        if (AppendOpening(out, names, child, childIndent))
            stack.push_back({ &child, child.BeginNode(), childIndent });
    }
    out.Finish();
}

// The size of the subtree's text when nothing needs escaping, a little
// over: reserving it up front saves growing a large text by copies, and
// pages the writing never reaches are never touched.
size_t UnescapedSize(XmlNode const& root, int indent)
{
    size_t size = 0;
    XmlNode const* node = &root;
    int depth = indent;
    while (node) {
        // The colon is counted even without a prefix, which keeps the sum on the high side.
        size_t const qualified = node->GetPrefix().size() + 1 + node->GetName().size();
        // Opening and closing tags with their indentation and line feeds.
        size += 2 * (static_cast<size_t>(std::min(depth, kMaxIndent)) + qualified) + 8 + node->GetValue().size();
        for (auto ns = node->BeginNS(); ns != node->EndNS(); ++ns)
            size += 10 + ns->GetPrefix().size() + ns->GetURI().size();
        for (auto attr = node->BeginAttr(); attr != node->EndAttr(); ++attr)
            size += 5 + attr->GetPrefix().size() + attr->GetName().size() + attr->GetValue().size();
        // Depth first through the sibling links, without a stack.
        if (node->HasNodes()) {
            node = &*node->BeginNode();
            ++depth;
            continue;
        }
        // Climbs from a last child to the nearest ancestor that has a next sibling. Stopping at
        // the root matters when it is itself a child in a larger tree: its siblings are not part
        // of the text.
        while (node != &root && !node->NextSibling()) {
            node = node->GetParent();
            --depth;
        }
        node = node == &root ? nullptr : node->NextSibling();
    }
    // The extra sixteenth leaves some room for references, so 1600 bytes become 1700. It is an
    // estimate; the string still grows when escaping needs more.
    return size + size / 16;
}

} // namespace

// The views are taken from the owned strings, not from the arguments, which may be gone after the
// call.
XmlNode::XmlNode(std::string const& name, std::string const& value, bool cdata)
    : m_owned(new OwnedText { name, {}, {}, value })
    , m_cdata(cdata)
{
    m_name = m_owned->name;
    m_value = m_owned->value;
}

XmlNode::XmlNode(
    std::string const& name, std::string const& prefix, std::string const& uri, std::string const& value, bool cdata)
    : m_owned(new OwnedText { name, prefix, uri, value })
    , m_cdata(cdata)
{
    m_name = m_owned->name;
    m_prefix = m_owned->prefix;
    m_uri = m_owned->uri;
    m_value = m_owned->value;
}

// A deep copy with texts of its own, on the heap even when the source lies in an arena. The links
// to parent and siblings are not taken over, so the copy can be added to a tree at once.
XmlNode::XmlNode(XmlNode const& other)
{
    CopyFields(other);
    CopyChildren(other);
}

// Replaces content and children but keeps this node's place: its own parent and sibling links are
// not touched.
XmlNode& XmlNode::operator=(XmlNode const& other)
{
    if (this == &other)
        return *this;
    // Copy first: other may live inside the subtree about to be deleted.
    XmlNode copy(other);
    DeleteAllNodes();
    CopyFields(copy);
    // This node has no children at this point, so the swap leaves the copy empty and its
    // destructor deletes nothing that is now in use here.
    std::swap(m_firstChild, copy.m_firstChild);
    std::swap(m_lastChild, copy.m_lastChild);
    // The direct children still name the local copy as their parent, and it ends with this
    // function. Deeper nodes keep their parents and need no change.
    for (XmlNode* child = m_firstChild; child; child = child->m_nextSibling)
        child->m_parent = this;
    return *this;
}

// The parent is not told. A node still linked has to be detached first, as DeleteNode does, or its
// parent and siblings keep pointers to it.
XmlNode::~XmlNode()
{
    // Each node's children are spliced into the list of pending nodes before it
    // is deleted childless, so a deep tree never recurses.
    XmlNode* pending = m_firstChild;
    m_firstChild = m_lastChild = nullptr;
    while (pending) {
        XmlNode* node = pending;
        pending = node->m_nextSibling;
        if (node->m_firstChild) {
            // With B and C pending and B holding b1 and b2, the list becomes b1, b2, C. Only the
            // next links are kept up, as these nodes are all about to go.
            node->m_lastChild->m_nextSibling = pending;
            pending = node->m_firstChild;
            node->m_firstChild = node->m_lastChild = nullptr;
        }
        delete node;
    }
}

namespace {

// Keeps the node behind it aligned as operator new would. (An 8-byte header
// saves 16 bytes a node but leaves the node's 16-byte stores straddling cache
// lines: a document read into fresh pages took several times as long.)
constexpr size_t kNodeHeader = alignof(std::max_align_t);
// The arena pointer has to fit in the space before the node, or it would overlap the node itself.
static_assert(sizeof(XmlNodeArena*) <= kNodeHeader);

// The arena of a node, stored just before it; null for a node from the heap. Both operator new and
// NewInArena must fill it in, because operator delete reads it to tell the two apart.
XmlNodeArena*& ArenaOf(void* node)
{
    return *reinterpret_cast<XmlNodeArena**>(static_cast<std::byte*>(node) - kNodeHeader);
}

} // namespace

void* XmlNode::operator new(size_t size)
{
    void* node = static_cast<std::byte*>(::operator new(kNodeHeader + size)) + kNodeHeader;
    ArenaOf(node) = nullptr;
    return node;
}

// Runs after the destructor. An arena node does not free its own bytes but gives up its hold on
// the arena; a heap block goes back by the address it was allocated at, which is kNodeHeader bytes
// before the node.
void XmlNode::operator delete(void* block)
{
    if (!block)
        return;
    if (XmlNodeArena* arena = ArenaOf(block))
        arena->Release();
    else
        ::operator delete(static_cast<std::byte*>(block) - kNodeHeader);
}

// Makes a node that a plain delete can end like any other, since the header names its arena.
XmlNode* XmlNode::NewInArena(XmlNodeArena& arena)
{
    void* node = static_cast<std::byte*>(arena.Allocate(kNodeHeader + sizeof(XmlNode))) + kNodeHeader;
    ArenaOf(node) = &arena;
    // The global form is needed: the class's own operator new hides placement new and would
    // allocate from the heap.
    return ::new (node) XmlNode;
}

// Created on first use, so a node whose texts lie elsewhere carries no strings. Creating it does
// not move the views; the caller must set those it changes.
XmlNode::OwnedText& XmlNode::Owned()
{
    if (!m_owned)
        m_owned = std::make_unique<OwnedText>();
    return *m_owned;
}

void XmlNode::SetValue(std::string const& value)
{
    OwnedText& owned = Owned();
    owned.value = value;
    // The assignment may have moved the string to other storage, so the old view cannot be kept.
    m_value = owned.value;
}

void XmlNode::SetValue(std::string&& value)
{
    OwnedText& owned = Owned();
    owned.value = std::move(value);
    // Taken from the member after the move: a short text sits inside the string object itself and
    // so changes its address when moved.
    m_value = owned.value;
}

// The links stay as they are, which lets assignment use this on a node that is already in a tree.
void XmlNode::CopyFields(XmlNode const& other)
{
    // Copies into a text of its own: the other node's texts may go with it.
    OwnedText& owned = Owned();
    owned.name.assign(other.m_name);
    owned.prefix.assign(other.m_prefix);
    owned.uri.assign(other.m_uri);
    owned.value.assign(other.m_value);
    m_name = owned.name;
    m_prefix = owned.prefix;
    m_uri = owned.uri;
    m_value = owned.value;
    m_cdata = other.m_cdata;
    m_attributes = other.m_attributes;
    m_namespaces = other.m_namespaces;
}

void XmlNode::CopyChildren(XmlNode const& other)
{
    // Pairs of a source and its copy that still lacks children. The order in which pairs are taken
    // does not matter, because each child list is copied whole and in order.
    std::vector<std::pair<XmlNode const*, XmlNode*>> pending { { &other, this } };
    while (!pending.empty()) {
        // Copied out by value, since the pop and the later additions would leave a reference into
        // the vector invalid.
        auto const [source, target] = pending.back();
        pending.pop_back();
        for (XmlNode const* child = source->m_firstChild; child; child = child->m_nextSibling) {
            auto* copy = new XmlNode;
            copy->CopyFields(*child);
            target->Link(copy, nullptr);
            pending.emplace_back(child, copy);
        }
    }
}

// Compares texts, attributes, namespaces and children in order. The CDATA mark is left out, so a
// CDATA section equals the same text written plainly.
bool XmlNode::operator==(XmlNode const& other) const
{
    std::vector<std::pair<XmlNode const*, XmlNode const*>> pending { { this, &other } };
    while (!pending.empty()) {
        auto const [a, b] = pending.back();
        pending.pop_back();
        if (a->m_name != b->m_name || a->m_prefix != b->m_prefix || a->m_uri != b->m_uri || a->m_value != b->m_value
            || a->m_attributes != b->m_attributes || a->m_namespaces != b->m_namespaces)
            return false;
        XmlNode const* childA = a->m_firstChild;
        XmlNode const* childB = b->m_firstChild;
        for (; childA && childB; childA = childA->m_nextSibling, childB = childB->m_nextSibling)
            pending.emplace_back(childA, childB);
        // One list ended before the other: with 2 children against 3 the trees differ, whatever
        // the pairs already queued hold.
        if (childA || childB)
            return false;
    }
    return true;
}

// Prefix "p" and name "n" give "p:n"; without a prefix the name stands alone.
std::string XmlNode::GetNSName() const
{
    std::string name;
    if (!m_prefix.empty()) {
        name.reserve(m_prefix.size() + 1 + m_name.size());
        name.append(m_prefix).append(1, ':');
    }
    return name.append(m_name);
}

// Searches the direct children only and returns the first in document order. The prefix is not
// compared, so "a" also finds an element written as "p:a".
XmlNode::NodeIterator XmlNode::FindNode(std::string const& name)
{
    return std::find_if(BeginNode(), EndNode(), [&](XmlNode const& node) { return node.m_name == name; });
}

XmlNode::ConstNodeIterator XmlNode::FindNode(std::string const& name) const
{
    return std::find_if(BeginNode(), EndNode(), [&](XmlNode const& node) { return node.m_name == name; });
}

// Needs no search, as the node holds its own links. A null pointer or a child of another node
// gives the end position.
XmlNode::NodeIterator XmlNode::FindNode(XmlNode const* child)
{
    if (!child || child->m_parent != this)
        return EndNode();
    return NodeIterator(const_cast<XmlNode*>(child), this);
}

XmlNode::ConstNodeIterator XmlNode::FindNode(XmlNode const* child) const
{
    if (!child || child->m_parent != this)
        return EndNode();
    return ConstNodeIterator(child, this);
}

XmlNode* XmlNode::GetNode(std::string const& name)
{
    auto found = FindNode(name);
    return found == EndNode() ? nullptr : &*found;
}

XmlNode const* XmlNode::GetNode(std::string const& name) const
{
    auto found = FindNode(name);
    return found == EndNode() ? nullptr : &*found;
}

// Keeps the tree a tree: one parent per node and no cycles. The null check must come first because
// the others read the node.
bool XmlNode::CanAdopt(XmlNode const* node, char const* method) const
{
    if (!node)
        return log.Error("XmlNode::%s: no node given", method);
    if (node->m_parent)
        return log.Error("%s: added node is already attached to some other one", method);
    if (node == this)
        return log.Error("XmlNode::%s: a node cannot hold itself: %.*s", method, static_cast<int>(node->m_name.size()),
            node->m_name.data());
    // Only a node with children can be an ancestor; leaves skip the walk up.
    for (XmlNode const* ancestor = node->m_firstChild ? m_parent : nullptr; ancestor;
         ancestor = ancestor->m_parent)
        if (ancestor == node)
            return log.Error("XmlNode::%s: a node cannot hold its ancestor: %.*s", method,
                static_cast<int>(node->m_name.size()), node->m_name.data());
    return true;
}

// On true the tree owns the node. On false it is unchanged and remains the caller's.
bool XmlNode::AddNode(XmlNode* node)
{
    if (!CanAdopt(node, "AddNode"))
        return false;
    Link(node, nullptr);
    return true;
}

XmlNode::NodeIterator XmlNode::InsertNode(NodeIterator position, XmlNode* node)
{
    if (!CanAdopt(node, "InsertNode"))
        return EndNode();
    // An end position passes this test as well, because it remembers its parent; its node is null,
    // which makes Link append.
    if (position.parent() != this) {
        log.Error("XmlNode::InsertNode: position is not among the children of %.*s", static_cast<int>(m_name.size()),
            m_name.data());
        return EndNode();
    }
    Link(node, position.node());
    return NodeIterator(node, this);
}

bool XmlNode::AddNodeCopy(XmlNode const* node)
{
    // Has to come before the copy, which reads the node.
    if (!node)
        return log.Error("XmlNode::AddNodeCopy: no node given");
    return AddNode(new XmlNode(*node));
}

XmlNode::NodeIterator XmlNode::InsertNodeCopy(NodeIterator position, XmlNode const* node)
{
    if (!node) {
        log.Error("XmlNode::InsertNodeCopy: no node given");
        return EndNode();
    }
    return InsertNode(position, new XmlNode(*node));
}

// Hands the node back to the caller, who must delete it or add it again. The returned position is
// the following sibling, so a loop over the children can go on from there.
XmlNode::NodeIterator XmlNode::DetachNode(XmlNode* node)
{
    if (!node || node->m_parent != this) {
        log.Error("DetachNode: detached node isn't attached to this node");
        return EndNode();
    }
    // Read before Unlink, which clears it.
    XmlNode* next = node->m_nextSibling;
    Unlink(node);
    return NodeIterator(next, this);
}

XmlNode::NodeIterator XmlNode::DeleteNode(XmlNode* node)
{
    // DetachNode logs the error for a wrong node and returns the end position.
    if (!node || node->m_parent != this)
        return DetachNode(node);
    auto next = DetachNode(node);
    if (!node->m_parent)
        delete node;
    return next;
}

void XmlNode::DeleteAllNodes()
{
    while (m_firstChild) {
        XmlNode* child = m_firstChild;
        // Moves m_firstChild on to the next child, which is what ends the loop.
        Unlink(child);
        delete child;
    }
}

// Puts the node before position, or last when position is null. The node must not be in a list, as
// its old links are overwritten. With A, B and position B, a new X takes A as previous and B as
// next; in an empty list X becomes both first and last.
void XmlNode::Link(XmlNode* node, XmlNode* position)
{
    node->m_parent = this;
    node->m_nextSibling = position;
    // The previous link of position must be read here, before it is set to the new node below.
    node->m_previousSibling = position ? position->m_previousSibling : m_lastChild;
    if (node->m_previousSibling)
        node->m_previousSibling->m_nextSibling = node;
    else
        m_firstChild = node;
    if (position)
        position->m_previousSibling = node;
    else
        m_lastChild = node;
}

// Where a neighbour is missing, the parent's first or last link moves instead; taking out an only
// child leaves both null.
void XmlNode::Unlink(XmlNode* node)
{
    if (node->m_previousSibling)
        node->m_previousSibling->m_nextSibling = node->m_nextSibling;
    else
        m_firstChild = node->m_nextSibling;
    if (node->m_nextSibling)
        node->m_nextSibling->m_previousSibling = node->m_previousSibling;
    else
        m_lastChild = node->m_previousSibling;
    // CanAdopt refuses a node that has a parent, so this makes it ready to be added elsewhere.
    node->m_parent = nullptr;
    node->m_previousSibling = node->m_nextSibling = nullptr;
}

namespace {

// Orders by name, then by URI; the prefix plays no part. Attributes of one name with different
// URIs are therefore separate entries.
bool AttrBefore(XmlAttr const& attribute, std::string const& name, std::string const& uri)
{
    int const byName = attribute.GetName().compare(name);
    return byName < 0 || (byName == 0 && attribute.GetURI() < uri);
}

template<class List>
auto LowerBoundAttr(List& attributes, std::string const& name, std::string const& uri)
{
    // The 0 only fills the place of the searched value. The comparison ignores it and uses name
    // and uri, so no XmlAttr has to be built for a lookup.
    return std::lower_bound(attributes.begin(), attributes.end(), 0,
        [&](XmlAttr const& attribute, int) { return AttrBefore(attribute, name, uri); });
}

template<class List>
auto FindAttrIn(List& attributes, std::string const& name, std::string const& uri)
{
    auto found = LowerBoundAttr(attributes, name, uri);
    // The lower bound is the first entry not before the key, which may be a different attribute.
    if (found != attributes.end() && (found->GetName() != name || found->GetURI() != uri))
        return attributes.end();
    return found;
}

} // namespace

XmlNode::AttrIterator XmlNode::FindAttr(std::string const& name, std::string const& uri)
{
    return AttrIterator(FindAttrIn(m_attributes, name, uri));
}

XmlNode::ConstAttrIterator XmlNode::FindAttr(std::string const& name, std::string const& uri) const
{
    return ConstAttrIterator(FindAttrIn(m_attributes, name, uri));
}

// Working on a copy lets the caller pass an attribute taken from this node's own list, which the
// insertion may shift.
void XmlNode::SetAttr(XmlAttr const& attribute)
{
    SetAttr(XmlAttr(attribute));
}

// An entry with the same name and URI is replaced whole, prefix included; otherwise the insertion
// keeps the list sorted.
void XmlNode::SetAttr(XmlAttr&& attribute)
{
    auto place = LowerBoundAttr(m_attributes, attribute.GetName(), attribute.GetURI());
    if (place != m_attributes.end() && place->GetName() == attribute.GetName()
        && place->GetURI() == attribute.GetURI())
        *place = std::move(attribute);
    else
        m_attributes.insert(place, std::move(attribute));
}

void XmlNode::DeleteAttr(AttrIterator position)
{
    // The end position is ignored, since erasing it is not allowed.
    if (position != EndAttr())
        m_attributes.erase(position.base());
}

namespace {

// Sorts what a reader added in document order and keeps only the last of
// equal entries, as setting them one by one would; one sort instead of an
// insertion each keeps an element with many entries linear.
template<class List, class Before, class Same>
void SortKeepingLast(List& list, Before before, Same same)
{
    // Already in order with no name twice: nothing to do.
    if (std::adjacent_find(list.begin(), list.end(), [&](auto const& a, auto const& b) { return !before(a, b); })
        == list.end())
        return;
    // Must be stable: equal entries stay in document order, so the last of a run is the last one
    // read.
    std::stable_sort(list.begin(), list.end(), before);
    auto out = list.begin();
    for (auto in = list.begin(); in != list.end(); ++in) {
        auto next = std::next(in);
        // Passes over all but the last of a run. From a1, b, a2 the sort makes a1, a2, b; a1 is
        // skipped, a2 and b move to the front, and the leftover tail is erased.
        if (next != list.end() && same(*in, *next))
            continue;
        // Avoids moving an entry onto itself, which could leave its strings empty.
        if (out != in)
            *out = std::move(*in);
        ++out;
    }
    list.erase(out, list.end());
}

// The empty prefix sorts before all others, so a default namespace comes first in the list.
bool NSBefore(XmlNS const& ns, std::string const& prefix)
{
    return ns.GetPrefix() < prefix;
}

} // namespace

// Must run after attributes were added in document order and before FindAttr or SetAttr, which
// rely on sorted entries.
void XmlNode::SortReadAttrs()
{
    SortKeepingLast(
        m_attributes, [](XmlAttr const& a, XmlAttr const& b) { return AttrBefore(a, b.GetName(), b.GetURI()); },
        [](XmlAttr const& a, XmlAttr const& b) { return a.GetName() == b.GetName() && a.GetURI() == b.GetURI(); });
}

// The prefix alone is the key: when one occurs twice, the later URI stays.
void XmlNode::SortReadNamespaces()
{
    SortKeepingLast(
        m_namespaces, [](XmlNS const& a, XmlNS const& b) { return NSBefore(a, b.GetPrefix()); },
        [](XmlNS const& a, XmlNS const& b) { return a.GetPrefix() == b.GetPrefix(); });
}

// Looks at this node's own declarations only, not at those of its ancestors.
XmlNode::ConstNSIterator XmlNode::FindNSPrefix(std::string const& prefix) const
{
    auto found = std::lower_bound(m_namespaces.begin(), m_namespaces.end(), prefix, NSBefore);
    if (found != m_namespaces.end() && found->GetPrefix() != prefix)
        return EndNS();
    return ConstNSIterator(found);
}

// The list is sorted by prefix, so a URI needs a search from the start. If several prefixes share
// it, the first in prefix order is returned.
XmlNode::ConstNSIterator XmlNode::FindNSURI(std::string const& uri) const
{
    return ConstNSIterator(std::find_if(
        m_namespaces.begin(), m_namespaces.end(), [&](XmlNS const& ns) { return ns.GetURI() == uri; }));
}

// A prefix already declared here gets the new URI instead of a second entry.
void XmlNode::SetNS(XmlNS const& ns)
{
    auto place = std::lower_bound(m_namespaces.begin(), m_namespaces.end(), ns.GetPrefix(), NSBefore);
    if (place != m_namespaces.end() && place->GetPrefix() == ns.GetPrefix())
        *place = ns;
    else
        m_namespaces.insert(place, ns);
}

void XmlNode::DeleteNS(NSIterator position)
{
    if (position != EndNS())
        m_namespaces.erase(position.base());
}

// Adds to what the string already holds. A negative indent counts as 0.
void XmlNode::AppendTo(std::string& out, int indent) const
{
    // An empty string is sized once rather than grown block by block.
    if (out.capacity() - out.size() < kSizeFirstBelow)
        out.reserve(out.size() + UnescapedSize(*this, std::max(indent, 0)));
    // The lambda captures nothing, so the string reaches it through the context pointer.
    XmlOutBuffer buffer(
        [](void* context, char const* data, size_t size) { static_cast<std::string*>(context)->append(data, size); },
        &out);
    AppendTree(buffer, *this, std::max(indent, 0));
}

// Needs no size pass, as the stream takes the text in pieces and nothing has to grow. Whether the
// writes succeeded is for the caller to read from the stream's state.
void XmlNode::Write(std::ostream& stream, int indent) const
{
    XmlOutBuffer buffer(
        [](void* context, char const* data, size_t size) {
            static_cast<std::ostream*>(context)->write(data, static_cast<std::streamsize>(size));
        },
        &stream);
    AppendTree(buffer, *this, std::max(indent, 0));
}

std::string XmlNode::Write() const
{
    std::string out;
    AppendTo(out, 0);
    return out;
}

void XmlNode::WriteDoc(std::ostream& stream) const
{
    stream << kDeclaration;
    Write(stream, 0);
}

std::string XmlNode::WriteDoc() const
{
    // The string starts out with the declaration, and AppendTo adds the tree behind it.
    std::string out = kDeclaration;
    AppendTo(out, 0);
    return out;
}

} // namespace ox::xml
