#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/gui/controlbase.h"

#include <memory>
#include <string>

class Bitmap;
class OggStream;

// Plays an Ogg/Theora file in a loop, without sound, one frame per timer
// step at the clip's frame rate or a given one, into a frame bitmap of the
// clip's size that it draws. It takes no input; the control takes the size
// of each clip it loads.
class CVideo : public CControlBase {
public:
    using CControlBase::Create;

    CVideo();
    ~CVideo() override;

    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;
    int32_t Destroy() override;
    int32_t GuiMsgHandler(int32_t, intptr_t, intptr_t, intptr_t, void*) override { return 1; }
    void Draw(int32_t x, int32_t y) override;

    // 0 when the file cannot be loaded; starts playing unless `autoStart` is 0.
    int32_t Create(int32_t id, int32_t x, int32_t y, char const* file, int autoStart, uint32_t flags);
    // Stops playback and loads `file` (null: nothing). 0 (logged) when it
    // cannot be loaded.
    int32_t SetMediaStream(char const* file);
    void ReleaseMediaStream() { SetMediaStream(nullptr); }
    // `fps` above 0.0001, else the clip's own rate; also resumes a pause.
    void StartVideo(float fps);
    void PauseVideo() { m_paused = 1; }
    // No more frames; the next start begins with the first one.
    void StopVideo();
    // Decodes the next frame at once.
    void ShowNextFrame();
    void ShowNextFrame(int32_t x, int32_t y);

    // The running timer's interval in ms, 0 when none was started.
    [[nodiscard]] int32_t GetFrameInterval() const { return m_interval; }
    [[nodiscard]] bool IsPaused() const { return m_paused != 0; }
    // Not owned; null before a clip loaded.
    [[nodiscard]] Bitmap const* GetFrame() const { return m_frame; }

private:
    void DecodeFrame();

    std::unique_ptr<OggStream> m_stream;
    std::string m_file;
    int32_t m_paused { 0 };
    int32_t m_interval { 0 };
    Tick m_last { true };
    Bitmap* m_frame { nullptr };
};
