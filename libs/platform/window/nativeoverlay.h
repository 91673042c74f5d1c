#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// A native window laid over the main window's client area (such as an
// embedded browser), kept at a place in client coordinates. This system has
// no such window on this platform: the one implementation records what it
// is asked, shows nothing, and has no pixels to give.
class NativeOverlay {
public:
    struct Request {
        enum Kind : int32_t { Place, Move, Resize, Show, Hide, Snapshot };
        Kind kind;
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;
        bool operator==(Request const& other) const = default;
    };

    NativeOverlay() = default;
    NativeOverlay(NativeOverlay const&) = delete;
    NativeOverlay& operator=(NativeOverlay const&) = delete;
    ~NativeOverlay() = default;

    void Place(int32_t x, int32_t y, int32_t width, int32_t height);
    void Move(int32_t x, int32_t y);
    void Resize(int32_t width, int32_t height);
    void Show();
    void Hide();
    [[nodiscard]] bool IsShown() const { return m_shown; }
    // The overlay's pixels as top-down rows of 0xAARRGGBB; false (nothing
    // written) when there are none to copy, as always here.
    [[nodiscard]] bool Snapshot(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
    // What was asked, oldest first.
    [[nodiscard]] std::vector<Request> const& Requests() const { return m_requests; }

private:
    std::vector<Request> m_requests;
    bool m_shown { false };
};

} // namespace platform
