#pragma once

#include <iosfwd>

namespace ox::xml {

class XmlTagBase;

// One typed attribute of a tag. The typed templates (XmlTagAttr) implement
// FromString and WriteAttr.
class XmlTagAttrBase {
public:
    enum Type {
        ATTR_OPTIONAL = 0,
        ATTR_REQUIRED = 1,
    };

    XmlTagAttrBase() = default;
    // Links itself into the owner's attribute list; name is not copied.
    XmlTagAttrBase(XmlTagBase& owner, char const* name, Type type);
    XmlTagAttrBase(char const* name, Type type);
    XmlTagAttrBase(XmlTagAttrBase const&) = delete;
    XmlTagAttrBase& operator=(XmlTagAttrBase const&) = delete;
    virtual ~XmlTagAttrBase() = default;

    virtual char const* GetName() const { return m_name; }
    virtual Type GetType() const { return m_type; }
    // Parses the value from text; success sets the value flag.
    virtual bool FromString(char const* text) = 0;
    // Writes " name=\"value\"" when the attribute has a value.
    virtual void WriteAttr(std::ostream& stream) const = 0;

    bool HasValue() const { return m_hasValue; }
    void Reset() { m_hasValue = false; }

protected:
    void SetHasValue(bool hasValue) { m_hasValue = hasValue; }

private:
    friend class XmlTagBase;

    char const* m_name { "" };
    Type m_type { ATTR_OPTIONAL };
    bool m_hasValue { false };
    XmlTagAttrBase* m_next { nullptr };
};

} // namespace ox::xml
