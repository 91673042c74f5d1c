/*
 * Reads, changes and writes an XML tree through text paths such as "a:b:c", whose first part names
 * the root. IsValidPath checks a path before its parts are resolved one by one with SplitPart and
 * FindChild. m_cursors holds a position in the child list of a parent already searched, so one
 * path can step through repeated elements: look up, read, then NextNode. Searches run forward from
 * the cursor, and Restart sends them back to the first child. The cursors refer to nodes under
 * m_root, so they have to be dropped whenever the tree is replaced.
 */
#include "xml/paramio/paramio.h"

#include "xml/tree/xmldocreader.h"

#include "groundwork/log/log.h"

#include <algorithm>
#include <cstring>

using ox::xml::XmlNode;

namespace {

ox::log::Log const log("xml.paramio");

} // namespace

ParamIO::ParamIO(char const* delimiter)
    : m_delimiter(delimiter ? delimiter : ":")
{
}

// Cursors are left out: they refer to nodes of the other tree, so lookups in the copy start at the
// first children.
ParamIO::ParamIO(ParamIO const& other)
    : m_delimiter(other.m_delimiter)
    , m_root(other.m_root ? std::make_unique<XmlNode>(*other.m_root) : nullptr)
{
}

ParamIO& ParamIO::operator=(ParamIO const& other)
{
    if (this == &other)
        return *this;
    // Copied before clear, so that a failed allocation leaves this object as it was.
    std::unique_ptr<XmlNode> copy = other.m_root ? std::make_unique<XmlNode>(*other.m_root) : nullptr;
    clear();
    m_delimiter = other.m_delimiter;
    m_root = std::move(copy);
    return *this;
}

ParamIO::~ParamIO()
{
    clear();
}

void ParamIO::SetDelimiter(char const* delimiter)
{
    m_delimiter = delimiter ? delimiter : ":";
}

void ParamIO::clear()
{
    m_cursors.clear();
    m_root.reset();
}

void ParamIO::readString(char const* text)
{
    clear();
    if (text)
        m_root.reset(ox::xml::ReadXmlDoc(text, nullptr, nullptr));
}

void ParamIO::readString(std::string const& text)
{
    clear();
    m_root.reset(ox::xml::ReadXmlDoc(text.data(), static_cast<int>(text.size()), nullptr, nullptr));
}

void ParamIO::writeString(std::string& text) const
{
    if (!m_root) {
        log.Error("writeString: no tree");
        text.clear();
        return;
    }
    text = m_root->WriteDoc();
}

std::string ParamIO::GetRootTag() const
{
    return m_root ? m_root->GetNSName() : std::string();
}

void ParamIO::Restart()
{
    m_cursors.clear();
}

// Not a pure test: FindNode moves the cursors to the nodes it finds.
bool ParamIO::NodeExist(char const* path)
{
    return FindNode(path) != nullptr;
}

void ParamIO::NextNode(char const* path)
{
    // The lookup leaves the parent's cursor on the node found, so stepping it makes the same path
    // find the next match. With children b, c, b the first lookup of b stops at the first one;
    // after the step the search passes c and finds the second b.
    XmlNode* node = FindNode(path);
    if (!node || node == m_root.get())
        return;
    XmlNode* parent = node->GetParent();
    auto& cursor = GetNodeIterator(parent);
    if (cursor != parent->EndNode() && &*cursor == node)
        ++cursor;
    else
        log.Error("NextNode: iterator points to %p and not %p as expected",
            cursor == parent->EndNode() ? nullptr : static_cast<void*>(&*cursor), static_cast<void*>(node));
}

bool ParamIO::read(char const* path, std::string& value, std::string const& defaultValue)
{
    // An element that exists with empty text counts as found, so the default is not used for it.
    if (FindNodeValue(path, value))
        return true;
    value = defaultValue;
    return false;
}

