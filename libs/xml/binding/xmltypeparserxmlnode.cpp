/*
 * Builds an XmlNode tree from the start, text and end events of one element. Start makes the root,
 * StartSubElement and EndSubElement move m_current down and up, and ToValue releases the finished
 * tree. Text is collected in the single buffer m_text. The traits at the end write, copy and
 * delete such trees.
 */
#include "xml/binding/xmltypeparserxmlnode.h"

#include "xml/binding/xmltypeparser.h"
#include "xml/tree/xmlnode.h"

#include "groundwork/log/log.h"

#include <new>
#include <ostream>

namespace ox::xml {

namespace {

ox::log::Log const log("xml.typetraits");

} // namespace

// Defined here because unique_ptr needs the complete XmlNode type to delete it, and the header
// only declares it.
XmlTypeParserXmlNode::XmlTypeParserXmlNode() = default;
XmlTypeParserXmlNode::~XmlTypeParserXmlNode() = default;

bool XmlTypeParserXmlNode::Start(char const* name)
{
    m_root.reset();
    m_current = nullptr;
    m_text.clear();
    try {
        m_root = std::make_unique<XmlNode>(name ? name : "", std::string(), false);
    } catch (std::bad_alloc const&) {
        return log.Error("XmlTypeParserXmlNode::Start: out of memory");
    }
    m_current = m_root.get();
    return true;
}

bool XmlTypeParserXmlNode::StartSubElement(char const* name)
{
    if (!m_current)
        return log.Error("XmlTypeParserXmlNode::StartSubElement: not started: %s", name ? name : "(null)");
    // Drops text the parent had before this child. If a holds x, then child b with text y, then z,
    // just y is kept, as AppendData ignores z once a has a child.
    m_text.clear();
    XmlNode* child = nullptr;
    try {
        child = new XmlNode(name ? name : "", std::string(), false);
    } catch (std::bad_alloc const&) {
        return log.Error("XmlTypeParserXmlNode::StartSubElement: out of memory");
    }
    m_current->AddNode(child);
    m_current = child;
    return true;
}

bool XmlTypeParserXmlNode::AppendData(char const* data, int length)
{
    if (m_current && !m_current->HasNodes() && data && length > 0)
        m_text.append(data, static_cast<size_t>(length));
    return true;
}

bool XmlTypeParserXmlNode::EndSubElement()
{
    if (!m_current || m_current == m_root.get())
        return log.Error("XmlTypeParserXmlNode::EndSubElement: no open sub-element");
    if (!m_current->HasNodes())
        m_current->SetValue(std::move(m_text));
    // A moved-from string has unspecified content, so it is cleared before the next element uses
    // it.
    m_text.clear();
    m_current = m_current->GetParent();
    return true;
}

bool XmlTypeParserXmlNode::ToValue(XmlNode*& tree)
{
    if (!m_root)
        return false;
    if (!m_root->HasNodes())
        m_root->SetValue(std::move(m_text));
    m_text.clear();
    // The tree now goes to the caller; a null m_current makes StartSubElement fail until the next
    // Start.
    m_current = nullptr;
    tree = m_root.release();
    return true;
}

bool XmlTypeTraits<XmlNode*>::EmptyValue(XmlNode* const& tree)
{
    return !tree || !tree->HasNodes();
}

void XmlTypeTraits<XmlNode*>::OutputValue(std::ostream& stream, XmlNode* const& tree, EscapeType)
{
    if (!tree)
        return;
    stream.put('\n');
    for (auto child = tree->BeginNode(); child != tree->EndNode(); ++child)
        child->Write(stream, 5);
}

XmlNode* XmlTypeTraits<XmlNode*>::Copy(XmlNode* const& tree)
{
    return tree ? new XmlNode(*tree) : nullptr;
}

void XmlTypeTraits<XmlNode*>::Release(XmlNode*& tree)
{
    delete tree;
    tree = nullptr;
}

} // namespace ox::xml
