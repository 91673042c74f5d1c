/*
 * Logs every request made of the overlay and keeps a shown flag that Show and Hide set; nothing is
 * drawn.
 */
#include "platform/window/nativeoverlay.h"

#include <cstddef>

namespace platform {

namespace {

    // A long-lived overlay moved on every resize must not grow without end.
    constexpr size_t kKeptRequests = 256;

    // At 256 entries the oldest goes before the new one is added, so the log holds the latest
    // requests in order: after 300 moves the first 44 are gone.
    void Keep(std::vector<NativeOverlay::Request>& requests, NativeOverlay::Request const& request)
    {
        if (requests.size() >= kKeptRequests)
            requests.erase(requests.begin());
        requests.push_back(request);
    }

} // namespace

void NativeOverlay::Place(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Keep(m_requests, { Request::Place, x, y, width, height });
}

void NativeOverlay::Move(int32_t x, int32_t y) { Keep(m_requests, { Request::Move, x, y, 0, 0 }); }

void NativeOverlay::Resize(int32_t width, int32_t height)
{
    Keep(m_requests, { Request::Resize, 0, 0, width, height });
}

void NativeOverlay::Show()
{
    Keep(m_requests, { Request::Show, 0, 0, 0, 0 });
    m_shown = true;
}

void NativeOverlay::Hide()
{
    Keep(m_requests, { Request::Hide, 0, 0, 0, 0 });
    m_shown = false;
}

// The request is logged although it fails, and the output arguments stay untouched.
bool NativeOverlay::Snapshot(std::vector<uint32_t>&, int32_t&, int32_t&)
{
    Keep(m_requests, { Request::Snapshot, 0, 0, 0, 0 });
    return false;
}

} // namespace platform
