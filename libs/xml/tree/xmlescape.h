#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace ox::xml {

class XmlOutBuffer;

enum EscapeType {
    ESCAPE_TEXT = 0,
    ESCAPE_ATTRIBUTE = 1,
    ESCAPE_NAME = 2,
    ESCAPE_CDATA = 3,
};

// Writes text so that an XML parser reads it back unchanged:
// - ESCAPE_TEXT: '&', '<', '>' and carriage return as references;
// - ESCAPE_ATTRIBUTE: those, the two quote characters, tab and line feed too;
// - ESCAPE_NAME: keeps letters, digits, '-', '.', ':', '_' and characters from
//   U+0080 on, and removes everything else (with a warning), also U+00AA,
//   U+00B5 and U+00BA, which only an ISO-8859-1 document may use in names;
// - ESCAPE_CDATA: one CDATA section, split around "]]>" and carriage returns.
// Bytes that are not valid UTF-8 of a character XML allows are taken as
// ISO-8859-1 and written as UTF-8 (with a warning). Control characters other
// than tab, line feed and carriage return cannot be written in any form XML
// 1.0 reads, so they are left out (with a warning). Never fails.
void XmlEscape(std::ostream& stream, std::string const& text, EscapeType type);

// The same, appended to a string or a buffer.
void AppendXmlEscaped(std::string& out, std::string_view text, EscapeType type);
void AppendXmlEscaped(XmlOutBuffer& out, std::string_view text, EscapeType type);
// The same for text whose bytes before `first` are known to need nothing
// changed for the type (as XmlEscapeScan found them): they are not searched
// again. A CDATA section is written whole.
void AppendXmlEscaped(XmlOutBuffer& out, std::string_view text, EscapeType type, size_t first);

} // namespace ox::xml
