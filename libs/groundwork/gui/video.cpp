/*
 * Plays a clip by decoding one frame per timer step into a bitmap that Draw puts on the screen.
 * Create sets up the control, loads the stream and may start the timer; TimerHandler then leads to
 * DecodeFrame, which rewinds at the end so that the clip loops. Loading a stream removes the
 * timer, so StartVideo has to follow SetMediaStream for playback to go on.
 */
#include "groundwork/gui/video.h"

#include "groundwork/log/log.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/video/oggstream.h"

#include <cmath>

namespace {

ox::log::Log const videoLog("gui.control.video");

} // namespace

CVideo::CVideo()
    : m_stream(std::make_unique<OggStream>())
{
}

CVideo::~CVideo()
{
    // With the stream gone, the SetMediaStream call inside Destroy has nothing left to close.
    m_stream.reset();
    Destroy();
}

int32_t CVideo::Create(int32_t id, int32_t x, int32_t y, char const* file, int autoStart, uint32_t flags)
{
    if (!CControlBase::Create(id, x, y, 0, 0, static_cast<int32_t>(flags) | CNTRL_HASBITMAP))
        return 0;
    m_bitmapX = 0;
    m_bitmapY = 0;
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    m_mouseOver = 0;
    m_font = nullptr;
    if (!SetMediaStream(file))
        return 0;
    if (autoStart)
        StartVideo(0.0f);
    m_file = file ? file : "";
    return 1;
}

int32_t CVideo::SetMediaStream(char const* file)
{
    RemoveAllTimers();
    m_interval = 0;
    if (m_stream)
        m_stream->Close();
    if (!file || !m_stream) {
        m_file.clear();
        return 1;
    }
    m_file = file;
    // On failure the old clip is already closed, while the control keeps its former size and frame
    // bitmap.
    if (!m_stream->LoadMediaStream(file))
        return videoLog.Error("CVideo::Create: Failed to load video (%s)", file);
    int const width = static_cast<int>(m_stream->GetWidth());
    int const height = static_cast<int>(m_stream->GetHeight());
    SetSize(width, height);
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    // A clip of another size gets a frame bitmap of its own size.
    if (m_frame && (m_frame->GetWidth() != width || m_frame->GetHeight() != height))
        BitmapManager::Instance().Destroy(m_frame);
    if (!m_frame && width > 0 && height > 0)
        m_frame = BitmapManager::Instance().Create(width, height);
    return 1;
}

void CVideo::StartVideo(float fps)
{
    RemoveAllTimers();
    m_interval = 0;
    double rate = fps > 0.0001f ? fps : (m_stream ? m_stream->GetFps() : 0.0f);
    // Written as a negation so that NaN is refused too; the old timer is gone by now, so playback
    // stays stopped.
    if (!(rate > 0.0001) || !std::isfinite(rate))
        return;
    double const interval = std::floor(1000.0 / rate);
    // 30 fps gives floor(33.3) = 33 ms; a rate above 1000 fps would give 0 and is raised to 1 ms.
    m_interval = interval >= 1.0 ? static_cast<int32_t>(std::min(interval, 2147483647.0)) : 1;
    AddTimer(static_cast<uint32_t>(m_interval), false, false);
    m_paused = 0;
    m_last.Update();
}

void CVideo::StopVideo()
{
    RemoveAllTimers();
    m_interval = 0;
    if (m_stream)
        m_stream->Rewind();
}

void CVideo::DecodeFrame()
{
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN || m_paused || !m_frame || !m_stream)
        return;
    // A failed decode is taken as the end of the clip: rewind and try once more, logging if that
    // fails too.
    if (!m_stream->DecodeNextFrame(m_frame)) {
        if (!m_stream->Rewind() || !m_stream->DecodeNextFrame(m_frame))
            videoLog.Info("CVideo::Timerhandler() Error when reading frame in %s", m_file.c_str());
    }
    Invalidate();
}

void CVideo::TimerHandler(uint32_t interval, uint32_t, bool)
{
    // A step with another interval does not belong to the timer StartVideo set last.
    if (m_interval <= 0 || interval != static_cast<uint32_t>(m_interval))
        return;
    // An early or doubled call must not speed the clip up.
    if (m_last.Elapsed() < (interval >> 1))
        return;
    m_last.Update();
    DecodeFrame();
}

void CVideo::ShowNextFrame() { DecodeFrame(); }

void CVideo::ShowNextFrame(int32_t x, int32_t y)
{
    // Marks the old place before the move; DecodeFrame marks the new one.
    Invalidate();
    SetPos(x, y);
    DecodeFrame();
}

int32_t CVideo::Destroy()
{
    SetMediaStream(nullptr);
    BitmapManager::Instance().Destroy(m_frame);
    return 1;
}

void CVideo::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state != XGUI_HIDDEN && (m_flags & CNTRL_HASBITMAP) && m_frame)
        DrawBitmap(m_frame, x, y);
}
