#pragma once

namespace ox::xml {

// Receives the events of one parse from an ExpatParser. Every string is valid
// only during the call. Character data comes in pieces: a listener joins them.
class ExpatListener {
public:
    virtual ~ExpatListener() = default;

    // Only called when the document has an XML declaration; encoding may be null.
    virtual void XmlDeclaration(char const* version, char const* encoding);

    // name is the local name; prefix and uri are null without a namespace, and
    // prefix alone is null in a default namespace. attributes is a null-ended
    // list of name/value pairs; a namespaced attribute name is the tuple
    // "uri\x01name\x01prefix" (see UnpackNSTuple). The base forwards to
    // StartElement / EndElement with the local name.
    virtual void StartNSElement(char const* prefix, char const* uri, char const* name, char const** attributes);
    virtual void EndNSElement(char const* prefix, char const* uri, char const* name);

    virtual void StartElement(char const* name, char const** attributes);
    virtual void EndElement(char const* name);
    virtual void CharacterData(char const* data, int length);
    virtual void StartNamespace(char const* prefix, char const* uri);
    virtual void EndNamespace(char const* prefix);
};

} // namespace ox::xml
