#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/frame/timer.h"
#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/rectangle.h"

#include <vector>

namespace render {

// A frame animation: clips shown one after the other, each for its own
// number of milliseconds, advanced by an object timer of the thread that
// plays it. It never draws; controls show its current image.
class Animation : public CTimer {
public:
    struct Frame {
        // Not owned: the resource loader keeps the clips.
        BitmapClip const* image { nullptr };
        int delay { 0 };
    };

    Animation() = default;
    Animation(Animation const&) = delete;
    Animation& operator=(Animation const&) = delete;
    ~Animation() override;

    // Stops, takes the frames and the bounds (0, 0, width, height). Always true.
    bool Create(std::vector<Frame> const& frames, int width, int height);
    // Starts the timer at the shortest delay; nothing without frames.
    void Play(bool loop);
    // Removes the timer and goes back to the first frame.
    void Stop();
    // Removes the timer; the current frame stays.
    void Pause();

    [[nodiscard]] BitmapClip const* GetCurrentImage() const;
    [[nodiscard]] unsigned GetCurrentFrame() const { return m_current; }
    [[nodiscard]] Rectangle<int> const& GetBounds() const { return m_bounds; }
    [[nodiscard]] uint32_t GetInterval() const { return m_interval; }

    // At most one frame per call: the next one once the current frame has
    // shown strictly longer than its delay.
    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;

private:
    Rectangle<int> m_bounds;
    std::vector<Frame> m_frames;
    unsigned m_current { 0 };
    bool m_loop { false };
    uint32_t m_interval { 0 };
    Tick m_frameStart { true };
};

} // namespace render
