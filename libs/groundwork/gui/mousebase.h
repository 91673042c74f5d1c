#pragma once

#include <cstdint>
#include <string>

// The mouse of the process globals: position, buttons and wheel that the
// window manager reads once per frame, and the cursor operations.
class CMouseBase {
public:
    CMouseBase() = default;
    CMouseBase(CMouseBase const&) = default;
    CMouseBase& operator=(CMouseBase const&) = default;
    virtual ~CMouseBase() = default;

    virtual bool Init() = 0;
    virtual void SetCursor(std::string const& name) = 0;
    // Writes the position, the button bits (1 left, 2 right) and the wheel
    // notches since the last call into every pointer that is not null.
    virtual void GetState(int32_t* x, int32_t* y, int8_t* buttons, int32_t* wheel) = 0;
    virtual void Exit() { }
    [[nodiscard]] virtual bool IsDirty() const = 0;
    virtual void Clean() = 0;
    // The cursor must be drawn again.
    virtual void MakeDirty() = 0;
    [[nodiscard]] virtual bool IsArrow() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    [[nodiscard]] virtual bool InsideClientArea() const = 0;
    virtual void Draw() = 0;
    virtual void Invalidate() = 0;

    // The position as GetState gives it, without taking the wheel or a
    // simulated event.
    void GetPosition(int32_t& x, int32_t& y) const
    {
        x = m_x;
        y = m_y;
    }

    // The offset subtracted from every window position (it replaces the
    // previous offset).
    void SetMouseAdd(int32_t dx, int32_t dy)
    {
        m_offsetX = dx;
        m_offsetY = dy;
    }

protected:
    int32_t m_buttons { 0 };
    int32_t m_offsetX { 0 };
    int32_t m_offsetY { 0 };
    int32_t m_wheel { 0 };
    int32_t m_x { 320 };
    int32_t m_y { 240 };
};
