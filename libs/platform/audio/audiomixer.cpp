/*
 * Mixes PCM voices into 16-bit stereo at the device's rate and holds the ring that brings decoded
 * streams to the mixer. Mix sums the playing voices as floats, then applies the master level and
 * clips. MixVoice splits the work into runs that do not cross the end of the source, and a
 * template chosen once per run keeps format tests out of the inner loop. The ring is synchronised
 * by its two counters alone, whereas the voices' plain fields rely on the device lock.
 */
#include "platform/audio/audiomixer.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

// One slot more than asked for is allocated and Writable holds it back, so exactly `frames` frames
// fit.
FrameRing::FrameRing(size_t frames)
    : m_data((frames + 1) * 2)
    , m_capacity(frames + 1)
{
}

// The counters are running totals, not indices: 1500 written and 1200 read leave 300. The acquire
// makes the samples behind the writer's count visible.
size_t FrameRing::Readable() const
{
    return m_tail.load(std::memory_order_acquire) - m_head.load(std::memory_order_relaxed);
}

size_t FrameRing::Writable() const
{
    return m_capacity - 1 - (m_tail.load(std::memory_order_relaxed) - m_head.load(std::memory_order_acquire));
}

size_t FrameRing::Write(int16_t const* frames, size_t count)
{
    size_t const tail = m_tail.load(std::memory_order_relaxed);
    count = std::min(count, Writable());
    for (size_t i = 0; i < count; ++i) {
        size_t const at = ((tail + i) % m_capacity) * 2;
        m_data[at] = frames[i * 2];
        m_data[at + 1] = frames[i * 2 + 1];
    }
    // Published after the copy, so the reader never sees a count that covers unwritten samples.
    m_tail.store(tail + count, std::memory_order_release);
    return count;
}

size_t FrameRing::Read(int16_t* frames, size_t count)
{
    size_t const head = m_head.load(std::memory_order_relaxed);
    count = std::min(count, Readable());
    for (size_t i = 0; i < count; ++i) {
        size_t const at = ((head + i) % m_capacity) * 2;
        frames[i * 2] = m_data[at];
        frames[i * 2 + 1] = m_data[at + 1];
    }
    // Released after the copy, as the writer may overwrite these slots from then on.
    m_head.store(head + count, std::memory_order_release);
    return count;
}

void FrameRing::Clear() { m_head.store(m_tail.load(std::memory_order_acquire), std::memory_order_release); }

// Leaves status, loop count, volume and ramp alone; the caller sets the voice playing. The filter
// memory is cleared so that the previous sound does not leak into the new one.
void Voice::Restart()
{
    position = 0.0;
    loopsDone = 0;
    lowPassLeft = lowPassRight = 0.0f;
    ended.store(false, std::memory_order_relaxed);
}

void Voice::StartRamp(float to, uint32_t deviceRate)
{
    // Starts from the level reached so far, so a ramp that replaces a running one makes no jump.
    // 500 ms at 48000 Hz are 24000 frames; a time below one frame sets the level at once.
    rampFrom = rampLevel;
    rampTo = to;
    rampFrames = rampTimeMs > 0.0f ? static_cast<uint32_t>(rampTimeMs * static_cast<float>(deviceRate) / 1000.0f) : 0;
    rampDone = 0;
    if (rampFrames == 0)
        rampLevel = to;
}

void Voice::SetLowPass(float cutoff, uint32_t deviceRate)
{
    lowPassCutoff = cutoff;
    // Written as a negation so that NaN also turns the filter off, as does a cutoff at or above
    // half the device rate.
    if (!(cutoff > 0.0f) || cutoff >= static_cast<float>(deviceRate) / 2.0f) {
        lowPassCoefficient = 0.0f;
        return;
    }
    // 1000 Hz at 48000 Hz gives 1 - exp(-0.1309), about 0.123: each output frame moves that share
    // of the way to its input.
    lowPassCoefficient
        = 1.0f - static_cast<float>(std::exp(-2.0 * 3.14159265358979 * static_cast<double>(cutoff) / deviceRate));
}

// The share of the ramp still to go: 6000 of 24000 frames done leaves 0.75.
float Voice::RampRemaining() const
{
    if (!rampInstalled || rampFrames == 0 || rampDone >= rampFrames)
        return 0.0f;
    return static_cast<float>(rampFrames - rampDone) / static_cast<float>(rampFrames);
}

uint32_t Voice::LengthMs() const
{
    if (source.rate == 0)
        return 0;
    // Widened first, as frames times 1000 passes 32 bits from about 4.3 million frames.
    return static_cast<uint32_t>(static_cast<uint64_t>(source.frames) * 1000u / source.rate);
}

uint32_t Voice::PositionMs() const
{
    if (source.rate == 0)
        return 0;
    return static_cast<uint32_t>(position * 1000.0 / source.rate);
}

