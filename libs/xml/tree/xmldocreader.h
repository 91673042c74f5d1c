#pragma once

#include "xml/parser/expatlistener.h"
#include "xml/tree/xmlnamecache.h"
#include "xml/tree/xmlns.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ox::xml {

class ExpatParser;
class XmlNode;
class XmlNodeArena;

// Builds an XmlNode tree from XML text. Only leaf elements receive text,
// stored unchanged; text between or after child elements is dropped and CDATA
// sections arrive as plain text.
class XmlDocReader : public ExpatListener {
public:
    XmlDocReader() = default;
    ~XmlDocReader() override;
    // A reader owns the tree it builds: it is not copied.
    XmlDocReader(XmlDocReader const&) = delete;
    XmlDocReader& operator=(XmlDocReader const&) = delete;

    // A null parser means the calling thread's parser. False when a document
    // is already being read or the parser cannot start.
    [[nodiscard]] bool ReadStart(ExpatParser* parser, char const* encoding);
    bool ReadChunk(char const* data);
    bool ReadChunk(char const* data, int length);
    // The root of the document, owned by the caller; null on failure (the
    // partial tree stays with the reader until Reset).
    [[nodiscard]] XmlNode* ReadEnd();
    // Reads the last chunk and ends the document at once (faster for a
    // document held whole); as ReadEnd otherwise.
    [[nodiscard]] XmlNode* ReadEnd(char const* data, int length);
    void Reset();

    void StartNSElement(char const* prefix, char const* uri, char const* name, char const** attributes) override;
    void EndNSElement(char const* prefix, char const* uri, char const* name) override;
    void CharacterData(char const* data, int length) override;
    void StartNamespace(char const* prefix, char const* uri) override;
    // A parser calls the reader straight from expat, past the four calls
    // above: a class that derives from the reader to see those calls must
    // return null here.
    DirectHandlers const* GetDirectHandlers() const override;

private:
    static void DirectStart(void* listener, char const* tuple, char const** attributes);
    static void DirectEnd(void* listener, char const* tuple);
    static void DirectText(void* listener, char const* data, int length);
    static void DirectNamespace(void* listener, char const* prefix, char const* uri);

    // The steps of each element, used only inside the library: hidden, so that
    // the handlers call (and inline) them directly rather than through the PLT.
    // A child of the open element, or the root; names as the document has them.
    [[gnu::visibility("hidden"), gnu::always_inline]] inline void OpenNode(
        std::string_view prefix, std::string_view uri, std::string_view name, char const** attributes);
    // The attributes expat gives (a null-ended list of name/value pairs) and
    // the declarations made since the last element, for the node opened now.
    [[gnu::visibility("hidden")]] void AddAttributes(XmlNode& node, char const** attributes);
    [[gnu::visibility("hidden")]] void AddNamespaces(XmlNode& node);
    // Ends the open element: a leaf takes the text gathered since it opened.
    [[gnu::visibility("hidden")]] void CloseNode();
    [[gnu::visibility("hidden")]] void AddText(char const* data, size_t length);

    // Ends the read after the parser's last step: the root, or null.
    XmlNode* Finish(bool parsed);
    void ReleaseArena();

    // The nodes of the document being read go here; the reader's own
    // reference, null when idle.
    XmlNodeArena* m_arena { nullptr };
    std::unique_ptr<XmlNode> m_root;
    // The parser of the document being read; not owned, null when idle.
    ExpatParser* m_parser { nullptr };
    // Inside m_root's tree.
    XmlNode* m_current { nullptr };
    // The open element's text so far, at the end of the arena while nothing
    // else is placed: a leaf keeps it as its value without a further copy.
    char* m_text { nullptr };
    size_t m_textSize { 0 };
    XmlNameCache m_names;
    std::vector<XmlNS> m_pendingNamespaces;
};

// Parses a whole document; the root is owned by the caller, null on failure.
// A null parser means the calling thread's parser; a null encoding lets the
// document declare its own.
[[nodiscard]] XmlNode* ReadXmlDoc(char const* data, int length, ExpatParser* parser, char const* encoding);
[[nodiscard]] XmlNode* ReadXmlDoc(char const* data, ExpatParser* parser, char const* encoding);

} // namespace ox::xml
