#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace render {

// The rectangle of all drawing, clips and dirty regions: a position and a size,
// empty when either extent is below 1.
template<typename T>
struct Rectangle {
    T x {};
    T y {};
    T width {};
    T height {};

    constexpr Rectangle() = default;
    constexpr Rectangle(T x_, T y_, T w, T h)
        : x(x_)
        , y(y_)
        , width(w)
        , height(h)
    {
    }

    [[nodiscard]] constexpr bool IsEmpty() const { return width < 1 || height < 1; }
    [[nodiscard]] constexpr T Right() const { return x + width; }
    [[nodiscard]] constexpr T Bottom() const { return y + height; }

    // Keeps the larger left and top and the smaller right and bottom; the
    // result may be empty (with a negative extent clamped to 0).
    [[nodiscard]] constexpr Rectangle Intersect(Rectangle const& other) const
    {
        // Edges in a wider type: a far position plus its extent must not wrap.
        using Wide = std::conditional_t<std::is_integral_v<T>, int64_t, T>;
        Wide const left = std::max<Wide>(x, other.x);
        Wide const top = std::max<Wide>(y, other.y);
        Wide const right = std::min<Wide>(Wide(x) + width, Wide(other.x) + other.width);
        Wide const bottom = std::min<Wide>(Wide(y) + height, Wide(other.y) + other.height);
        return Rectangle(T(left), T(top), right > left ? T(right - left) : T {}, bottom > top ? T(bottom - top) : T {});
    }

    [[nodiscard]] constexpr bool Contains(T px, T py) const
    {
        return px >= x && py >= y && px - x < width && py - y < height;
    }

    constexpr bool operator==(Rectangle const& other) const = default;
};

} // namespace render
