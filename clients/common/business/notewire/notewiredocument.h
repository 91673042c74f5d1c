#pragma once

#include "xml/paramio/paramio.h"
#include "xml/parser/expatlistener.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// A message document as the inbox reads it: the root element's name and "id"
// attribute, and the name and text of each of the root's children, read
// without building the document's tree. Lookups behave as ParamIO's do on the
// same text ("root:child" paths): a component matches an element whose
// qualified name begins with it, and each child is searched forward from the
// last one found; an element with children of its own has no text.
class NotewireDocument final : public ox::xml::ExpatListener {
public:
    NotewireDocument() = default;
    NotewireDocument(NotewireDocument const&) = delete;
    NotewireDocument& operator=(NotewireDocument const&) = delete;

    // Parses the text on the thread's parser; a text that does not parse
    // leaves a document where nothing is found.
    void Read(std::string const& xml);
    // The root's attribute `attribute` (unprefixed) when the root matches `root`.
    bool ReadAttribute(std::string_view root, std::string_view attribute, std::string& value) const;
    // The text of the root's child that matches `child`, when the root matches `root`.
    bool Read(std::string_view root, std::string_view child, std::string& value);
    template<class T>
    bool Read(std::string_view root, std::string_view child, T& value)
    {
        std::string text;
        if (!Read(root, child, text))
            return false;
        ParamIO::Convert(text, value);
        return true;
    }

    DirectHandlers const* GetDirectHandlers() const override;

private:
    struct Element {
        std::string prefix;
        std::string name;
        // Its text within m_texts.
        size_t textStart { 0 };
        size_t textSize { 0 };
        bool leaf { true };
    };

    static void Start(void* listener, char const* tuple, char const** attributes);
    static void End(void* listener, char const* tuple);
    static void Text(void* listener, char const* data, int length);
    bool RootMatches(std::string_view root) const;

    bool m_parsed { false };
    // Elements open around the parser's position: 1 inside the root.
    int m_depth { 0 };
    Element m_root;
    // The root's attributes without a namespace, name then value.
    std::vector<std::pair<std::string, std::string>> m_attributes;
    std::vector<Element> m_children;
    std::string m_texts;
    // The child the next search starts at.
    size_t m_cursor { 0 };
};

} // namespace common
