#pragma once

#include "xml/tree/xmlattr.h"
#include "xml/tree/xmliterator.h"
#include "xml/tree/xmlns.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ox::xml {

class XmlNodeArena;

// One element of a document tree. An element has either child elements or a
// text value, never mixed content. A node owns its children: destroying it
// destroys the whole subtree, at any depth without recursion.
class XmlNode {
    // Kept sorted: attributes by name, then URI; declarations by prefix, one
    // each. An element has few of either, so a flat list is both the smallest
    // and the fastest to search; a reader sorts an element's list once.
    using AttrList = std::vector<XmlAttr>;
    using NSList = std::vector<XmlNS>;

public:
    using NodeIterator = ChildIterator<XmlNode>;
    using ConstNodeIterator = ChildIterator<XmlNode const>;
    using AttrIterator = BaseXmlIterator<AttrList::iterator, XmlAttr, ElementAccess>;
    using ConstAttrIterator = BaseXmlIterator<AttrList::const_iterator, XmlAttr const, ElementAccess>;
    using NSIterator = BaseXmlIterator<NSList::iterator, XmlNS, ElementAccess>;
    using ConstNSIterator = BaseXmlIterator<NSList::const_iterator, XmlNS const, ElementAccess>;

    XmlNode() = default;
    XmlNode(std::string const& name, std::string const& value, bool cdata);
    XmlNode(
        std::string const& name, std::string const& prefix, std::string const& uri, std::string const& value, bool cdata);
    // Deep copies; the copy has no parent.
    XmlNode(XmlNode const& other);
    XmlNode& operator=(XmlNode const& other);
    ~XmlNode();
    // Every node has a header before it naming the arena a document reader
    // placed it in, null for a node of the heap: deleting a node gives its
    // place back where it came from.
    static void* operator new(size_t size);
    static void operator delete(void* block);
    // A node in `arena`, which takes one reference for it.
    static XmlNode* NewInArena(XmlNodeArena& arena);

    // Compares names, value, attributes, namespace declarations and the whole
    // subtree; the CDATA flag and the parent are not compared.
    bool operator==(XmlNode const& other) const;
    bool operator!=(XmlNode const& other) const { return !(*this == other); }

    // The texts stay valid as long as the node does and its value is not set
    // again; they are not followed by a NUL.
    std::string_view GetName() const { return m_name; }
    std::string_view GetPrefix() const { return m_prefix; }
    std::string_view GetURI() const { return m_uri; }
    std::string_view GetValue() const { return m_value; }
    XmlNode* GetParent() { return m_parent; }
    XmlNode const* GetParent() const { return m_parent; }
    void SetValue(std::string const& value);
    void SetValue(std::string&& value);
    void SetCDATA(bool cdata) { m_cdata = cdata; }
    bool IsCDATA() const { return m_cdata; }
    // "prefix:name", or the name alone without a prefix.
    std::string GetNSName() const;
    bool HasNodes() const { return m_firstChild != nullptr; }
    bool HasAttrs() const { return !m_attributes.empty(); }
    bool HasNamespaces() const { return !m_namespaces.empty(); }

    // Children in document order.
    NodeIterator BeginNode() { return NodeIterator(m_firstChild, this); }
    NodeIterator EndNode() { return NodeIterator(nullptr, this); }
    ConstNodeIterator BeginNode() const { return ConstNodeIterator(m_firstChild, this); }
    ConstNodeIterator EndNode() const { return ConstNodeIterator(nullptr, this); }
    // Sibling links, null at either end.
    XmlNode* NextSibling() { return m_nextSibling; }
    XmlNode const* NextSibling() const { return m_nextSibling; }
    XmlNode* PreviousSibling() { return m_previousSibling; }
    XmlNode const* PreviousSibling() const { return m_previousSibling; }
    XmlNode* LastChild() { return m_lastChild; }
    XmlNode const* LastChild() const { return m_lastChild; }
    // The first child of that local name (or that child itself); EndNode when none.
    NodeIterator FindNode(std::string const& name);
    ConstNodeIterator FindNode(std::string const& name) const;
    NodeIterator FindNode(XmlNode const* child);
    ConstNodeIterator FindNode(XmlNode const* child) const;
    XmlNode* GetNode(std::string const& name);
    XmlNode const* GetNode(std::string const& name) const;

