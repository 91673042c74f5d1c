#pragma once

#include "platform/audio/audio.h"
#include "platform/audio/audiodecoder.h"
#include "platform/audio/audiomixer.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The inside of the sound library, shared by its sources; nothing outside
// libs/platform includes this.
namespace platform {

struct MidiDriver;

struct SampleVoice {
    DigitalDriver* driver { nullptr };
    audio::Voice voice;
    bool allocated { false };
    bool ofStream { false };
};

struct AudioStream {
    DigitalDriver* driver { nullptr };
    SampleVoice sample;
    std::vector<uint8_t> file;
    std::unique_ptr<audio::AudioDecoder> decoder;
    std::unique_ptr<audio::FrameRing> ring;
    std::thread worker;
    std::atomic<bool> quit { false };
    std::atomic<bool> finished { false };
    std::atomic<int32_t> loopCount { 1 };
    int32_t loopsDone { 0 };
    std::atomic<uint64_t> framesWritten { 0 };
    std::atomic<AILSTREAMCB> callback { nullptr };
    bool callbackSent { false };
    std::array<intptr_t, 8> userData {};

    void StopWorker();
    void StartWorker(uint64_t skipFrames);
    void Decode(uint64_t skipFrames);
};

struct DigitalDriver {
    uint32_t device { 0 };
    uint32_t rate { 0 };
    int bits { 16 };
    int channels { 2 };
    audio::Mixer mixer;
    std::array<SampleVoice, 10> voices;
    std::vector<AudioStream*> streams;
    std::vector<MidiDriver*> midiDrivers;
    std::vector<audio::Voice*> playing;
    std::vector<int16_t> stereo;

    explicit DigitalDriver(uint32_t deviceRate)
        : mixer(deviceRate)
    {
        for (SampleVoice& v : voices)
            v.driver = this;
    }
};

// Holds the device's lock so that the mixer does not run meanwhile.
class DeviceLock {
public:
    explicit DeviceLock(DigitalDriver* driver);
    ~DeviceLock();
    DeviceLock(DeviceLock const&) = delete;
    DeviceLock& operator=(DeviceLock const&) = delete;

private:
    uint32_t m_device;
};

namespace audio {
    // On the audio thread, before mixing: renders the synthesisers that play
    // into their voices and adds those to `playing`.
    void RenderMidi(DigitalDriver& driver, size_t frames);
    // After mixing: the sequences that ended call their callbacks.
    void NotifyMidiEnds(DigitalDriver& driver);
    // When the digital driver closes first.
    void DetachMidi(DigitalDriver& driver);
} // namespace audio

} // namespace platform
