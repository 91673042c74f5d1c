#pragma once

#include <iterator>

namespace ox::xml {

// A thin wrapper over a list or map iterator that dereferences to the element
// itself (the XmlNode behind a child pointer, the XmlAttr or XmlNS of a map
// entry). Access::Get maps the underlying iterator to that element.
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

struct PointerAccess {
    template<class It>
    static auto& Get(It const& it)
    {
        return **it;
    }
};

struct MapValueAccess {
    template<class It>
    static auto& Get(It const& it)
    {
        return it->second;
    }
};

} // namespace ox::xml
