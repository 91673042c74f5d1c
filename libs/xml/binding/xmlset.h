#pragma once

#include "xml/binding/xmltagbase.h"

namespace ox::xml {

// An element whose children come in any order; elements it does not know are
// skipped with everything inside them. Writes only the children that have a value.
class XmlSet : public XmlContainer {
public:
    XmlSet(char const* name, int flags);
    XmlSet(XmlContainer& parent, char const* name, int flags);
    // Copy name, flags and value flag, but no children.
    XmlSet(XmlSet const& other) = default;
    XmlSet(XmlContainer& parent, XmlSet const& other);

    using XmlTagBase::Write;
    void Write(std::ostream& stream, int indent) const override;
    HandleEvent HandleElement(char const* name, XmlTagBase** next) override;
    bool StartElement(char const* name) override;
    bool EndElement() override;
};

} // namespace ox::xml
