#pragma once

#include "xml/binding/xmltagbase.h"

namespace ox::xml {

// An element whose children come in declaration order. Optional children may
// be left out, repeatable ones may come any number of times in a row.
class XmlSequence : public XmlContainer {
public:
    XmlSequence(char const* name, int flags);
    XmlSequence(XmlContainer& parent, char const* name, int flags);
    // Copy name, flags and value flag, but no children.
    XmlSequence(XmlSequence const& other) = default;
    XmlSequence(XmlContainer& parent, XmlSequence const& other);

    void Reset() override;
    using XmlTagBase::Write;
    void Write(std::ostream& stream, int indent) const override;
    HandleEvent HandleElement(char const* name, XmlTagBase** next) override;
    bool StartElement(char const* name) override;
    bool EndElement() override;

private:
    XmlTagBase* m_expected { nullptr };
};

} // namespace ox::xml
