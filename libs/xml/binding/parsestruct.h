#pragma once

namespace ox::xml {

class ExpatParser;
class XmlNode;
class XmlTagBase;

// Parses a whole document into the structure described by root. A null parser
// means the calling thread's parser. False on a parse error or when the
// document does not fit the tags; the structure keeps what was filled.
bool ParseStruct(XmlTagBase& root, char const* data, int length, ExpatParser* parser, char const* encoding);
bool ParseStruct(XmlTagBase& root, char const* data, ExpatParser* parser, char const* encoding);
// The same from a parsed tree.
bool ParseStruct(XmlTagBase& root, XmlNode const* tree);

} // namespace ox::xml
