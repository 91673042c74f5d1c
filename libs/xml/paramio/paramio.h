#pragma once

#include "xml/tree/xmlnode.h"

#include <charconv>
#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

// A small XML document addressed by paths such as "DEDEVOUser.Create:ProductID":
// the request and answer container of the application-server requests.
//
// A path joins components with the delimiter; the first names the root. A
// component matches an element whose qualified name ("prefix:name" or
// "name") begins with it, so "Suc" finds "Success".
//
// Each parent element keeps a cursor at its current child and searches only
// forward from it: read the fields of a parent in document order (or call
// Restart). To read repeated elements, read the fields of the first
// "R:Item:...", call NextNode("R:Item") and read again, until a read fails.
// Writing creates a new element for the last component every time and moves
// the parent's cursor to it, so fill each element completely before going on;
// call NextNode on an element before starting a second one of the same name.
class ParamIO {
public:
    explicit ParamIO(char const* delimiter = ":");
    // Copies the delimiter and the tree; the copy's cursors start afresh.
    ParamIO(ParamIO const& other);
    ParamIO& operator=(ParamIO const& other);
    ~ParamIO();

    void SetDelimiter(char const* delimiter);
    // Forgets the cursors and deletes the tree.
    void clear();
    // Replaces the document with the parsed text (on the thread's parser); a
    // text that does not parse leaves the document empty.
    void readString(char const* text);
    void readString(std::string const& text);
    // The XML declaration and the tree; empty text without a tree.
    void writeString(std::string& text) const;
    std::string GetRootTag() const;
    // Forgets the cursors, so reading starts again at the first children.
    void Restart();
    bool NodeExist(char const* path);
    // Moves the cursor of the element's parent past the element.
    void NextNode(char const* path);

    // The element's text unchanged; false (value untouched) when not found.
    bool read(char const* path, std::string& value) { return FindNodeValue(path, value); }
    bool read(char const* path, std::string& value, std::string const& defaultValue);
    bool ReadAttribute(char const* path, char const* attribute, std::string& value)
    {
        return FindNodeAttribute(path, attribute, value);
    }
    bool write(char const* path, std::string const& value) { return AddNode(path, value); }
    bool WriteAttribute(char const* path, char const* attribute, std::string const& value)
    {
        return AddNodeAttribute(path, attribute, value);
    }
    // Finds or creates the element at path and appends the detached subtree as
    // its last child; the document owns it then. On failure it stays the caller's.
    bool AddTree(char const* path, ox::xml::XmlNode* subtree);

    // Writes the value as formatted by operator<< (classic locale).
    template<class T>
    bool write(char const* path, T const& value)
    {
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        stream << value;
        return AddNode(path, stream.str());
    }
    // True when the element exists; its text is read with operator>>, and a
    // text that does not convert leaves the value unchanged.
    template<class T>
    bool read(char const* path, T& value)
    {
        std::string text;
        if (!FindNodeValue(path, text))
            return false;
        Convert(text, value);
        return true;
    }
    // The same; a missing element assigns the default.
    template<class T>
    bool read(char const* path, T& value, T const& defaultValue)
    {
        if (read(path, value))
            return true;
        value = defaultValue;
        return false;
    }
    template<class T>
    bool ReadAttribute(char const* path, char const* attribute, T& value)
    {
        std::string text;
        if (!FindNodeAttribute(path, attribute, text))
            return false;
        Convert(text, value);
        return true;
    }

    // Whether a path component names an element with this prefix (empty
    // without one) and local name: it begins the qualified name. For readers
    // that look a document up as ParamIO does without building its tree.
    [[nodiscard]] static bool ComponentMatches(std::string_view prefix, std::string_view name, std::string_view component);

    // The value read from an element's text as read() reads it; a text that
    // does not convert leaves the value unchanged.
    template<class T>
    static void Convert(std::string const& text, T& value)
    {
        // Signed whole numbers, the bulk of what answers carry, skip building
        // a stream: the same reading (leading white space, one sign, decimal
        // digits up to the first other character, nothing on overflow).
        if constexpr (std::is_same_v<T, short> || std::is_same_v<T, int> || std::is_same_v<T, long>
            || std::is_same_v<T, long long>) {
            ConvertSigned(text, value);
        } else {
            std::istringstream stream(text);
            stream.imbue(std::locale::classic());
            T parsed = value;
            if (stream >> parsed)
                value = parsed;
        }
    }

private:
    // One component of a path during a walk.
    struct PathPart {
        char const* start { nullptr };
        size_t length { 0 };
        // The next component; null for the last.
        char const* next { nullptr };
        std::string Text() const { return std::string(start, length); }
    };

    template<class T>
    static void ConvertSigned(std::string const& text, T& value)
    {
        char const* at = text.data();
        char const* const end = at + text.size();
        while (at != end && (*at == ' ' || (*at >= '\t' && *at <= '\r')))
            ++at;
        char const* const number = at;
        if (at != end && (*at == '+' || *at == '-'))
            ++at;
        if (at == end || *at < '0' || *at > '9')
            return;
        // from_chars takes a '-' but no '+'.
        T parsed {};
        if (std::from_chars(*number == '+' ? number + 1 : number, end, parsed).ec == std::errc())
            value = parsed;
    }

    bool SplitPart(char const* start, PathPart& part) const;
    bool IsValidPath(char const* path) const;
    static bool Matches(ox::xml::XmlNode const& node, PathPart const& part);

    ox::xml::XmlNode* FindNode(char const* path);
    ox::xml::XmlNode* FindChild(ox::xml::XmlNode* parent, PathPart const& part);
    ox::xml::XmlNode::NodeIterator& GetNodeIterator(ox::xml::XmlNode* parent);
    bool FindNodeValue(char const* path, std::string& value);
    bool FindNodeAttribute(char const* path, char const* attribute, std::string& value);
    bool AddNode(char const* path, std::string const& value);
    bool AddNodeAttribute(char const* path, char const* attribute, std::string const& value);
    // Finds or creates every component of the path, the last included.
    ox::xml::XmlNode* FindOrCreatePath(char const* path, char const* method);
    static ox::xml::XmlNode* CreateNode(PathPart const& part, std::string const& value);
    ox::xml::XmlNode* AddNodeHelper(ox::xml::XmlNode* parent, PathPart const& part, std::string const& value);

    std::string m_delimiter;
    std::unique_ptr<ox::xml::XmlNode> m_root;
    // Each parent's current child; the keys are elements of m_root's tree.
    std::map<ox::xml::XmlNode*, ox::xml::XmlNode::NodeIterator> m_cursors;
};