    // Takes ownership of a detached node and appends it (or inserts it before
    // position). A node that has a parent, and this node or one of its
    // ancestors (which would make a cycle), are refused: false / EndNode, and
    // the node stays with its caller.
    bool AddNode(XmlNode* node);
    NodeIterator InsertNode(NodeIterator position, XmlNode* node);
    bool AddNodeCopy(XmlNode const* node);
    NodeIterator InsertNodeCopy(NodeIterator position, XmlNode const* node);
    // Unlinks a child without deleting it; returns the position that followed it.
    NodeIterator DetachNode(XmlNode* node);
    // Unlinks and deletes a child; a node of another parent is left alone.
    NodeIterator DeleteNode(XmlNode* node);
    void DeleteAllNodes();

    // Attributes ordered by name, then URI.
    AttrIterator BeginAttr() { return AttrIterator(m_attributes.begin()); }
    AttrIterator EndAttr() { return AttrIterator(m_attributes.end()); }
    ConstAttrIterator BeginAttr() const { return ConstAttrIterator(m_attributes.begin()); }
    ConstAttrIterator EndAttr() const { return ConstAttrIterator(m_attributes.end()); }
    AttrIterator FindAttr(std::string const& name, std::string const& uri);
    ConstAttrIterator FindAttr(std::string const& name, std::string const& uri) const;
    // Inserts, or replaces the attribute with the same name and URI.
    void SetAttr(XmlAttr const& attribute);
    void SetAttr(XmlAttr&& attribute);
    // Positions after the deleted one move up by one: an iterator past it is
    // no longer valid.
    void DeleteAttr(AttrIterator position);
    void DeleteAllAttrs() { m_attributes.clear(); }

    // Namespace declarations made on this element, ordered by prefix.
    NSIterator BeginNS() { return NSIterator(m_namespaces.begin()); }
    NSIterator EndNS() { return NSIterator(m_namespaces.end()); }
    ConstNSIterator BeginNS() const { return ConstNSIterator(m_namespaces.begin()); }
    ConstNSIterator EndNS() const { return ConstNSIterator(m_namespaces.end()); }
    ConstNSIterator FindNSPrefix(std::string const& prefix) const;
    // The first declaration of that URI in prefix order.
    ConstNSIterator FindNSURI(std::string const& uri) const;
    // Inserts, or replaces the declaration with the same prefix.
    void SetNS(XmlNS const& ns);
    // As with DeleteAttr, positions after the deleted one are no longer valid.
    void DeleteNS(NSIterator position);
    void DeleteAllNamespaces() { m_namespaces.clear(); }

    // Writes the element and its subtree, one space of indentation per level
    // (at most 100);
    // the outermost element ends without a line feed when indent is 0. Bad
    // UTF-8 is repaired and characters XML cannot hold are dropped (see
    // XmlEscape), so writing never fails.
    void Write(std::ostream& stream, int indent) const;
    std::string Write() const;
    // The XML declaration, a line feed, then Write at indent 0.
    void WriteDoc(std::ostream& stream) const;
    std::string WriteDoc() const;
    // Appends the text of Write(indent) to a string.
    void AppendTo(std::string& out, int indent) const;

private:
    friend class XmlDocReader;

    // Bring attributes and declarations added in document order into their
    // list's order; of equal names (or prefixes) the last one given stays.
    void SortReadAttrs();
    void SortReadNamespaces();
    void CopyFields(XmlNode const& other);
    void CopyChildren(XmlNode const& other);
    bool CanAdopt(XmlNode const* node, char const* method) const;
    // Links a detached node before position (null: at the end).
    void Link(XmlNode* node, XmlNode* position);
    void Unlink(XmlNode* node);
    // The node's own copies of its texts, made on first use.
    struct OwnedText {
        std::string name;
        std::string prefix;
        std::string uri;
        std::string value;
    };
    OwnedText& Owned();

    XmlNode* m_parent { nullptr };
    // A node read from a document sees its texts in its document's arena,
    // which the node keeps alive; texts given any other way live in m_owned.
    std::string_view m_name;
    std::string_view m_prefix;
    std::string_view m_uri;
    std::string_view m_value;
    std::unique_ptr<OwnedText> m_owned;
    bool m_cdata { false };
    // Children form a list through their sibling links.
    XmlNode* m_firstChild { nullptr };
    XmlNode* m_lastChild { nullptr };
    XmlNode* m_previousSibling { nullptr };
    XmlNode* m_nextSibling { nullptr };
    AttrList m_attributes;
    NSList m_namespaces;
};

} // namespace ox::xml
