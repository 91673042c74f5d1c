#pragma once

#include "xml/binding/xmltypeparserxmlnode.h"
#include "xml/tree/xmlescape.h"

#include "groundwork/money/xmoney.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>

namespace ox::xml {

// Collects the text of a value element into a fixed buffer of MaxLength
// characters (longer text is refused) and converts it with ToValue(value,
// text). With TrimSpace set, white space around the text is ignored. A value
// element has no sub-elements.
template<class T, int MaxLength, int TrimSpace>
class XmlTagStaticAsciiParser {
public:
    bool Start(char const*)
    {
        m_length = 0;
        m_overflow = false;
        return true;
    }
    bool StartSubElement(char const*) { return false; }
    bool AppendData(char const* data, int length)
    {
        if (length < 0 || length > MaxLength - m_length) {
            m_overflow = true;
            return false;
        }
        std::memcpy(m_buffer + m_length, data, static_cast<size_t>(length));
        m_length += length;
        return true;
    }
    bool EndSubElement() { return false; }
    bool ToValue(T& value)
    {
        if (m_overflow)
            return false;
        int begin = 0;
        int end = m_length;
        if (TrimSpace) {
            while (begin < end && std::isspace(static_cast<unsigned char>(m_buffer[begin])))
                ++begin;
            while (end > begin && std::isspace(static_cast<unsigned char>(m_buffer[end - 1])))
                --end;
        }
        m_buffer[end] = '\0';
        return ToValue(value, m_buffer + begin);
    }
    // Converts the whole text; false (value unchanged) when it does not convert.
    static bool ToValue(T& value, char const* text);

private:
    char m_buffer[MaxLength + 1] {};
    int m_length { 0 };
    bool m_overflow { false };
};

// The whole text, any number of digits and no trailing character.
template<>
bool XmlTagStaticAsciiParser<double, 60, 1>::ToValue(double& value, char const* text);
// A money text that xmoney accepts ("12.34", "-5").
template<>
bool XmlTagStaticAsciiParser<xmoney, 30, 1>::ToValue(xmoney& value, char const* text);
template<>
bool XmlTagStaticAsciiParser<int32_t, 30, 1>::ToValue(int32_t& value, char const* text);

// How a value element's text becomes a T: Start(name), AppendData pieces,
// StartSubElement/EndSubElement for nested elements, ToValue at the end.
template<class T>
class XmlTypeParser;

template<>
class XmlTypeParser<double> : public XmlTagStaticAsciiParser<double, 60, 1> {
};
template<>
class XmlTypeParser<xmoney> : public XmlTagStaticAsciiParser<xmoney, 30, 1> {
};
template<>
class XmlTypeParser<int32_t> : public XmlTagStaticAsciiParser<int32_t, 30, 1> {
};
template<>
class XmlTypeParser<XmlNode*> : public XmlTypeParserXmlNode {
};

// Text kept unchanged.
template<>
class XmlTypeParser<std::string> {
public:
    bool Start(char const*)
    {
        m_text.clear();
        return true;
    }
    bool StartSubElement(char const*) { return false; }
    bool AppendData(char const* data, int length)
    {
        if (length > 0)
            m_text.append(data, static_cast<size_t>(length));
        return true;
    }
    bool EndSubElement() { return false; }
    bool ToValue(std::string& value)
    {
        value = std::move(m_text);
        m_text.clear();
        return true;
    }

private:
    std::string m_text;
};

// How a value is written, copied and released. Scalars are written with
// operator<< in the classic locale and escaped for their place.
template<class T>
struct XmlTypeTraits {
    static bool EmptyValue(T const&) { return false; }
    static void OutputValue(std::ostream& stream, T const& value, EscapeType type)
    {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << value;
        XmlEscape(stream, text.str(), type);
    }
    static T Copy(T const& value) { return value; }
    static void Release(T&) { }
};

// Doubles are written in their shortest form that reads back exactly.
template<>
struct XmlTypeTraits<double> {
    static bool EmptyValue(double const&) { return false; }
    static void OutputValue(std::ostream& stream, double const& value, EscapeType)
    {
        char buffer[64];
        auto const result = std::to_chars(buffer, buffer + sizeof(buffer), value);
        stream.write(buffer, result.ptr - buffer);
    }
    static double Copy(double const& value) { return value; }
    static void Release(double&) { }
};

template<>
struct XmlTypeTraits<std::string> {
    static bool EmptyValue(std::string const& value) { return value.empty(); }
    static void OutputValue(std::ostream& stream, std::string const& value, EscapeType type)
    {
        XmlEscape(stream, value, type);
    }
    static std::string Copy(std::string const& value) { return value; }
    static void Release(std::string&) { }
};

// A sub-element kept as a tree, owned by the value that holds it.
template<>
struct XmlTypeTraits<XmlNode*> {
    // True for no tree or a root without children.
    static bool EmptyValue(XmlNode* const& tree);
    // A line feed, then each child of the root at indent 5; nothing without a tree.
    static void OutputValue(std::ostream& stream, XmlNode* const& tree, EscapeType type);
    static XmlNode* Copy(XmlNode* const& tree);
    static void Release(XmlNode*& tree);
};

} // namespace ox::xml
