#pragma once

#include <iterator>

namespace ox::xml {

// A thin wrapper over a container iterator that dereferences to the element
// itself (the XmlAttr or XmlNS of an element's list). Access::Get maps the
// underlying iterator to that element.
template<class Base, class Value, class Access>
class BaseXmlIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = std::remove_const_t<Value>;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;

    BaseXmlIterator() = default;
    explicit BaseXmlIterator(Base base)
        : m_base(base)
    {
    }
    // A non-const iterator converts to its const form.
    template<class OtherBase, class OtherValue>
    BaseXmlIterator(BaseXmlIterator<OtherBase, OtherValue, Access> const& other)
        : m_base(other.base())
    {
    }

    Value& operator*() const { return Access::Get(m_base); }
    Value* operator->() const { return &Access::Get(m_base); }
    BaseXmlIterator& operator++()
    {
        ++m_base;
        return *this;
    }
    BaseXmlIterator operator++(int)
    {
        BaseXmlIterator copy = *this;
        ++m_base;
        return copy;
    }
    BaseXmlIterator& operator--()
    {
        --m_base;
        return *this;
    }
    BaseXmlIterator operator--(int)
    {
        BaseXmlIterator copy = *this;
        --m_base;
        return copy;
    }
    template<class OtherBase, class OtherValue>
    bool operator==(BaseXmlIterator<OtherBase, OtherValue, Access> const& other) const
    {
        return m_base == other.base();
    }

    Base const& base() const { return m_base; }

private:
    Base m_base {};
};

// Walks the children of one element in document order; the end position
// remembers the parent so that it can step back to the last child.
template<class Node>
class ChildIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = std::remove_const_t<Node>;
    using difference_type = std::ptrdiff_t;
    using pointer = Node*;
    using reference = Node&;

    ChildIterator() = default;
    ChildIterator(Node* node, Node* parent)
        : m_node(node)
        , m_parent(parent)
    {
    }
    // A non-const iterator converts to its const form.
    template<class Other>
    ChildIterator(ChildIterator<Other> const& other)
        : m_node(other.node())
        , m_parent(other.parent())
    {
    }

    Node& operator*() const { return *m_node; }
    Node* operator->() const { return m_node; }
    ChildIterator& operator++()
    {
        m_node = m_node->NextSibling();
        return *this;
    }
    ChildIterator operator++(int)
    {
        ChildIterator copy = *this;
        ++*this;
        return copy;
    }
    ChildIterator& operator--()
    {
        m_node = m_node ? m_node->PreviousSibling() : m_parent->LastChild();
        return *this;
    }
    ChildIterator operator--(int)
    {
        ChildIterator copy = *this;
        --*this;
        return copy;
    }
    template<class Other>
    bool operator==(ChildIterator<Other> const& other) const
    {
        return m_node == other.node();
    }

    // The child, or null at the end.
    Node* node() const { return m_node; }
    Node* parent() const { return m_parent; }

private:
    Node* m_node { nullptr };
    Node* m_parent { nullptr };
};

struct ElementAccess {
    template<class It>
    static auto& Get(It const& it)
    {
        return *it;
    }
};

} // namespace ox::xml
