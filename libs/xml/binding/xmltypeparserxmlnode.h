#pragma once

#include <memory>
#include <string>

namespace ox::xml {

class XmlNode;

// Keeps a whole element as an XmlNode tree, by the rules of the document
// reader: only leaves keep their text.
class XmlTypeParserXmlNode {
public:
    XmlTypeParserXmlNode();
    ~XmlTypeParserXmlNode();
    XmlTypeParserXmlNode(XmlTypeParserXmlNode const&) = delete;
    XmlTypeParserXmlNode& operator=(XmlTypeParserXmlNode const&) = delete;

    // Starts a new tree whose root is the element itself.
    bool Start(char const* name);
    bool StartSubElement(char const* name);
    bool AppendData(char const* data, int length);
    bool EndSubElement();
    // Hands the tree to the caller (who deletes it) and forgets it.
    bool ToValue(XmlNode*& tree);

private:
    std::unique_ptr<XmlNode> m_root;
    // Inside m_root's tree.
    XmlNode* m_current { nullptr };
    std::string m_text;
};

} // namespace ox::xml
