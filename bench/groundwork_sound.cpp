// The mixer beside a plain scalar loop of the same mix: ten voices, half of
// them resampled from 22050 Hz mono, half 44100 Hz stereo, every other one
// under a running volume ramp, mixed in blocks of 1024 frames into 44.1 kHz
// stereo as the audio callback does. The real-time share is the time of a
// block over its 23.2 ms of sound.
#include "platform/audio/audiomixer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Mixes the same ten sounds block by block, once through platform::audio::Mixer and once through a
// hand-written loop, and reports the cost of a block as a share of its playing time. Sounds()
// generates the waves on first use, ahead of the timed loops, and keeps them until exit, so both
// benchmarks can read the samples in place through pointers.
constexpr uint32_t DeviceRate = 44100;
constexpr size_t Block = 1024;
constexpr int VoiceCount = 10;

// Stereo samples are interleaved, so the number of frames is samples.size() / channels.
struct Sound {
    std::vector<int16_t> samples;
    uint32_t rate;
    int channels;
};

std::vector<Sound> MakeSounds()
{
    std::vector<Sound> sounds;
    for (int v = 0; v < VoiceCount; ++v) {
        Sound sound;
        sound.rate = v % 2 ? 22050 : 44100;
        sound.channels = v % 2 ? 1 : 2;
        // Four seconds of sound: 88,200 frames at 22050 Hz or 176,400 at 44100 Hz.
        size_t const frames = sound.rate * 4;
        // The phase follows the sample index, so the two channels of a stereo frame are
        // neighbouring points of one wave.
        for (size_t i = 0; i < frames * static_cast<size_t>(sound.channels); ++i)
            sound.samples.push_back(static_cast<int16_t>(8000.0 * std::sin(0.01 * static_cast<double>(i) * (v + 1))));
        sounds.push_back(std::move(sound));
    }
    return sounds;
}

std::vector<Sound> const& Sounds()
{
    static std::vector<Sound> const sounds = MakeSounds();
    return sounds;
}

void MixerBlock(benchmark::State& state)
{
    std::vector<std::unique_ptr<platform::audio::Voice>> voices;
    std::vector<platform::audio::Voice*> pointers;
    for (int v = 0; v < VoiceCount; ++v) {
        Sound const& sound = Sounds()[static_cast<size_t>(v)];
        auto voice = std::make_unique<platform::audio::Voice>();
        voice->source.data = reinterpret_cast<uint8_t const*>(sound.samples.data());
        voice->source.frames = static_cast<uint32_t>(sound.samples.size() / static_cast<size_t>(sound.channels));
        voice->source.rate = sound.rate;
        voice->source.bits = 16;
        voice->source.channels = sound.channels;
        voice->loopCount = 0;
        voice->volume = 0.5f;
        voice->pan = 0.1f * static_cast<float>(v);
        voice->status = platform::audio::Voice::Playing;
        if (v % 2 == 0) {
            voice->rampInstalled = true;
            voice->rampLevel = 1.0f;
            // 1e9 ms is a million seconds, so the ramp does not run out during the benchmark.
            voice->rampTimeMs = 1e9f;
            voice->StartRamp(0.0f, DeviceRate);
        }
        // The raw pointer is taken before the move below empties voice; the Voice itself stays
        // where it is when the vector grows.
        pointers.push_back(voice.get());
        voices.push_back(std::move(voice));
    }
    platform::audio::Mixer mixer(DeviceRate);
    std::vector<int16_t> out(Block * 2);
    for (auto _ : state) {
        mixer.Mix(pointers.data(), pointers.size(), out.data(), Block);
        benchmark::DoNotOptimize(out.data());
    }
    // The flags turn this into time / (iterations * 0.0232 s): a block mixed in 0.0232 ms shows
    // 0.001, and a value below 1 is faster than playback.
    state.counters["realtime_share"] = benchmark::Counter(static_cast<double>(Block) / DeviceRate,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(MixerBlock);

// The same mix written as one straightforward loop per voice and frame.
void ScalarLoopBlock(benchmark::State& state)
{
    struct Plain {
        Sound const* sound;
        double position { 0.0 };
        // Source frames per output frame: 0.5 for 22050 Hz, 1 for 44100 Hz.
        double step;
        float level;
        float levelStep;
        float left;
        float right;
    };
    std::vector<Plain> voices;
    for (int v = 0; v < VoiceCount; ++v) {
        Sound const& sound = Sounds()[static_cast<size_t>(v)];
        float const pan = 0.1f * static_cast<float>(v);
        // The centre pan 0.5 gives both sides full gain, and moving away lowers only the far side:
        // voice 3 (pan 0.3) gets left 1 and right 0.6.
        voices.push_back({ &sound, 0.0, static_cast<double>(sound.rate) / DeviceRate, v % 2 == 0 ? 1.0f : 0.5f,
            v % 2 == 0 ? -1.0f / (1e6f * DeviceRate) : 0.0f, std::min(1.0f, 2.0f * (1.0f - pan)),
            std::min(1.0f, 2.0f * pan) });
    }
    std::vector<float> accumulator(Block * 2);
    std::vector<int16_t> out(Block * 2);
    for (auto _ : state) {
        // The voices add into this buffer, so the previous block has to be cleared first.
        std::fill(accumulator.begin(), accumulator.end(), 0.0f);
        // Taken by reference, so that position and level carry over into the next block.
        for (Plain& voice : voices) {
            Sound const& sound = *voice.sound;
            size_t const frames = sound.samples.size() / static_cast<size_t>(sound.channels);
            for (size_t i = 0; i < Block; ++i) {
                // One subtraction is enough because a step is at most 1, and it keeps the fraction
                // of the position.
                if (voice.position >= static_cast<double>(frames))
                    voice.position -= static_cast<double>(frames);
                size_t const index = static_cast<size_t>(voice.position);
                // The last frame has no successor and is interpolated with itself, which keeps the
                // read inside the samples.
                size_t const next = std::min(index + 1, frames - 1);
                float const frac = static_cast<float>(voice.position - static_cast<double>(index));
                int const c = sound.channels;
                float const l0 = sound.samples[index * c];
                float const l1 = sound.samples[next * c];
                // c - 1 is 0 for mono, so the right side reads the same sample as the left; for
                // stereo it is 1.
                float const r0 = sound.samples[index * c + (c - 1)];
                float const r1 = sound.samples[next * c + (c - 1)];
                accumulator[i * 2] += (l0 + (l1 - l0) * frac) * voice.level * voice.left;
                accumulator[i * 2 + 1] += (r0 + (r1 - r0) * frac) * voice.level * voice.right;
                voice.level += voice.levelStep;
                voice.position += voice.step;
            }
        }
        // Left gains add up to 6.1, so peaks of 8000 could meet at 48,800; converting that to
        // int16_t without the clamp would be out of range.
        for (size_t i = 0; i < Block * 2; ++i)
            out[i] = static_cast<int16_t>(std::clamp(accumulator[i], -32768.0f, 32767.0f));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime_share"] = benchmark::Counter(static_cast<double>(Block) / DeviceRate,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ScalarLoopBlock);

} // namespace
