#pragma once

#include "xml/parser/expatlistener.h"

#include <vector>

namespace ox::xml {

class XmlTagBase;

// Drives a tag tree from parser events. The first failure is logged and sets
// the error flag; the rest of the document is then ignored.
class StructListener : public ExpatListener {
public:
    // The root tag must outlive the listener.
    explicit StructListener(XmlTagBase& root);

    bool HasError() const { return m_error; }

    void StartNSElement(char const* prefix, char const* uri, char const* name, char const** attributes) override;
    void EndNSElement(char const* prefix, char const* uri, char const* name) override;
    void CharacterData(char const* data, int length) override;

private:
    XmlTagBase& m_root;
    std::vector<XmlTagBase*> m_stack;
    XmlTagBase* m_current { nullptr };
    // Depth inside an element that is skipped with its content; 0 when none.
    int m_skipDepth { 0 };
    bool m_error { false };
};

} // namespace ox::xml
