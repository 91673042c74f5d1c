#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/sound/miles.h"

class CLList;

// A short sound effect. It takes one of the ten voices while it plays; started
// again while it still plays, it spawns an extra instance so that the sound
// overlaps itself. Volumes are 0 to 255, pans -128 (left) to 127 (right).
class CMilesSample : public CMiles {
public:
    // Loads the file when a name is given.
    explicit CMilesSample(char const* fileName = nullptr);
    // Shares the other sample's file and takes its volume and pan.
    explicit CMilesSample(CMilesSample* other);
    // Frees the voice; an ordinary sample also stops and destroys every extra
    // instance of every sample.
    ~CMilesSample() override;

    // False (logged) when the file is neither in an archive nor on disk; true
    // without loading when the process runs silent.
    int32_t Load(char const* fileName) override;
    int32_t Start(int loop, int wait) override;
    int32_t Pause() override;
    int32_t Resume() override;
    int32_t Stop() override;
    int32_t IsPlaying() override;
    // Takes effect at the next Start.
    int32_t SetVolume(int32_t volume) override;
    // Below -1 becomes 1; 0 plays endlessly.
    int32_t SetLoopCount(int32_t count) override;
    int32_t GetStatus() override;
    int32_t GetVolume() override;
    int32_t GetLoopCount() override;
    int32_t GetPosition() override;
    int32_t SetPosition(int32_t milliseconds) override;
    // Ramps the playing sound to `target` (0.0 to 1.0) over `milliseconds`; a
    // negative time means over the rest of the sound.
    virtual int32_t Fade(float target, float milliseconds);
    virtual int32_t IsFading();
    // A low-pass at `cutoff` Hz on the playing voice.
    virtual int32_t LowPassFilter(float cutoff);

    int32_t SetPan(int32_t pan);
    int32_t GetPan();
    int32_t GetLength();

    // The extra instances alive (for tests).
    [[nodiscard]] static int32_t GetOtherInstanceCount();

private:
    [[nodiscard]] platform::HSAMPLE GetHandle() const;
    platform::HSAMPLE AllocateHandle();
    void DeallocateHandle();
    static void DeallocateHandles();
    // With onlyFinished the instances that ended go; otherwise all of them,
    // stopped first.
    static void RemoveOtherInstances(int onlyFinished);
    static CLList& OtherInstances();

    void SetDefaults();

    float m_volume { 1.0f };
    float m_pan { 0.5f };
    int32_t m_loopCount { 1 };
    Tick m_startTime { true };
    uint32_t m_expectedPlayTime { 0 };
    bool m_isExtraInstance { false };
};