void Voice::SetPositionMs(uint32_t milliseconds)
{
    // The position may fall between frames: 250 ms at 22050 Hz is 5512.5. Past the end it stops at
    // the end, where the next mix counts the pass as done.
    double const frame = static_cast<double>(milliseconds) * source.rate / 1000.0;
    position = std::min(frame, static_cast<double>(source.frames));
}

// A rate of 0 falls back to 44100, as MixVoice divides by it.
Mixer::Mixer(uint32_t deviceRate)
    : m_rate(deviceRate == 0 ? 44100 : deviceRate)
{
}

namespace {

    template<int Bits, int Channels> inline void Frame(uint8_t const* data, uint32_t index, float& left, float& right)
    {
        if constexpr (Bits == 16) {
            int16_t const* s = reinterpret_cast<int16_t const*>(data) + static_cast<size_t>(index) * Channels;
            left = s[0];
            right = Channels == 2 ? s[1] : s[0];
        } else {
            uint8_t const* s = data + static_cast<size_t>(index) * Channels;
            // Moves unsigned 8-bit, centred on 128, to the 16-bit scale: 0 becomes -32768 and 255
            // becomes 32512.
            left = static_cast<float>((static_cast<int>(s[0]) - 128) * 256);
            right = Channels == 2 ? static_cast<float>((static_cast<int>(s[1]) - 128) * 256) : left;
        }
    }

    // The gains of one MixVoice call, carried from run to run so that a ramp goes on across a loop
    // point.
    struct Gains {
        float level;
        float levelStep;
        uint32_t stepsLeft; // frames over which level changes by levelStep
        float panLeft;
        float panRight;
    };

    // Mixes `count` output frames of one pass of the source; every position of
    // the run lies below the source's end (the frame after the last is the last).
    template<int Bits, int Channels, bool LowPass>
    void MixRun(Voice& voice, Gains& gains, double step, float* out, size_t count)
    {
        uint8_t const* data = voice.source.data;
        // Needs at least one frame, or this would wrap around; MixVoice does not come here with an
        // empty source.
        uint32_t const last = voice.source.frames - 1;
        double position = voice.position;
        float level = gains.level;
        float lpl = voice.lowPassLeft;
        float lpr = voice.lowPassRight;
        float const a = voice.lowPassCoefficient;
        for (size_t i = 0; i < count; ++i) {
            uint32_t const index = static_cast<uint32_t>(position);
            float const frac = static_cast<float>(position - index);
            float l0, r0, l1, r1;
            Frame<Bits, Channels>(data, index, l0, r0);
            Frame<Bits, Channels>(data, index < last ? index + 1 : last, l1, r1);
            // Linear interpolation: at position 10.25 between samples 100 and 200 the result is
            // 125.
            float l = l0 + (l1 - l0) * frac;
            float r = r0 + (r1 - r0) * frac;
            // Filters after resampling, which is why the coefficient is computed from the device
            // rate.
            if constexpr (LowPass) {
                lpl += a * (l - lpl);
                lpr += a * (r - lpr);
                l = lpl;
                r = lpr;
            }
            out[i * 2] += l * level * gains.panLeft;
            out[i * 2 + 1] += r * level * gains.panRight;
            if (gains.stepsLeft != 0) {
                level += gains.levelStep;
                --gains.stepsLeft;
            }
            position += step;
        }
        voice.position = position;
        gains.level = level;
        voice.lowPassLeft = lpl;
        voice.lowPassRight = lpr;
    }

    template<int Bits, int Channels>
    void MixRunDispatch(Voice& voice, Gains& gains, double step, float* out, size_t count)
    {
        if (voice.lowPassCoefficient > 0.0f)
            MixRun<Bits, Channels, true>(voice, gains, step, out, count);
        else
            MixRun<Bits, Channels, false>(voice, gains, step, out, count);
    }

    void MixRunAny(Voice& voice, Gains& gains, double step, float* out, size_t count)
    {
        // Anything but 16 bits is read as 8-bit, and anything but two channels as mono.
        bool const wide = voice.source.bits == 16;
        bool const stereo = voice.source.channels == 2;
        if (wide && stereo)
            MixRunDispatch<16, 2>(voice, gains, step, out, count);
        else if (wide)
            MixRunDispatch<16, 1>(voice, gains, step, out, count);
        else if (stereo)
            MixRunDispatch<8, 2>(voice, gains, step, out, count);
        else
            MixRunDispatch<8, 1>(voice, gains, step, out, count);
    }

} // namespace

