#pragma once

#include <iosfwd>
#include <string>

namespace ox::xml {

class XmlTagAttrBase;

// One element of a declarative binding between XML and a program structure.
// A structure is described once as a tree of tags (sequences, sets and typed
// value tags) that then parses documents into the structure and writes it
// back. Tags are linked to their siblings and do not own each other.
class XmlTagBase {
public:
    enum Flags {
        // A sequence may leave the tag out; an optional tag without a value writes nothing.
        FLAG_OPTIONAL = 1,
        // A sequence accepts the tag any number of times in a row (also none).
        FLAG_REPEATABLE = 2,
    };
    enum HandleEvent {
        HANDLE_ERROR = 0,
        HANDLE_DESCEND = 1,
        HANDLE_SKIP = 2,
    };

    explicit XmlTagBase(int flags);
    // Copies the flags only: the copy is not linked to siblings or attributes.
    XmlTagBase(XmlTagBase const& other);
    XmlTagBase& operator=(XmlTagBase const&) = delete;
    virtual ~XmlTagBase() = default;

    int GetFlags() const { return m_flags; }
    // Puts the attribute at the head of the tag's list (not owned).
    void AddTagAttr(XmlTagAttrBase* attribute);
    XmlTagBase* GetNextTag() const { return m_next; }

    virtual bool MatchName(char const* name) const = 0;
    // Clears the value flags before a new parse.
    virtual void Reset();
    virtual bool HasValue() const = 0;
    virtual std::string Write() const;
    virtual void Write(std::ostream& stream, int indent) const = 0;
    virtual std::string WriteDoc() const;
    virtual void WriteDoc(std::ostream& stream) const;
    // Decides about a child element: descend into the tag returned in next,
    // skip the element with everything inside it, or fail.
    virtual HandleEvent HandleElement(char const* name, XmlTagBase** next) = 0;
    virtual bool StartElement(char const* name) = 0;
    // Hands each attribute object its value from expat's null-ended list of
    // name/value pairs; fails on a refused value or a missing required one.
    virtual bool ParseAttrs(char const** attributes);
    virtual bool EndElement() = 0;
    virtual bool CharacterData(char const* data, int length) = 0;

protected:
    void WriteStartElement(std::ostream& stream, char const* name, int indent) const;
    void WriteEndElement(std::ostream& stream, char const* name, int indent, bool newline) const;
    void WriteEmptyElement(std::ostream& stream, char const* name, int indent, bool newline) const;
    void ResetAttrs();

private:
    friend class XmlContainer;
    void WriteAttrs(std::ostream& stream) const;

    int m_flags;
    XmlTagBase* m_next { nullptr };
    XmlTagAttrBase* m_attrs { nullptr };
};

// A named tag that holds child tags (not owned), in declaration order.
class XmlContainer : public XmlTagBase {
public:
    // name is not copied: it must outlive the tag (a literal, usually).
    XmlContainer(char const* name, int flags);
    // Copies name, flags and value flag, but no children.
    XmlContainer(XmlContainer const& other);

    // Appends a child after the children declared before it.
    void AddTag(XmlTagBase* child);
    void Set() { m_hasValue = true; }

    bool MatchName(char const* name) const override;
    void Reset() override;
    bool HasValue() const override { return m_hasValue; }
    bool CharacterData(char const* data, int length) override;

protected:
    XmlTagBase* FirstChild() const { return m_first; }
    // Start element, each child (all, or only those with a value) one level
    // deeper, end element; an empty element without children.
    void WriteContainer(std::ostream& stream, int indent, bool onlyWithValue) const;

    bool m_hasValue { false };

private:
    char const* m_name;
    XmlTagBase* m_first { nullptr };
    XmlTagBase* m_last { nullptr };
};

} // namespace ox::xml