bool ParamIO::SplitPart(char const* start, PathPart& part) const
{
    // With ":" the text "a:b" gives the part a and next at b. A trailing delimiter leaves an empty
    // last part, and an empty delimiter an empty first one; both make the path invalid.
    char const* found = m_delimiter.empty() ? start : std::strstr(start, m_delimiter.c_str());
    part.start = start;
    if (found) {
        part.length = static_cast<size_t>(found - start);
        part.next = found + m_delimiter.size();
    } else {
        part.length = std::strlen(start);
        part.next = nullptr;
    }
    return part.length > 0;
}

bool ParamIO::IsValidPath(char const* path) const
{
    if (!path)
        return false;
    PathPart part;
    for (char const* start = path; start; start = part.next)
        if (!SplitPart(start, part))
            return false;
    return true;
}

// Tests whether component is the beginning of prefix:name, or of the name alone when there is no
// prefix. For prefix ab and name cde, the components a, ab: and ab:c match, while b and cde do
// not; without a prefix, cd matches cde.
bool ParamIO::ComponentMatches(std::string_view prefix, std::string_view name, std::string_view component)
{
    if (prefix.empty())
        return name.starts_with(component);
    if (prefix.size() + 1 + name.size() < component.size())
        return false;
    size_t const inPrefix = std::min(prefix.size(), component.size());
    if (prefix.compare(0, inPrefix, component.substr(0, inPrefix)) != 0)
        return false;
    if (component.size() <= prefix.size())
        return true;
    if (component[prefix.size()] != ':')
        return false;
    return name.starts_with(component.substr(prefix.size() + 1));
}

bool ParamIO::Matches(XmlNode const& node, PathPart const& part)
{
    return ComponentMatches(node.GetPrefix(), node.GetName(), { part.start, part.length });
}

XmlNode::NodeIterator& ParamIO::GetNodeIterator(XmlNode* parent)
{
    // An existing cursor is kept; a parent met for the first time starts at its first child.
    return m_cursors.try_emplace(parent, parent->BeginNode()).first->second;
}

// A null parent stands for the level above the root. Otherwise the search runs from the cursor to
// the end without wrapping, so siblings before the cursor are not found until Restart; a miss
// leaves the cursor where it was.
XmlNode* ParamIO::FindChild(XmlNode* parent, PathPart const& part)
{
    if (!parent)
        return m_root && Matches(*m_root, part) ? m_root.get() : nullptr;
    auto& cursor = GetNodeIterator(parent);
    for (auto child = cursor; child != parent->EndNode(); ++child) {
        if (Matches(*child, part)) {
            cursor = child;
            return &*child;
        }
    }
    return nullptr;
}

XmlNode* ParamIO::FindNode(char const* path)
{
    // The whole path is checked first, so an invalid one moves no cursor; a valid one that fails
    // halfway has already moved those of the parts found.
    if (!IsValidPath(path)) {
        log.Error("FindNode: invalid path '%s'", path ? path : "(null)");
        return nullptr;
    }
    XmlNode* current = nullptr;
    PathPart part;
    for (char const* start = path; start; start = part.next) {
        SplitPart(start, part);
        current = FindChild(current, part);
        if (!current)
            return nullptr;
    }
    return current;
}

bool ParamIO::FindNodeValue(char const* path, std::string& value)
{
    XmlNode const* node = FindNode(path);
    if (!node)
        return false;
    value = node->GetValue();
    return true;
}

bool ParamIO::FindNodeAttribute(char const* path, char const* attribute, std::string& value)
{
    XmlNode const* node = FindNode(path);
    if (!node || !attribute)
        return false;
    for (auto attr = node->BeginAttr(); attr != node->EndAttr(); ++attr) {
        // Unlike path parts, attribute names must match in full.
        if (attr->GetNSName() == attribute) {
            value = attr->GetValue();
            return true;
        }
    }
    return false;
}

XmlNode* ParamIO::CreateNode(PathPart const& part, std::string const& value)
{
    std::string const text = part.Text();
    // Splits at the first colon: "ns:tag" gives the name tag and the prefix ns. The caller owns
    // the new node.
    size_t const colon = text.find(':');
    if (colon == std::string::npos)
        return new XmlNode(text, std::string(), std::string(), value, false);
    return new XmlNode(text.substr(colon + 1), text.substr(0, colon), std::string(), value, false);
}

