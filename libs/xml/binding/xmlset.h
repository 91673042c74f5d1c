#pragma once

#include "xml/binding/xmltagbase.h"

namespace ox::xml {

// An element whose children come in any order; elements it does not know are
// skipped with everything inside them. Writes only the children that have a value.
class XmlSet : public XmlContainer {
public:
    // name is not copied: it must outlive the tag (a literal, usually).
    XmlSet(char const* name, int flags);
    XmlSet(XmlContainer& parent, char const* name, int flags);
    // Copy name, flags and value flag, but no children.
    XmlSet(XmlSet const& other);
    XmlSet(XmlContainer& parent, XmlSet const& other);

    void Set() { m_hasValue = true; }

    void AddTag(XmlTagBase* child) override;
    bool MatchName(char const* name) const override;
    void Reset() override;
    bool HasValue() const override { return m_hasValue; }
    using XmlTagBase::Write;
    void Write(std::ostream& stream, int indent) const override;
    HandleEvent HandleElement(char const* name, XmlTagBase** next) override;
    bool StartElement(char const* name) override;
    bool EndElement() override;
    bool CharacterData(char const* data, int length) override;

private:
    char const* m_name;
    XmlTagBase* m_first { nullptr };
    XmlTagBase* m_last { nullptr };
    bool m_hasValue { false };
};

} // namespace ox::xml
