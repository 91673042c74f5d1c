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

    // Handlers that expat calls itself, with the listener (as ExpatListener*)
    // for their first argument: element names come as expat's tuples (see
    // UnpackNSTuple) and nothing is split or copied for an event the listener
    // does not look at. A listener that has them receives only these events,
    // and not the calls above, from a parser; a null handler drops its events.
    struct DirectHandlers {
        void (*startElement)(void* listener, char const* tuple, char const** attributes);
        void (*endElement)(void* listener, char const* tuple);
        void (*characterData)(void* listener, char const* data, int length);
        void (*startNamespace)(void* listener, char const* prefix, char const* uri);
    };
    // Asked once when a parse starts; null: the calls above.
    virtual DirectHandlers const* GetDirectHandlers() const;
};

} // namespace ox::xml
