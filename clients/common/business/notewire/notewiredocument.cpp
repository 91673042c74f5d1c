/*
 * Reads a small XML text in one streaming pass and then answers lookups by root and child name.
 * Read(xml) clears the previous state and hands this object to the thread's parser, which calls
 * Start, Text and End as it goes. Those three track the nesting depth and gather the text of the
 * root's children into one shared string, where each child records its own range. The lookups must
 * come after the parse, and those for children share a cursor, so the order of calls matters.
 */
#include "common/business/notewire/notewiredocument.h"

#include "xml/parser/expatparser.h"

namespace common {

namespace {

    // Expat's element and attribute names: "name", "uri\x01name" or
    // "uri\x01name\x01prefix"; the uri is not looked at.
    void SplitTuple(char const* tuple, std::string_view& prefix, std::string_view& name)
    {
        // The unsigned cast matters: where char is signed, UTF-8 bytes above 127 would compare as
        // negative and cut the name short.
        auto const partEnd = [](char const* text) {
            while (static_cast<unsigned char>(*text) > 1)
                ++text;
            return text;
        };
        char const* end = partEnd(tuple);
        prefix = {};
        if (*end == '\0') {
            name = { tuple, static_cast<size_t>(end - tuple) };
            return;
        }
        char const* const local = end + 1;
        end = partEnd(local);
        name = { local, static_cast<size_t>(end - local) };
        if (*end != '\0')
            prefix = end + 1;
    }

} // namespace

void NotewireDocument::Read(std::string const& xml)
{
    // A parse that fails midway can leave a nonzero depth and half-filled children; the reset here
    // and the m_parsed check in RootMatches keep both out of later results.
    m_parsed = false;
    m_depth = 0;
    m_root = {};
    m_attributes.clear();
    m_children.clear();
    m_texts.clear();
    m_cursor = 0;
    // Room for a message's fields and their texts at once.
    m_children.reserve(16);
    m_texts.reserve(xml.size());
    ox::xml::ExpatParser* const parser = ox::xml::ExpatParser::GetThreadLocalParser();
    m_parsed = parser && parser->Parse(xml.data(), static_cast<int>(xml.size()), this, nullptr);
}

ox::xml::ExpatListener::DirectHandlers const* NotewireDocument::GetDirectHandlers() const
{
    static constexpr DirectHandlers handlers { &NotewireDocument::Start, &NotewireDocument::End,
        &NotewireDocument::Text, nullptr };
    return &handlers;
}

void NotewireDocument::Start(void* listener, char const* tuple, char const** attributes)
{
    auto* self = static_cast<NotewireDocument*>(static_cast<ExpatListener*>(listener));
    int const depth = self->m_depth++;
    std::string_view prefix;
    std::string_view name;
    if (depth == 0) {
        SplitTuple(tuple, prefix, name);
        self->m_root.prefix = prefix;
        self->m_root.name = name;
        for (; attributes && attributes[0] && attributes[1]; attributes += 2) {
            SplitTuple(attributes[0], prefix, name);
            // A prefixed attribute is kept as "x:id", so a search for plain "id" doesn't pick it
            // up.
            std::string qualified = prefix.empty() ? std::string(name) : std::string(prefix) + ':' + std::string(name);
            self->m_attributes.emplace_back(std::move(qualified), attributes[1]);
        }
    } else if (depth == 1) {
        SplitTuple(tuple, prefix, name);
        Element& child = self->m_children.emplace_back();
        // The views point into the parser's own buffer, so the names are copied to outlive the
        // callback.
        child.prefix = prefix;
        child.name = name;
        child.textStart = self->m_texts.size();
    } else if (depth == 2) {
        // A child with children of its own keeps no text.
        Element& child = self->m_children.back();
        child.leaf = false;
        // Drops the text gathered before the nested element; the next child then starts at this
        // same offset.
        self->m_texts.resize(child.textStart);
    }
}

void NotewireDocument::End(void* listener, char const*)
{
    auto* self = static_cast<NotewireDocument*>(static_cast<ExpatListener*>(listener));
    // Depth 1 after the decrement means that a direct child of the root has just closed. With "Hi"
    // and then "QQ==" as texts, the ranges are 0+2 and 2+4.
    if (--self->m_depth == 1) {
        Element& child = self->m_children.back();
        if (child.leaf)
            child.textSize = self->m_texts.size() - child.textStart;
    }
}

void NotewireDocument::Text(void* listener, char const* data, int length)
{
    auto* self = static_cast<NotewireDocument*>(static_cast<ExpatListener*>(listener));
    // Expat may deliver one text in several pieces, hence the append. Whitespace between the
    // children arrives at depth 1 and is ignored.
    if (self->m_depth == 2 && self->m_children.back().leaf && length > 0)
        self->m_texts.append(data, static_cast<size_t>(length));
}

bool NotewireDocument::RootMatches(std::string_view root) const
{
    return m_parsed && ParamIO::ComponentMatches(m_root.prefix, m_root.name, root);
}

bool NotewireDocument::ReadAttribute(std::string_view root, std::string_view attribute, std::string& value) const
{
    if (!RootMatches(root))
        return false;
    for (auto const& [name, text] : m_attributes) {
        if (name == attribute) {
            value = text;
            return true;
        }
    }
    return false;
}

bool NotewireDocument::Read(std::string_view root, std::string_view child, std::string& value)
{
    if (!RootMatches(root))
        return false;
    for (size_t index = m_cursor; index < m_children.size(); ++index) {
        Element const& element = m_children[index];
        if (ParamIO::ComponentMatches(element.prefix, element.name, child)) {
            // The cursor stays on the match, so asking again finds the same child. A miss leaves
            // it unmoved, so an absent optional field doesn't disturb later lookups.
            m_cursor = index;
            value.assign(m_texts, element.textStart, element.textSize);
            return true;
        }
    }
    return false;
}

} // namespace common
