/*
 * Keeps a reference count inside the object and a pointer type that maintains it. The count starts
 * at 0, so the first SmartPointer over a new object raises it to 1, and the release that brings it
 * back to 0 deletes the object. Because the count travels with the object, a raw pointer can be
 * wrapped again while other holders exist. The counting is not atomic, so holders on several
 * threads need a lock of their own.
 */
#pragma once

#include <cstdint>
#include <utility>

// A 16-bit reference counter for objects of the foundation and its users.
// It wraps at 16 bits and has no floor: decrementing 0 gives 65535.
class RefCount {
public:
    RefCount() = default;

    uint16_t _Increment() { return ++m_counter; }
    uint16_t _Decrement() { return --m_counter; }
    uint16_t _GetCounter() const { return m_counter; }

private:
    uint16_t m_counter { 0 };
};

// Owning pointer over a RefCount-derived class with a virtual destructor:
// every holder adds one reference, and dropping the last deletes the object.
template<typename T>
class SmartPointer {
public:
    SmartPointer() = default;
    explicit SmartPointer(T* object)
        : m_object(object)
    {
        Acquire();
    }
    SmartPointer(SmartPointer const& other)
        : m_object(other.m_object)
    {
        Acquire();
    }
    // Takes over the other pointer's reference, so the count does not change.
    SmartPointer(SmartPointer&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    // Converts from a pointer to another class, usually a derived one. It goes through Get because
    // the other instantiation's members are private.
    template<typename U>
    SmartPointer(SmartPointer<U> const& other)
        : m_object(other.Get())
    {
        Acquire();
    }
    ~SmartPointer() { Release(); }

    SmartPointer& operator=(SmartPointer const& other)
    {
        if (m_object != other.m_object) {
            T* previous = m_object;
            m_object = other.m_object;
            // The new object is acquired before the old one is released. In head = head->next the
            // old object holds the reference to the new one, and releasing it first could delete
            // both.
            Acquire();
            ReleaseObject(previous);
        }
        return *this;
    }
    SmartPointer& operator=(SmartPointer&& other) noexcept
    {
        // A self-move must be skipped, as Release would drop the reference and null the pointer
        // about to be taken. Two pointers to one object are fine: the count goes from 2 to 1 and
        // the remaining reference moves over.
        if (this != &other) {
            Release();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    SmartPointer& operator=(T* object)
    {
        if (m_object != object) {
            T* previous = m_object;
            m_object = object;
            Acquire();
            ReleaseObject(previous);
        }
        return *this;
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool IsNull() const { return m_object == nullptr; }

    bool operator==(SmartPointer const& other) const { return m_object == other.m_object; }
    bool operator!=(SmartPointer const& other) const { return m_object != other.m_object; }
    bool operator==(T const* object) const { return m_object == object; }
    bool operator<(SmartPointer const& other) const { return m_object < other.m_object; }

private:
    void Acquire()
    {
        if (m_object)
            m_object->_Increment();
    }
    void Release()
    {
        ReleaseObject(m_object);
        m_object = nullptr;
    }
    // Static and given the object, so that assignment can release the previous one when m_object
    // already holds the new one.
    static void ReleaseObject(T* object)
    {
        if (object && object->_Decrement() == 0)
            delete object;
    }

    T* m_object { nullptr };
};
