#include "xml/tree/xmlescape.h"

#include "xml/tree/xmlescapescan.h"
#include "xml/tree/xmloutbuffer.h"

#include "groundwork/log/log.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>

namespace ox::xml {

namespace {

ox::log::Log const log("xml.tree");

constexpr auto HIGH = XmlEscapeScan::HIGH;

// Length of the UTF-8 sequence at s when it encodes a character XML allows
// (no overlong forms, surrogates, U+FFFE, U+FFFF or code points past
// U+10FFFF); 0 otherwise.
size_t ValidSequenceLength(unsigned char const* s, size_t available)
{
    unsigned const c = s[0];
    auto continuation = [&](size_t index, unsigned low, unsigned high) {
        return index < available && s[index] >= low && s[index] <= high;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return continuation(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned const low = c == 0xE0 ? 0xA0 : 0x80;
        unsigned const high = c == 0xED ? 0x9F : 0xBF;
        if (!continuation(1, low, high) || !continuation(2, 0x80, 0xBF))
            return 0;
        if (c == 0xEF && s[1] == 0xBF && s[2] >= 0xBE)
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned const low = c == 0xF0 ? 0x90 : 0x80;
        unsigned const high = c == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2, 0x80, 0xBF) && continuation(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// U+00AA, U+00B5 and U+00BA: expat takes them as name characters in an
// ISO-8859-1 document but not in UTF-8, which is what the writer produces.
bool IsLatin1OnlyNameChar(unsigned char const* s, size_t length)
{
    return length == 2 && s[0] == 0xC2 && (s[1] == 0xAA || s[1] == 0xB5 || s[1] == 0xBA);
}

// Writes the reference that stands for c; false when c has none.
template<class Out>
bool AppendReplacement(Out& out, unsigned c, EscapeType type)
{
    switch (c) {
    case '&':
        out.Append("&amp;");
        return true;
    case '<':
        out.Append("&lt;");
        return true;
    case '>':
        out.Append("&gt;");
        return true;
    case '"':
        out.Append("&quot;");
        return true;
    case '\'':
        out.Append("&apos;");
        return true;
    case '\t':
        out.Append("&#9;");
        return true;
    case '\n':
        out.Append("&#10;");
        return true;
    case '\r':
        // A parser turns a literal carriage return into a line feed.
        if (type == ESCAPE_CDATA)
            out.Append("]]>&#13;<![CDATA[");
        else
            out.Append("&#13;");
        return true;
    default:
        return false;
    }
}

// Appends to a string in the buffer's terms.
struct StringOut {
    std::string& text;
    void Append(char const* data, size_t size) { text.append(data, size); }
    template<size_t N>
    void Append(char const (&literal)[N])
    {
        text.append(literal, N - 1);
    }
    void Put(char c) { text += c; }
};

// Writes text from its first byte needing attention on; one copy per type,
// so that each search after a special character is the type's own.
template<EscapeType Type, class Out>
[[gnu::noinline]] void EscapeRest(Out& out, std::string_view text, size_t first);

// Writes text from `first` on, the bytes before it needing nothing changed.
template<class Out>
void EscapeFrom(Out& out, std::string_view text, EscapeType type, size_t first);

// Copies the runs between special characters whole; text that needs nothing
// changed, the usual case, is one scan and one copy.
template<class Out>
void EscapeInto(Out& out, std::string_view text, EscapeType type)
{
    if (type < ESCAPE_TEXT || type > ESCAPE_CDATA)
        type = ESCAPE_TEXT;
    auto const* s = reinterpret_cast<unsigned char const*>(text.data());
    auto const* end = s + text.size();
    if (type == ESCAPE_CDATA) {
        EscapeRest<ESCAPE_CDATA>(out, text, 0);
        return;
    }
    auto const* special = XmlEscapeScan::FirstToEscape(type, s, end);
    if (special == end) {
        out.Append(text.data(), text.size());
        return;
    }
    EscapeFrom(out, text, type, static_cast<size_t>(special - s));
}

template<class Out>
void EscapeFrom(Out& out, std::string_view text, EscapeType type, size_t first)
{
    switch (type) {
    case ESCAPE_ATTRIBUTE:
        EscapeRest<ESCAPE_ATTRIBUTE>(out, text, first);
        return;
    case ESCAPE_NAME:
        EscapeRest<ESCAPE_NAME>(out, text, first);
        return;
    case ESCAPE_CDATA:
        EscapeRest<ESCAPE_CDATA>(out, text, 0);
        return;
    default:
        EscapeRest<ESCAPE_TEXT>(out, text, first);
        return;
    }
}

template<EscapeType Type, class Out>
void EscapeRest(Out& out, std::string_view text, size_t first)
{
    constexpr EscapeType type = Type;
    auto const& table = XmlEscapeScan::TableOf(type);
    auto const* s = reinterpret_cast<unsigned char const*>(text.data());
    size_t const size = text.size();
    int const shownLength = static_cast<int>(std::min<size_t>(size, 1000));

    if (type == ESCAPE_CDATA)
        out.Append("<![CDATA[");
    size_t runStart = 0;
    size_t i = first;
    while (true) {
        i = static_cast<size_t>(XmlEscapeScan::FirstToEscape<Type>(s + i, s + size) - s);
        if (i >= size)
            break;
        unsigned const c = s[i];
        if (table[c] == HIGH) {
            size_t const length = ValidSequenceLength(s + i, size - i);
            if (length && type == ESCAPE_NAME && IsLatin1OnlyNameChar(s + i, length)) {
                out.Append(text.data() + runStart, i - runStart);
                log.Warning("XmlEscape: invalid XML name '%.*s', removing char at pos %d", shownLength, text.data(),
                    static_cast<int>(i));
                i += length;
                runStart = i;
                continue;
            }
            if (length) {
                i += length;
                continue;
            }
            out.Append(text.data() + runStart, i - runStart);
            log.Warning("Utf8Encode: invalid UTF-8 character 0x%02x at pos %d in '%.*s'", c, static_cast<int>(i),
                shownLength, text.data());
            out.Put(static_cast<char>(0xC0 + (c >> 6)));
            out.Put(static_cast<char>(0x80 + (c & 0x3F)));
            runStart = ++i;
            continue;
        }
        if (type == ESCAPE_CDATA && c == ']') {
            if (text.compare(i, 3, "]]>") != 0) {
                ++i;
                continue;
            }
            // The section ends at "]]>"; the characters come back as text and a new section opens.
            i += 3;
            out.Append(text.data() + runStart, i - runStart);
            out.Append("]]&gt;<![CDATA[");
            runStart = i;
            continue;
        }
        out.Append(text.data() + runStart, i - runStart);
        if (type == ESCAPE_NAME) {
            log.Warning("XmlEscape: invalid XML name '%.*s', removing char at pos %d", shownLength, text.data(),
                static_cast<int>(i));
        } else if (!AppendReplacement(out, c, type)) {
            log.Warning("XmlEscape: character 0x%02x at pos %d cannot be written in XML, removed from '%.*s'", c,
                static_cast<int>(i), shownLength, text.data());
            // Keeps a "]]" before and a ">" after the removed character from closing the section.
            if (type == ESCAPE_CDATA)
                out.Append("]]><![CDATA[");
        }
        runStart = ++i;
    }
    out.Append(text.data() + runStart, size - runStart);
    if (type == ESCAPE_CDATA)
        out.Append("]]>");
}

} // namespace

void AppendXmlEscaped(std::string& out, std::string_view text, EscapeType type)
{
    StringOut sink { out };
    EscapeInto(sink, text, type);
}

void AppendXmlEscaped(XmlOutBuffer& out, std::string_view text, EscapeType type)
{
    EscapeInto(out, text, type);
}

void AppendXmlEscaped(XmlOutBuffer& out, std::string_view text, EscapeType type, size_t first)
{
    if (type < ESCAPE_TEXT || type > ESCAPE_CDATA)
        type = ESCAPE_TEXT;
    EscapeFrom(out, text, type, std::min(first, text.size()));
}

void XmlEscape(std::ostream& stream, std::string const& text, EscapeType type)
{
    std::string out;
    out.reserve(text.size() + 16);
    AppendXmlEscaped(out, text, type);
    stream.write(out.data(), static_cast<std::streamsize>(out.size()));
}

} // namespace ox::xml