XmlNode* ParamIO::AddNodeHelper(XmlNode* parent, PathPart const& part, std::string const& value)
{
    if (parent) {
        XmlNode* node = CreateNode(part, value);
        if (!parent->AddNode(node)) {
            delete node;
            log.Error("AddNodeHelper: failed to create node for %s", part.Text().c_str());
            return nullptr;
        }
        auto& cursor = GetNodeIterator(parent);
        // Moves the cursor to the new last child, so that following paths through this name reach
        // the new node and not an earlier one.
        cursor = parent->EndNode();
        --cursor;
        if (&*cursor != node) {
            log.Error("NextNode: iterator points to %p and not %p as expected", static_cast<void*>(&*cursor),
                static_cast<void*>(node));
            return nullptr;
        }
        return node;
    }
    if (!m_root) {
        m_root.reset(CreateNode(part, value));
        return m_root.get();
    }
    // A path naming just the root sets the value of an existing root; another name fails, since a
    // document has one root.
    if (Matches(*m_root, part)) {
        m_root->SetValue(value);
        return m_root.get();
    }
    log.Error("AddNodeHelper: attempting to change name of root from %.*s to %s",
        static_cast<int>(m_root->GetName().size()), m_root->GetName().data(), part.Text().c_str());
    return nullptr;
}

// Reuses the nodes found for the parts before the last, but adds the last as a new node: calling
// it twice with "a:b" on an empty tree gives one a with two b children. Nodes added for earlier
// parts stay if a later one fails.
bool ParamIO::AddNode(char const* path, std::string const& value)
{
    if (!IsValidPath(path))
        return log.Error("FindNode: invalid path '%s'", path ? path : "(null)");
    XmlNode* current = nullptr;
    PathPart part;
    SplitPart(path, part);
    while (part.next) {
        XmlNode* child = FindChild(current, part);
        if (!child)
            child = AddNodeHelper(current, part, std::string());
        if (!child)
            return log.Error("AddNode: intermediate node '%s' could not be added for '%s'", part.Text().c_str(), path);
        current = child;
        SplitPart(part.next, part);
    }
    if (!AddNodeHelper(current, part, value))
        return log.Error("AddNode: leaf node could not be added for '%s'", path);
    return true;
}

// Unlike AddNode, this also reuses a node found for the last part, so that two attributes written
// to one path land on the same element.
XmlNode* ParamIO::FindOrCreatePath(char const* path, char const* method)
{
    if (!IsValidPath(path)) {
        log.Error("%s: invalid path '%s'", method, path ? path : "(null)");
        return nullptr;
    }
    XmlNode* current = nullptr;
    PathPart part;
    for (char const* start = path; start; start = part.next) {
        SplitPart(start, part);
        XmlNode* child = FindChild(current, part);
        if (!child)
            child = AddNodeHelper(current, part, std::string());
        if (!child) {
            log.Error("%s: node '%s' could not be added for '%s'", method, part.Text().c_str(), path);
            return nullptr;
        }
        current = child;
    }
    return current;
}

bool ParamIO::AddNodeAttribute(char const* path, char const* attribute, std::string const& value)
{
    if (!attribute || !*attribute)
        return log.Error("ParamIO::WriteAttribute: no attribute name for '%s'", path ? path : "(null)");
    XmlNode* node = FindOrCreatePath(path, "AddNodeAttribute");
    if (!node)
        return false;
    char const* colon = std::strchr(attribute, ':');
    if (colon)
        node->SetAttr(ox::xml::XmlAttr(colon + 1, std::string(attribute, colon), std::string(), value));
    else
        node->SetAttr(ox::xml::XmlAttr(attribute, std::string(), std::string(), value));
    return true;
}

// Does not delete subtree on failure, and nodes already created for the path stay in the tree.
bool ParamIO::AddTree(char const* path, XmlNode* subtree)
{
    if (!subtree)
        return log.Error("ParamIO::AddTree: no subtree for '%s'", path ? path : "(null)");
    XmlNode* node = FindOrCreatePath(path, "AddTree");
    return node && node->AddNode(subtree);
}
