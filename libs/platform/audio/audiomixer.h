#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::audio {

// A ring of interleaved 16-bit stereo frames between one writer (a decoding
// thread) and one reader (the mixer). Never blocks, never allocates after
// construction.
class FrameRing {
public:
    explicit FrameRing(size_t frames);
    FrameRing(FrameRing const&) = delete;
    FrameRing& operator=(FrameRing const&) = delete;

    [[nodiscard]] size_t Readable() const;
    [[nodiscard]] size_t Writable() const;
    // Both copy as many frames as fit and return that number.
    size_t Write(int16_t const* frames, size_t count);
    size_t Read(int16_t* frames, size_t count);
    // The reader's side only: drops what is buffered.
    void Clear();

private:
    std::vector<int16_t> m_data;
    size_t m_capacity;
    std::atomic<size_t> m_head { 0 }; // frames read
    std::atomic<size_t> m_tail { 0 }; // frames written
};

// What a voice plays: a PCM image in memory (8-bit unsigned or 16-bit signed,
// mono or stereo), or a ring that a decoder fills with 16-bit stereo.
struct PcmSource {
    uint8_t const* data { nullptr };
    uint32_t frames { 0 };
    uint32_t rate { 0 };
    int bits { 16 };
    int channels { 1 };
    FrameRing* ring { nullptr }; // not owned; lives as long as the voice plays it
};

// One voice of the mixer. The owner changes it only while the mixer is not
// running (under the device lock); the mixer reports the end through `ended`.
struct Voice {
    static constexpr uint32_t Done = 2;
    static constexpr uint32_t Playing = 4;
    static constexpr uint32_t Stopped = 8;

    PcmSource source;
    double position { 0.0 }; // source frames into the current pass
    int32_t loopCount { 1 }; // 0 endless
    int32_t loopsDone { 0 };
    uint32_t status { Done };
    float volume { 1.0f };
    float pan { 0.5f };
    // The ramp filter: while installed its level replaces the volume.
    bool rampInstalled { false };
    float rampLevel { 1.0f };
    float rampFrom { 1.0f };
    float rampTo { 1.0f };
    float rampTimeMs { 0.0f };
    uint32_t rampFrames { 0 };
    uint32_t rampDone { 0 };
    // One-pole low-pass: coefficient 0 is off.
    float lowPassCutoff { 0.0f };
    float lowPassCoefficient { 0.0f };
    float lowPassLeft { 0.0f };
    float lowPassRight { 0.0f };
    // For a ring source: the ring ran dry after the decoder said it finished.
    std::atomic<bool> const* sourceFinished { nullptr };
    // Set by the mixer when the voice finished by itself; the owner clears it.
    std::atomic<bool> ended { false };

    void Restart();
    void StartRamp(float to, uint32_t deviceRate);
    void SetLowPass(float cutoff, uint32_t deviceRate);
    [[nodiscard]] float RampRemaining() const;
    [[nodiscard]] uint32_t LengthMs() const;
    [[nodiscard]] uint32_t PositionMs() const;
    void SetPositionMs(uint32_t milliseconds);
};

// Mixes the playing voices into stereo at the device rate: linear resampling,
// volume and pan (at the centre both sides at the voice's volume), the ramp,
// the low-pass and the master level; clipped to 16 bits.
class Mixer {
public:
    explicit Mixer(uint32_t deviceRate);
    Mixer(Mixer const&) = delete;
    Mixer& operator=(Mixer const&) = delete;

    [[nodiscard]] uint32_t GetRate() const { return m_rate; }
    void SetMasterLevel(float level) { m_master = level; }
    [[nodiscard]] float GetMasterLevel() const { return m_master; }

    // The voices are the caller's and stay valid while mixed.
    void Mix(Voice* const* voices, size_t voiceCount, int16_t* stereo, size_t frames);

private:
    void MixVoice(Voice& voice, float* accumulator, size_t frames);

    uint32_t m_rate;
    float m_master { 1.0f };
    std::vector<float> m_accumulator;
    std::vector<int16_t> m_ringScratch;
};

} // namespace platform::audio
