/*
 * Fills a structure of tags from XML, either from text or from a tree already parsed. Text goes
 * through an ExpatParser, whose events a StructListener passes to the tags. A tree is walked here
 * directly, with the same calls in the same order: StartElement, ParseAttrs, then children or
 * text, then EndElement. The first failure ends the tree walk, and what was filled until then
 * stays.
 */
#include "xml/binding/parsestruct.h"

#include "xml/binding/structlistener.h"
#include "xml/binding/xmltagbase.h"
#include "xml/parser/expatparser.h"
#include "xml/tree/xmlnode.h"

#include "groundwork/log/log.h"

#include <cstring>
#include <string>
#include <vector>

namespace ox::xml {

namespace {

ox::log::Log const log("xml.struct");

// Starts one element on its tag; a leaf gets its text at once. The attributes
// are handed over in the form the parser gives them, so that a tag reads the
// same from a tree as from text.
bool BeginNode(XmlNode const& node, XmlTagBase& tag)
{
    std::vector<std::string> texts;
    for (auto attr = node.BeginAttr(); attr != node.EndAttr(); ++attr) {
        std::string name = attr->GetName();
        if (!attr->GetURI().empty()) {
            // A qualified name is the URI, the local name and, if there is one, the prefix,
            // separated by the byte 1. Without a URI the name stays plain and the prefix is
            // dropped.
            name = attr->GetURI() + '\x01' + name;
            if (!attr->GetPrefix().empty())
                name += '\x01' + attr->GetPrefix();
        }
        texts.push_back(std::move(name));
        texts.push_back(attr->GetValue());
    }
    // The pointers are collected only once all strings are in place, because a growing vector
    // moves its strings and would leave earlier pointers dangling. Names and values alternate, and
    // a null ends the list.
    std::vector<char const*> attributes;
    for (auto const& text : texts)
        attributes.push_back(text.c_str());
    attributes.push_back(nullptr);
    std::string const name(node.GetName());
    if (!tag.StartElement(name.c_str()))
        return log.Error("ParseTagNodeRecursively(): StartElement() failed for node %s", name.c_str());
    if (!tag.ParseAttrs(attributes.data()))
        return log.Error("ParseStruct: attribute parse failed for node %s", name.c_str());
    // Text is delivered only for a node without children, and even when it is empty. Text beside
    // child nodes does not reach the tag.
    if (!node.HasNodes()
        && !tag.CharacterData(node.GetValue().data(), static_cast<int>(node.GetValue().size())))
        return log.Error("ParseTagNodeRecursively(): CharacterData() failed");
    return true;
}

} // namespace

bool ParseStruct(XmlTagBase& root, char const* data, int length, ExpatParser* parser, char const* encoding)
{
    if (!parser)
        parser = ExpatParser::GetThreadLocalParser();
    if (!parser)
        return false;
    StructListener listener(root);
    if (!parser->Parse(data, length, &listener, encoding)) {
        parser->Reset();
        return false;
    }
    // A parse can succeed as XML while a tag refused something; the listener remembers that, so
    // both results count.
    return !listener.HasError();
}

bool ParseStruct(XmlTagBase& root, char const* data, ExpatParser* parser, char const* encoding)
{
    // Null data is passed on with length 0, since strlen must not see it.
    return ParseStruct(root, data, data ? static_cast<int>(std::strlen(data)) : 0, parser, encoding);
}

bool ParseStruct(XmlTagBase& root, XmlNode const* tree)
{
    if (!tree)
        return log.Error("ParseStruct: no tree");
    std::string const rootName(tree->GetName());
    if (!root.MatchName(rootName.c_str()))
        return log.Error("StartNSElement(): root tag not found (got %s instead)", rootName.c_str());

    // Walks the tree with a stack of its own, so a deep tree cannot exhaust the call stack.
    struct Frame {
        XmlNode const* node;
        XmlTagBase* tag;
        XmlNode::ConstNodeIterator next;
    };
    std::vector<Frame> stack;
    if (!BeginNode(*tree, root))
        return false;
    stack.push_back({ tree, &root, tree->BeginNode() });
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // An element ends only after its last child, so EndElement runs for children before their
        // parent.
        if (frame.next == frame.node->EndNode()) {
            if (!frame.tag->EndElement())
                return log.Error("ParseTagNodeRecursively(): EndElement failed");
            stack.pop_back();
            continue;
        }
        XmlNode const& child = *frame.next;
        // Advances before the child is pushed: push_back may move the frames and leave this
        // reference dangling.
        ++frame.next;
        XmlTagBase* childTag = nullptr;
        switch (frame.tag->HandleElement(std::string(child.GetName()).c_str(), &childTag)) {
        case XmlTagBase::HANDLE_SKIP:
            // The child is not pushed, so its whole subtree is passed over.
            continue;
        case XmlTagBase::HANDLE_DESCEND:
            if (!childTag)
                return log.Error("ParseTagNodeRecursively: HandleElement returned HANDLE_DESCEND without a tag");
            if (!BeginNode(child, *childTag))
                return false;
            stack.push_back({ &child, childTag, child.BeginNode() });
            continue;
        default:
            return log.Error("ParseTagNodeRecursively: m_currentTag->HandleElement failed");
        }
    }
    return true;
}

} // namespace ox::xml
