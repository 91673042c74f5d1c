#pragma once

#include "xml/binding/xmltagattrbase.h"
#include "xml/binding/xmltagbase.h"
#include "xml/binding/xmltypeparser.h"

#include <cstring>
#include <ostream>
#include <type_traits>

namespace ox::xml {

// A leaf element holding one value of type T (double, int32_t, xmoney,
// std::string, or XmlNode* for a whole sub-element kept as a tree, which the
// tag then owns).
template<class T>
class XmlValueTag : public XmlTagBase {
public:
    // name is not copied: it must outlive the tag (a literal, usually).
    XmlValueTag(char const* name, int flags)
        : XmlTagBase(flags)
        , m_name(name ? name : "")
    {
    }
    XmlValueTag(XmlContainer& parent, char const* name, int flags)
        : XmlValueTag(name, flags)
    {
        parent.AddTag(this);
    }
    // Copy name, flags and value.
    XmlValueTag(XmlValueTag const& other)
        : XmlTagBase(other)
        , m_name(other.m_name)
        , m_value(XmlTypeTraits<T>::Copy(other.m_value))
        , m_hasValue(other.m_hasValue)
    {
    }
    XmlValueTag(XmlContainer& parent, XmlValueTag const& other)
        : XmlValueTag(other)
    {
        parent.AddTag(this);
    }
    ~XmlValueTag() override { XmlTypeTraits<T>::Release(m_value); }

    T const& Get() const { return m_value; }
    // Takes the value (and, for a tree, its ownership) and marks it present.
    void Set(T const& value)
    {
        if constexpr (std::is_pointer_v<T>) {
            // Setting the tree it already holds must not release it.
            if (value == m_value) {
                m_hasValue = true;
                return;
            }
        }
        XmlTypeTraits<T>::Release(m_value);
        m_value = value;
        m_hasValue = true;
    }

    bool MatchName(char const* name) const override { return name && std::strcmp(name, m_name) == 0; }
    void Reset() override
    {
        ResetAttrs();
        m_hasValue = false;
        m_depth = 0;
    }
    bool HasValue() const override { return m_hasValue; }
    using XmlTagBase::Write;
    void Write(std::ostream& stream, int indent) const override
    {
        if (!m_hasValue && (GetFlags() & FLAG_OPTIONAL))
            return;
        if (!m_hasValue || XmlTypeTraits<T>::EmptyValue(m_value)) {
            WriteEmptyElement(stream, m_name, indent, true);
            return;
        }
        WriteStartElement(stream, m_name, indent);
        XmlTypeTraits<T>::OutputValue(stream, m_value, ESCAPE_TEXT);
        WriteEndElement(stream, m_name, 0, true);
    }
    // Nested elements stay with this tag; the value's parser decides whether it takes them.
    HandleEvent HandleElement(char const*, XmlTagBase** next) override
    {
        *next = this;
        return HANDLE_DESCEND;
    }
    bool StartElement(char const* name) override
    {
        if (m_depth++ == 0)
            return m_parser.Start(name);
        return m_parser.StartSubElement(name);
    }
    bool EndElement() override
    {
        if (m_depth > 0 && --m_depth > 0)
            return m_parser.EndSubElement();
        T value {};
        if (!m_parser.ToValue(value))
            return false;
        Set(value);
        return true;
    }
    bool CharacterData(char const* data, int length) override { return m_parser.AppendData(data, length); }

private:
    char const* m_name;
    T m_value {};
    bool m_hasValue { false };
    // Open elements of this tag during a parse: 1 for the tag itself.
    int m_depth { 0 };
    XmlTypeParser<T> m_parser;
};

// A typed attribute of a tag.
template<class T>
class XmlTagAttr : public XmlTagAttrBase {
public:
    XmlTagAttr(XmlTagBase& owner, char const* name, Type type)
        : XmlTagAttrBase(owner, name, type)
    {
    }

    T const& Get() const { return m_value; }
    void Set(T const& value)
    {
        m_value = value;
        SetHasValue(true);
    }

    bool FromString(char const* text) override
    {
        XmlTypeParser<T> parser;
        T value {};
        if (!text || !parser.Start(GetName()) || !parser.AppendData(text, static_cast<int>(std::strlen(text)))
            || !parser.ToValue(value))
            return false;
        Set(value);
        return true;
    }
    void WriteAttr(std::ostream& stream) const override
    {
        if (!HasValue())
            return;
        stream.put(' ');
        XmlEscape(stream, GetName(), ESCAPE_NAME);
        stream << "=\"";
        XmlTypeTraits<T>::OutputValue(stream, m_value, ESCAPE_ATTRIBUTE);
        stream.put('"');
    }

private:
    T m_value {};
};

} // namespace ox::xml