void Mixer::MixVoice(Voice& voice, float* accumulator, size_t frames)
{
    Gains gains {};
    // At pan 0.5 both sides are 1; at 0.25 the left stays 1 and the right falls to 0.5; at 0 the
    // right is silent.
    gains.panLeft = std::min(1.0f, 2.0f * (1.0f - voice.pan));
    gains.panRight = std::min(1.0f, 2.0f * voice.pan);
    if (voice.rampInstalled) {
        gains.level = voice.rampLevel;
        if (voice.rampDone < voice.rampFrames) {
            gains.stepsLeft = voice.rampFrames - voice.rampDone;
            gains.levelStep = (voice.rampTo - voice.rampFrom) / static_cast<float>(voice.rampFrames);
        }
    } else {
        gains.level = voice.volume;
    }
    // MixRun counts stepsLeft down, so the difference at the end tells how far the ramp moved.
    uint32_t const stepsBefore = gains.stepsLeft;

    if (voice.source.ring != nullptr) {
        m_ringScratch.resize(frames * 2);
        size_t const got = voice.source.ring->Read(m_ringScratch.data(), frames);
        if (got != 0) {
            // The frames read are passed off as a memory image for one run with step 1.0, so a
            // ring must hold frames at the device's rate. Restoring the source brings back the
            // ring and drops the scratch pointer.
            PcmSource const saved = voice.source;
            voice.source.data = reinterpret_cast<uint8_t const*>(m_ringScratch.data());
            voice.source.frames = static_cast<uint32_t>(got);
            voice.source.bits = 16;
            voice.source.channels = 2;
            voice.position = 0.0;
            MixRunAny(voice, gains, 1.0, accumulator, got);
            voice.source = saved;
            voice.position = 0.0;
        }
        // A dry ring alone is only an underrun and leaves silence. The finished flag is read
        // before the ring is checked again, so frames written after the Read above still get
        // played.
        if (got < frames && voice.sourceFinished != nullptr && voice.sourceFinished->load(std::memory_order_acquire)
            && voice.source.ring->Readable() == 0) {
            voice.status = Voice::Done;
            voice.ended.store(true, std::memory_order_release);
        }
    } else if (voice.source.frames != 0 && voice.source.rate != 0) {
        double const step = static_cast<double>(voice.source.rate) / m_rate;
        size_t done = 0;
        while (done < frames) {
            double const left = static_cast<double>(voice.source.frames) - voice.position;
            if (left <= 0.0) {
                ++voice.loopsDone;
                if (voice.loopCount != 0 && voice.loopsDone >= voice.loopCount) {
                    voice.status = Voice::Done;
                    // Held at the end so that PositionMs reports the full length.
                    voice.position = static_cast<double>(voice.source.frames);
                    voice.ended.store(true, std::memory_order_release);
                    break;
                }
                // Keeps the overshoot, so loops stay in time: with 1000 frames, 1000.4 continues
                // at 0.4.
                voice.position -= static_cast<double>(voice.source.frames);
                if (voice.position < 0.0)
                    voice.position = 0.0;
                continue;
            }
            // The output frames left in this pass: from position 7.5 of 10 with step 1 these are
            // 7.5, 8.5 and 9.5, thus 3.
            size_t run = static_cast<size_t>(std::ceil(left / step));
            // Every position of the run stays below the end, rounding included,
            // so that the inner loop needs no clamp of its own.
            double const end = static_cast<double>(voice.source.frames) - 1e-6;
            while (run > 1 && voice.position + static_cast<double>(run - 1) * step >= end)
                --run;
            // At least one frame, so the loop always advances even when the position is a hair
            // before the end.
            run = std::max<size_t>(1, std::min(run, frames - done));
            MixRunAny(voice, gains, step, accumulator + done * 2, run);
            done += run;
        }
    } else {
        // Without frames or a rate there is nothing to play, so the voice ends at once.
        voice.status = Voice::Done;
        voice.ended.store(true, std::memory_order_release);
    }

    if (voice.rampInstalled) {
        voice.rampDone += stepsBefore - gains.stepsLeft;
        // Takes the exact target at the end, as the summed float steps may miss it slightly.
        voice.rampLevel = voice.rampDone >= voice.rampFrames ? voice.rampTo : gains.level;
    }
}

void Mixer::Mix(Voice* const* voices, size_t voiceCount, int16_t* stereo, size_t frames)
{
    m_accumulator.assign(frames * 2, 0.0f);
    for (size_t v = 0; v < voiceCount; ++v) {
        Voice* voice = voices[v];
        if (voice != nullptr && voice->status == Voice::Playing)
            MixVoice(*voice, m_accumulator.data(), frames);
    }
    float const master = m_master;
    // Clipping comes after the master level: 30000 + 20000 at master 0.5 gives 25000 and survives
    // intact.
    for (size_t i = 0; i < frames * 2; ++i) {
        float const value = m_accumulator[i] * master;
        stereo[i] = static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
    }
}

} // namespace platform::audio
