#pragma once

#include <new>

namespace timer {

// The callback of an alarm. The first two virtual slots are fixed (clients
// compile their own Notify); Clone comes after them so that a copied alarm
// gets its own callback object and each is destroyed exactly once.
class NotifyBase {
public:
    NotifyBase() = default;
    NotifyBase(NotifyBase const&) = default;
    NotifyBase& operator=(NotifyBase const&) = default;

    virtual void Invoke() = 0;
    virtual ~NotifyBase() = default;
    // A new object doing the same; null when memory runs out.
    [[nodiscard]] virtual NotifyBase* Clone() const = 0;
};

// Calls `method` on `object`; the object is not owned and must outlive every
// alarm that holds this callback. A null method does nothing.
template<typename T> class Notify final : public NotifyBase {
public:
    using Method = void (T::*)();

    Notify(T* object, Method method)
        : m_object(object)
        , m_method(method)
    {
    }

    void Invoke() override
    {
        if (m_object && m_method)
            (m_object->*m_method)();
    }
    [[nodiscard]] NotifyBase* Clone() const override { return new (std::nothrow) Notify(m_object, m_method); }

private:
    T* m_object;
    Method m_method;
};

} // namespace timer
