/*
 * Steps through frames on timer ticks: Play arms a timer at the shortest delay, and each tick
 * compares the time since the current frame began with that frame's own delay. Create must supply
 * frames before Play has any effect.
 */
#include "groundwork/render/animation.h"

#include <algorithm>

namespace render {

Animation::~Animation()
{
    Stop();
}

bool Animation::Create(std::vector<Frame> const& frames, int width, int height)
{
    // Resets the index before the list changes, so it cannot point past the end of a shorter one.
    Stop();
    m_frames = frames;
    m_bounds = { 0, 0, width, height };
    int shortest = 0;
    if (!m_frames.empty()) {
        shortest = std::min_element(m_frames.begin(), m_frames.end(), [](Frame const& a, Frame const& b) {
            return a.delay < b.delay;
        })->delay;
    }
    m_interval = uint32_t(std::max(shortest, 0));
    return true;
}

void Animation::Play(bool loop)
{
    if (m_frames.empty())
        return;
    m_loop = loop;
    m_frameStart.Update();
    AddTimer(m_interval, false, false);
}

void Animation::Stop()
{
    RemoveAllTimers();
    m_current = 0;
}

void Animation::Pause()
{
    RemoveAllTimers();
}

BitmapClip const* Animation::GetCurrentImage() const
{
    return m_frames.empty() ? nullptr : m_frames[std::min<size_t>(m_current, m_frames.size() - 1)].image;
}

void Animation::TimerHandler(uint32_t, uint32_t, bool)
{
    if (m_frames.empty())
        return;
    // With a timer of 40 ms, a frame of 100 ms stays through the ticks near 40 and 80 and ends
    // near 120.
    int const delay = m_frames[m_current].delay;
    if (delay >= 0 && m_frameStart.Elapsed() <= uint32_t(delay))
        return;
    if (m_current + 1 < m_frames.size())
        ++m_current;
    else if (m_loop)
        m_current = 0;
    else
        Pause();
    m_frameStart.Update();
}

} // namespace render
