/*
 * Plays sounds through SDL behind the AIL_ functions. A driver owns one SDL device whose callback,
 * MixInto, gathers the playing voices, mixes them to 16-bit stereo and converts the result to the
 * device's format. Samples play from wave data in memory; a stream has a worker thread that
 * decodes a compressed file ahead into a ring, which its voice reads. Voice state is shared with
 * the callback and is changed under DeviceLock, while worker and callers exchange atomics. A
 * stream's worker is stopped and restarted outside that lock, with its voice not playing.
 */
#include "platform/audio/audio.h"
#include "platform/audio/audiodecoder.h"
#include "platform/audio/audiodriver.h"
#include "platform/audio/audioerror.h"
#include "platform/audio/audiomixer.h"
#include "platform/file/nativefile.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

constexpr char const RampFilterName[] = "Volume Ramp Filter";
constexpr HPROVIDER RampFilterProvider = 1;

// Keeps MixInto from running while it lives, since SDL holds the same device lock around the
// callback. A null driver, or one whose device is already 0, gives a lock that does nothing, so
// handles that outlive their driver still pass through here.
DeviceLock::DeviceLock(DigitalDriver* driver)
    : m_device(driver != nullptr ? driver->device : 0)
{
    if (m_device != 0)
        SDL_LockAudioDevice(m_device);
}

DeviceLock::~DeviceLock()
{
    if (m_device != 0)
        SDL_UnlockAudioDevice(m_device);
}

namespace {

    // Read by AIL_open_digital_driver before it touches SDL; a filter that returns true makes the
    // open fail for that rate and bit depth.
    std::atomic<AudioFormatFilter> s_refusedFormats { nullptr };

    // SDL's audio callback: fills `out` with the next `bytes` bytes. It runs on SDL's thread with
    // the device locked, so anything slow here, or in a caller holding a DeviceLock, can make the
    // sound break up.
    void MixInto(void* userData, Uint8* out, int bytes)
    {
        auto* driver = static_cast<DigitalDriver*>(userData);
        // The buffer size is in bytes, the mixer counts frames: 4096 bytes of 16-bit stereo are
        // 4096 / (2 * 2) = 1024 frames.
        size_t const frameBytes = static_cast<size_t>(driver->channels) * (driver->bits / 8);
        size_t const frames = static_cast<size_t>(bytes) / frameBytes;
        // Rebuilt on every call, so a change of status made under the lock takes effect with the
        // next buffer. The vector is kept in the driver so that its storage can be reused.
        driver->playing.clear();
        for (SampleVoice& v : driver->voices)
            if (v.allocated && v.voice.status == audio::Voice::Playing)
                driver->playing.push_back(&v.voice);
        for (AudioStream* s : driver->streams)
            if (s->sample.voice.status == audio::Voice::Playing)
                driver->playing.push_back(&s->sample.voice);
        audio::RenderMidi(*driver, frames);
        driver->stereo.resize(frames * 2);
        driver->mixer.Mix(driver->playing.data(), driver->playing.size(), driver->stereo.data(), frames);
        int16_t const* mixed = driver->stereo.data();
        for (size_t i = 0; i < frames; ++i) {
            int const left = mixed[i * 2];
            int const right = mixed[i * 2 + 1];
            if (driver->bits == 16) {
                auto* target = reinterpret_cast<int16_t*>(out) + i * static_cast<size_t>(driver->channels);
                if (driver->channels == 2) {
                    target[0] = static_cast<int16_t>(left);
                    target[1] = static_cast<int16_t>(right);
                } else {
                    // The sum is formed in int, so two channels at 32767 give 65534 and halve back
                    // to 32767 without overflow.
                    target[0] = static_cast<int16_t>((left + right) / 2);
                }
            } else {
                uint8_t* target = out + i * static_cast<size_t>(driver->channels);
                if (driver->channels == 2) {
                    // Unsigned 8-bit sound has its silence at 128: -32768 becomes 0, 0 becomes 128
                    // and 32767 becomes 127 + 128 = 255.
                    target[0] = static_cast<uint8_t>((left >> 8) + 128);
                    target[1] = static_cast<uint8_t>((right >> 8) + 128);
                } else {
                    target[0] = static_cast<uint8_t>((((left + right) / 2) >> 8) + 128);
                }
            }
        }
        // The end callbacks only set flags of their owners.
        for (AudioStream* s : driver->streams) {
            // The end is reported once per start: callbackSent stays set until AIL_start_stream or
            // AIL_set_stream_ms_position clears it. It is set even when no callback is registered,
            // so one registered later is not called for an end already passed. A callback must not
            // open or close streams, which would change driver->streams under this loop.
            if (!s->callbackSent && s->sample.voice.ended.load(std::memory_order_acquire)) {
                s->callbackSent = true;
                if (AILSTREAMCB callback = s->callback.load(std::memory_order_acquire))
                    callback(s);
            }
        }
        audio::NotifyMidiEnds(*driver);
    }

    std::atomic<AudioDiagnosticHandler> s_diagnostics { nullptr };

    // ALSA's own report, in the form its default handler prints to stderr.
    void RouteSystemLibraryLine(char const* file, int line, char const* function, int error, char const* format, ...)
    {
        // Without a handler the line is dropped, not printed.
        AudioDiagnosticHandler const handler = s_diagnostics.load();
        if (handler == nullptr)
            return;
        // vsnprintf cuts a longer message to 511 characters and still terminates it.
        char text[512];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        std::string report = "ALSA lib " + std::string(file ? file : "?") + ":" + std::to_string(line) + ":("
            + (function ? function : "?") + ") " + text;
        // Error 0 means there is no system error to name; otherwise its text is appended after a
        // colon.
        if (error != 0)
            report += std::string(": ") + snd_strerror(error);
        handler(report.c_str());
    }

    // While alive, what ALSA reports goes to the diagnostic handler. ALSA
    // keeps one handler for the process: it is ours only while a device is
    // looked for, on the thread that opens the driver.
    class SystemLibraryReports {
    public:
        SystemLibraryReports()
            : m_previous(snd_lib_error)
        {
            snd_lib_error_set_handler(&RouteSystemLibraryLine);
        }
        ~SystemLibraryReports() { snd_lib_error_set_handler(m_previous); }
        SystemLibraryReports(SystemLibraryReports const&) = delete;
        SystemLibraryReports& operator=(SystemLibraryReports const&) = delete;

    private:
        snd_lib_error_handler_t m_previous;
    };

    // The device of the SDL audio driver in use, the audio subsystem held
    // while it is open; 0 when none opens.
    SDL_AudioDeviceID OpenDevice(SDL_AudioSpec const& want, SDL_AudioSpec& have)
    {
        SystemLibraryReports const reports;
        // SDL counts these calls. A failed open gives its count back below; a successful one keeps
        // it until AIL_close_digital_driver calls SDL_QuitSubSystem.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return 0;
        // The last argument, 0, allows no change of format: SDL converts if the hardware differs,
        // so the callback is asked for exactly what `want` says and MixInto can rely on the
        // driver's own bits and channels.
        SDL_AudioDeviceID const device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return device;
    }

    // A machine without a sound device runs as one with a silent device:
    // SDL's dummy output takes the sound. A driver named in SDL_AUDIODRIVER is
    // the user's choice and gets no stand-in.
    SDL_AudioDeviceID OpenDummyDevice(SDL_AudioSpec const& want, SDL_AudioSpec& have)
    {
        char const* const chosen = SDL_getenv("SDL_AUDIODRIVER");
        // An empty variable counts as not set.
        if (chosen != nullptr && *chosen != '\0')
            return 0;
        // The hint is read when the audio subsystem starts, which is why OpenDevice has to let go
        // of the subsystem after a failure. It is reset right after the attempt, so a later open
        // looks for a real device again.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        SDL_AudioDeviceID const device = OpenDevice(want, have);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (device != 0)
            std::fputs("platform audio: no sound device opens; the sound goes to SDL's dummy output\n", stderr);
        return device;
    }

    // NaN needs its own test: it compares false with both bounds, so std::clamp would hand it
    // through into the mixer.
    float Clamp01(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

} // namespace

void SetRefusedAudioFormatsForTesting(AudioFormatFilter refuse) { s_refusedFormats.store(refuse); }

void SetAudioDiagnosticHandler(AudioDiagnosticHandler handler) { s_diagnostics.store(handler); }

void AIL_set_redist_directory(char const* /*directory*/) { }

// Nothing is set up here: the audio subsystem is taken when a driver is opened and returned when
// it is closed.
int32_t AIL_startup() { return 1; }

// Closes nothing; each open driver still has to go through AIL_close_digital_driver.
void AIL_shutdown() { }

int32_t AIL_set_preference(uint32_t /*number*/, int32_t /*value*/) { return 0; }

char const* AIL_last_error() { return audio::LastFailure(); }

// Returns a driver that is already running, or null after recording the failure. Only 8 or 16 bits
// and one or two channels pass, the formats MixInto can write.
HDIGDRIVER AIL_open_digital_driver(uint32_t rate, int32_t bits, int32_t channels, uint32_t /*flags*/)
{
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate == 0)
        return audio::Fail("AIL_open_digital_driver: format not supported"), nullptr;
    AudioFormatFilter const refuse = s_refusedFormats.load();
    if (refuse != nullptr && refuse(rate, bits))
        return audio::Fail("AIL_open_digital_driver: format refused by the device"), nullptr;
    auto driver = std::make_unique<DigitalDriver>(rate);
    driver->rate = rate;
    driver->bits = bits;
    driver->channels = channels;
    SDL_AudioSpec want {};
    want.freq = static_cast<int>(rate);
    want.format = bits == 16 ? AUDIO_S16SYS : AUDIO_U8;
    want.channels = static_cast<Uint8>(channels);
    // Frames per callback, and so the grain of each change: about 21 ms at 48,000 Hz, about 46 ms
    // at 22,050 Hz.
    want.samples = 1024;
    want.callback = &MixInto;
    // The callback keeps this raw address, so the driver has to stay where it is until the device
    // is closed.
    want.userdata = driver.get();
    SDL_AudioSpec have {};
    driver->device = OpenDevice(want, have);
    if (driver->device == 0)
        driver->device = OpenDummyDevice(want, have);
    if (driver->device == 0)
        return audio::Fail("AIL_open_digital_driver: the device cannot be opened"), nullptr;
    // SDL opens devices paused; callbacks begin only here, once the driver is filled in.
    SDL_PauseAudioDevice(driver->device, 0);
    return driver.release();
}

// The order matters: once SDL_CloseAudioDevice returns, the callback no longer runs, so the lists
// below need no lock. Sample handles point into driver->voices and must not be used afterwards.
void AIL_close_digital_driver(HDIGDRIVER driver)
{
    if (driver == nullptr)
        return;
    SDL_CloseAudioDevice(driver->device);
    driver->device = 0;
    audio::DetachMidi(*driver);
    // Streams belong to their callers and outlive the driver. The worker stops first because
    // Decode reads the driver; the cleared pointers then make a later start or seek do nothing,
    // and AIL_close_stream still frees the stream.
    for (AudioStream* stream : driver->streams) {
        stream->StopWorker();
        stream->driver = nullptr;
        stream->sample.driver = nullptr;
    }
    delete driver;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

uint32_t AIL_digital_driver_rate(HDIGDRIVER driver) { return driver != nullptr ? driver->rate : 0; }

void AIL_set_digital_master_volume_level(HDIGDRIVER driver, float level)
{
    if (driver == nullptr)
        return;
    DeviceLock lock(driver);
    driver->mixer.SetMasterLevel(Clamp01(level));
}

float AIL_digital_master_volume_level(HDIGDRIVER driver)
{
    if (driver == nullptr)
        return 0.0f;
    DeviceLock lock(driver);
    return driver->mixer.GetMasterLevel();
}

// Hands out the first free voice, reset to defaults because an earlier owner may have left its
// settings: full volume, centred, one pass, no ramp and no low-pass. Null when every voice is
// taken.
HSAMPLE AIL_allocate_sample_handle(HDIGDRIVER driver)
{
    if (driver == nullptr)
        return nullptr;
    DeviceLock lock(driver);
    for (SampleVoice& v : driver->voices) {
        if (!v.allocated) {
            v.allocated = true;
            v.voice.status = audio::Voice::Done;
            v.voice.source = {};
            v.voice.volume = 1.0f;
            v.voice.pan = 0.5f;
            v.voice.loopCount = 1;
            v.voice.rampInstalled = false;
            v.voice.SetLowPass(0.0f, driver->rate);
            return &v;
        }
    }
    audio::Fail("AIL_allocate_sample_handle: all voices are in use");
    return nullptr;
}

void AIL_release_sample_handle(HSAMPLE sample)
{
    // A stream's sample is part of the stream and is freed with it, not here.
    if (sample == nullptr || sample->ofStream)
        return;
    DeviceLock lock(sample->driver);
    sample->voice.status = audio::Voice::Done;
    // Cleared under the lock, so once this function returns the callback no longer finds the
    // caller's wave data in this voice.
    sample->voice.source = {};
    sample->allocated = false;
}

// Attaches a PCM wave image without starting it. Loop count and ramp filter are reset, so they
// have to be set after this call; volume and pan are kept.
int32_t AIL_set_sample_file(HSAMPLE sample, void const* image, uint32_t size, int32_t /*block*/)
{
    if (sample == nullptr || sample->ofStream || image == nullptr)
        return 0;
    AILSOUNDINFO info;
    if (!AIL_WAV_info(image, size, &info) || info.format != WAVE_FORMAT_PCM || info.samples == 0)
        return audio::Fail("AIL_set_sample_file: not a PCM wave image"), 0;
    DeviceLock lock(sample->driver);
    audio::Voice& v = sample->voice;
    v.status = audio::Voice::Done;
    v.source = {};
    // Only the pointer is stored, no samples are copied: the wave data has to stay valid until the
    // voice is released or given another file.
    v.source.data = static_cast<uint8_t const*>(info.data);
    v.source.frames = info.samples;
    v.source.rate = info.rate;
    v.source.bits = info.bits;
    v.source.channels = info.channels;
    v.loopCount = 1;
    v.rampInstalled = false;
    v.Restart();
    return 1;
}

void AIL_set_sample_volume_pan(HSAMPLE sample, float volume, float pan)
{
    if (sample == nullptr)
        return;
    DeviceLock lock(sample->driver);
    sample->voice.volume = Clamp01(volume);
    sample->voice.pan = Clamp01(pan);
}

void AIL_sample_volume_pan(HSAMPLE sample, float* volume, float* pan)
{
    if (sample == nullptr)
        return;
    DeviceLock lock(sample->driver);
    if (volume != nullptr)
        *volume = sample->voice.volume;
    if (pan != nullptr)
        *pan = sample->voice.pan;
}

void AIL_set_sample_loop_count(HSAMPLE sample, int32_t count)
{
    if (sample == nullptr)
        return;
    DeviceLock lock(sample->driver);
    sample->voice.loopCount = std::max(0, count);
}

int32_t AIL_sample_loop_count(HSAMPLE sample)
{
    if (sample == nullptr)
        return 0;
    DeviceLock lock(sample->driver);
    return sample->voice.loopCount;
}

// Plays from the beginning, unlike AIL_resume_sample, which continues a stopped voice where it
// was.
void AIL_start_sample(HSAMPLE sample)
{
    if (sample == nullptr || sample->ofStream || sample->voice.source.data == nullptr)
        return;
    DeviceLock lock(sample->driver);
    sample->voice.Restart();
    sample->voice.status = audio::Voice::Playing;
}

void AIL_stop_sample(HSAMPLE sample)
{
    if (sample == nullptr)
        return;
    DeviceLock lock(sample->driver);
    // Only a playing voice can become Stopped. One that is Done stays Done, so a later resume does
    // not bring a finished sound back.
    if (sample->voice.status == audio::Voice::Playing)
        sample->voice.status = audio::Voice::Stopped;
}

void AIL_resume_sample(HSAMPLE sample)
{
    if (sample == nullptr)
        return;
    DeviceLock lock(sample->driver);
    if (sample->voice.status == audio::Voice::Stopped)
        sample->voice.status = audio::Voice::Playing;
}

void AIL_end_sample(HSAMPLE sample)
{
    if (sample == nullptr)
        return;
    DeviceLock lock(sample->driver);
    sample->voice.status = audio::Voice::Done;
}

uint32_t AIL_sample_status(HSAMPLE sample)
{
    if (sample == nullptr)
        return SMP_DONE;
    DeviceLock lock(sample->driver);
    return sample->voice.status;
}

void AIL_sample_ms_position(HSAMPLE sample, int32_t* total, int32_t* current)
{
    uint32_t length = 0;
    uint32_t position = 0;
    if (sample != nullptr) {
        DeviceLock lock(sample->driver);
        length = sample->voice.LengthMs();
        // Capped at the length, so a caller never sees a position beyond the end.
        position = std::min(sample->voice.PositionMs(), length);
    }
    if (total != nullptr)
        *total = static_cast<int32_t>(length);
    if (current != nullptr)
        *current = static_cast<int32_t>(position);
}

void AIL_set_sample_ms_position(HSAMPLE sample, int32_t milliseconds)
{
    if (sample == nullptr || sample->ofStream)
        return;
    DeviceLock lock(sample->driver);
    sample->voice.SetPositionMs(static_cast<uint32_t>(std::max(0, milliseconds)));
}

void AIL_set_sample_low_pass_cut_off(HSAMPLE sample, float cutoff)
{
    // The filter depends on the device rate, so there is nothing to compute without a driver.
    if (sample == nullptr || sample->driver == nullptr)
        return;
    DeviceLock lock(sample->driver);
    sample->voice.SetLowPass(cutoff, sample->driver->rate);
}

int32_t AIL_find_filter(char const* name, HPROVIDER* provider)
{
    if (name == nullptr || std::strcmp(name, RampFilterName) != 0)
        return 0;
    if (provider != nullptr)
        *provider = RampFilterProvider;
    return 1;
}

// Installs the ramp filter on stage 1, or removes it when given any other provider. Other stages
// are ignored.
void AIL_set_sample_processor(HSAMPLE sample, int32_t stage, HPROVIDER provider)
{
    if (sample == nullptr || stage != 1)
        return;
    DeviceLock lock(sample->driver);
    audio::Voice& v = sample->voice;
    bool const install = provider == RampFilterProvider;
    if (install && !v.rampInstalled) {
        // The ramp starts out resting at the current volume, so installing it causes no jump.
        // Installing it a second time skips this and leaves a running ramp alone.
        v.rampLevel = v.rampTo = v.rampFrom = v.volume;
        v.rampFrames = v.rampDone = 0;
        v.rampTimeMs = 0.0f;
    }
    v.rampInstalled = install;
}

// Reads and optionally writes one float property of the ramp filter: `before` gets the old value,
// `value` supplies a new one, `after` gets the result, and each may be null. Returns 0 when the
// filter is not installed or the name is unknown.
int32_t AIL_sample_stage_property(
    HSAMPLE sample, int32_t stage, char const* name, void* before, void const* value, void* after)
{
    if (sample == nullptr || stage != 1 || name == nullptr || sample->driver == nullptr)
        return 0;
    DeviceLock lock(sample->driver);
    audio::Voice& v = sample->voice;
    if (!v.rampInstalled)
        return 0;
    float* field = nullptr;
    // "Ramp At" is answered from this local copy, so it can be read but not set; a value passed
    // for it is ignored and the call still returns 1.
    float remaining = v.RampRemaining();
    if (std::strcmp(name, "Ramp To") == 0)
        field = &v.rampTo;
    else if (std::strcmp(name, "Ramp Time") == 0)
        field = &v.rampTimeMs;
    else if (std::strcmp(name, "Ramp At") == 0)
        field = &remaining;
    else
        return 0;
    if (before != nullptr)
        std::memcpy(before, field, sizeof(float));
    if (value != nullptr && field != &remaining) {
        float incoming = 0.0f;
        std::memcpy(&incoming, value, sizeof(float));
        if (field == &v.rampTo) {
            // Writing "Ramp To" starts a ramp at once, while "Ramp Time" is merely stored.
            // StartRamp is not passed a time, so callers set "Ramp Time" first.
            v.StartRamp(Clamp01(incoming), sample->driver->rate);
        } else {
            v.rampTimeMs = std::isnan(incoming) ? 0.0f : std::max(0.0f, incoming);
        }
    }
    if (after != nullptr)
        std::memcpy(after, field, sizeof(float));
    return 1;
}

// Streams.

void AudioStream::StopWorker()
{
    if (worker.joinable()) {
        quit.store(true, std::memory_order_release);
        worker.join();
    }
    // Lowered again, or the next worker would leave its loop at once.
    quit.store(false, std::memory_order_release);
}

// Restarts decoding from the beginning of the file, dropping skipFrames source frames. The voice
// must not be playing: the ring is cleared here, and the callback could otherwise be reading it.
void AudioStream::StartWorker(uint64_t skipFrames)
{
    StopWorker();
    ring->Clear();
    finished.store(false, std::memory_order_release);
    loopsDone = 0;
    framesWritten.store(0, std::memory_order_release);
    decoder->Rewind();
    worker = std::thread([this, skipFrames] { Decode(skipFrames); });
}

// The worker: decodes ahead, resamples to the device's rate and fills the ring.
void AudioStream::Decode(uint64_t skipFrames)
{
    uint32_t const sourceRate = decoder->Rate();
    uint32_t const targetRate = driver != nullptr ? driver->rate : sourceRate;
    int const channels = decoder->Channels();
    double const step = static_cast<double>(sourceRate) / targetRate;
    constexpr size_t Block = 1024;
    std::vector<int16_t> in(Block * static_cast<size_t>(channels));
    std::vector<int16_t> out;
    // The most frames one block can yield, with a little room: from 22,050 to 44,100 Hz the step
    // is 0.5, giving 1024 / 0.5 + 4 = 2052.
    size_t const maxOut = static_cast<size_t>(Block / step) + 4;
    out.reserve(maxOut * 2);
    int16_t prevLeft = 0;
    int16_t prevRight = 0;
    double t = 0.0; // position relative to the current block; -1 is the previous frame
    bool first = true;
    while (!quit.load(std::memory_order_acquire)) {
        // Waits until a whole block's output fits, so the write below is never partial. The ring
        // has to hold at least maxOut frames, or the worker would wait here for good.
        if (ring->Writable() < maxOut) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        size_t frames = decoder->Read(in.data(), Block);
        if (frames == 0) {
            ++loopsDone;
            int32_t const loops = loopCount.load(std::memory_order_acquire);
            // A count of 0 repeats without end; 3 rewinds twice and stops when loopsDone reaches
            // 3. The count is read afresh each time, so it can be changed while playing.
            if ((loops == 0 || loopsDone < loops) && decoder->Rewind())
                continue;
            // Stored after the last ring write and with release order, so a reader that sees it
            // set also sees every frame written.
            finished.store(true, std::memory_order_release);
            return;
        }
        if (skipFrames != 0) {
            // A skip may span blocks: with 1500 frames to drop, the first block of 1024 goes
            // entirely, then 476 of the second, whose remaining 548 move to the front.
            size_t const skip = static_cast<size_t>(std::min<uint64_t>(skipFrames, frames));
            skipFrames -= skip;
            if (skip == frames)
                continue;
            std::memmove(in.data(), in.data() + skip * static_cast<size_t>(channels),
                (frames - skip) * static_cast<size_t>(channels) * 2);
            frames -= skip;
        }
        auto left = [&](size_t i) { return in[i * static_cast<size_t>(channels)]; };
        // Mono sources give the same sample on both sides, so the ring always gets stereo.
        auto right = [&](size_t i) { return in[i * static_cast<size_t>(channels) + (channels > 1 ? 1 : 0)]; };
        if (first) {
            prevLeft = left(0);
            prevRight = right(0);
            first = false;
        }
        out.clear();
        // Linear interpolation between frames index and index + 1, so it stops before the last
        // frame, whose neighbour is in the next block. Index -1 stands for the previous block's
        // last frame.
        while (t < static_cast<double>(frames) - 1.0) {
            double const floorT = std::floor(t);
            auto const index = static_cast<int64_t>(floorT);
            float const frac = static_cast<float>(t - floorT);
            float const l0 = index < 0 ? prevLeft : left(static_cast<size_t>(index));
            float const r0 = index < 0 ? prevRight : right(static_cast<size_t>(index));
            float const l1 = left(static_cast<size_t>(index + 1));
            float const r1 = right(static_cast<size_t>(index + 1));
            out.push_back(static_cast<int16_t>(l0 + (l1 - l0) * frac));
            out.push_back(static_cast<int16_t>(r0 + (r1 - r0) * frac));
            t += step;
        }
        // Carries the position over without a seam. At step 0.5 a block of 1024 ends at t = 1023,
        // which becomes -1: the next output is the saved last frame, the one after lies halfway to
        // the new first frame.
        t -= static_cast<double>(frames);
        prevLeft = left(frames - 1);
        prevRight = right(frames - 1);
        size_t const count = out.size() / 2;
        ring->Write(out.data(), count);
        framesWritten.fetch_add(count, std::memory_order_acq_rel);
    }
}

// Loads the whole file and prepares a silent stream; no worker runs until it is started or
// positioned. The caller owns the result and frees it with AIL_close_stream.
HSTREAM AIL_open_stream(HDIGDRIVER driver, char const* name, int32_t /*memory*/)
{
    if (driver == nullptr || name == nullptr)
        return nullptr;
    auto stream = std::make_unique<AudioStream>();
    stream->driver = driver;
    NativeFile file;
    uint64_t size = 0;
    if (!file.Open(name, true, false, NativeFile::Disposition::OpenExisting, false) || !file.GetSize(size) || size == 0
        || size > 0x7FFFFFFFu)
        return audio::Fail("AIL_open_stream: cannot open file"), nullptr;
    stream->file.resize(static_cast<size_t>(size));
    uint32_t done = 0;
    if (!file.Read(stream->file.data(), static_cast<uint32_t>(size), done) || done != size)
        return audio::Fail("AIL_open_stream: short read"), nullptr;
    uint32_t const type = AIL_file_type(stream->file.data(), static_cast<uint32_t>(size));
    if (type != AILFILETYPE_MPEG_L3_AUDIO && type != AILFILETYPE_OGG_VORBIS)
        return audio::Fail("AIL_open_stream: not a compressed sound file"), nullptr;
    stream->decoder = audio::AudioDecoder::Open(
        type == AILFILETYPE_MPEG_L3_AUDIO ? audio::AudioDecoder::Kind::Mp3 : audio::AudioDecoder::Kind::OggVorbis,
        stream->file.data(), stream->file.size());
    if (!stream->decoder)
        return audio::Fail("AIL_open_stream: the data cannot be decoded"), nullptr;
    // Half a second plus a reserve: at 44,100 Hz that is 22,050 + 8,192 = 30,242 frames, roughly
    // 0.69 s of decoded sound.
    stream->ring = std::make_unique<audio::FrameRing>(driver->rate / 2 + 8192);
    stream->sample.driver = driver;
    stream->sample.allocated = true;
    stream->sample.ofStream = true;
    stream->sample.voice.source.ring = stream->ring.get();
    // The device's rate, not the file's, because Decode has already resampled what is in the ring.
    stream->sample.voice.source.rate = driver->rate;
    stream->sample.voice.sourceFinished = &stream->finished;
    stream->sample.voice.status = audio::Voice::Done;
    DeviceLock lock(driver);
    driver->streams.push_back(stream.get());
    return stream.release();
}

void AIL_close_stream(HSTREAM stream)
{
    if (stream == nullptr)
        return;
    // Taken off the list first, so the callback cannot reach the stream while it is torn down. The
    // worker is joined after the lock is released, and before the delete, since it uses the
    // stream's members.
    if (stream->driver != nullptr) {
        DeviceLock lock(stream->driver);
        auto& list = stream->driver->streams;
        list.erase(std::remove(list.begin(), list.end(), stream), list.end());
    }
    stream->StopWorker();
    delete stream;
}

void AIL_start_stream(HSTREAM stream)
{
    if (stream == nullptr || stream->driver == nullptr)
        return;
    {
        // Stops the voice so that the callback leaves the ring alone during StartWorker. The lock
        // is not held across that call, because joining the old worker would stall the sound of
        // every other voice.
        DeviceLock lock(stream->driver);
        stream->sample.voice.status = audio::Voice::Stopped;
    }
    stream->StartWorker(0);
    DeviceLock lock(stream->driver);
    stream->callbackSent = false;
    stream->sample.voice.Restart();
    stream->sample.voice.status = audio::Voice::Playing;
}

void AIL_pause_stream(HSTREAM stream, int32_t onOff)
{
    if (stream == nullptr)
        return;
    DeviceLock lock(stream->driver);
    audio::Voice& v = stream->sample.voice;
    if (onOff != 0 && v.status == audio::Voice::Playing)
        v.status = audio::Voice::Stopped;
    else if (onOff == 0 && v.status == audio::Voice::Stopped)
        v.status = audio::Voice::Playing;
}

HSAMPLE AIL_stream_sample_handle(HSTREAM stream) { return stream != nullptr ? &stream->sample : nullptr; }

void AIL_set_stream_loop_count(HSTREAM stream, int32_t count)
{
    if (stream != nullptr)
        stream->loopCount.store(std::max(0, count), std::memory_order_release);
}

int32_t AIL_stream_loop_count(HSTREAM stream)
{
    return stream != nullptr ? stream->loopCount.load(std::memory_order_acquire) : 0;
}

uint32_t AIL_stream_status(HSTREAM stream)
{
    if (stream == nullptr)
        return SMP_DONE;
    DeviceLock lock(stream->driver);
    return stream->sample.voice.status;
}

void AIL_stream_ms_position(HSTREAM stream, int32_t* total, int32_t* current)
{
    uint64_t played = 0;
    uint32_t rate = 1;
    if (stream != nullptr && stream->driver != nullptr) {
        DeviceLock lock(stream->driver);
        // Played is what was written less what still waits in the ring: 48,000 written and 12,000
        // buffered at 48,000 Hz give 750 ms. The worker fills the ring before it adds to
        // framesWritten, so buffered can briefly be the larger; hence the floor at 0.
        uint64_t const written = stream->framesWritten.load(std::memory_order_acquire);
        size_t const buffered = stream->ring->Readable();
        played = written > buffered ? written - buffered : 0;
        rate = stream->driver->rate;
    }
    if (total != nullptr)
        *total = 0;
    if (current != nullptr)
        *current = static_cast<int32_t>(std::min<uint64_t>(played * 1000u / rate, 0x7FFFFFFF));
}

void AIL_set_stream_ms_position(HSTREAM stream, int32_t milliseconds)
{
    if (stream == nullptr || stream->driver == nullptr)
        return;
    uint32_t status = 0;
    {
        DeviceLock lock(stream->driver);
        status = stream->sample.voice.status;
        stream->sample.voice.status = audio::Voice::Stopped;
    }
    // Counted at the file's own rate because Decode drops frames before resampling: 1500 ms at
    // 44,100 Hz is 66,150 frames. The 64-bit product cannot overflow for long positions.
    uint64_t const skip = static_cast<uint64_t>(std::max(0, milliseconds)) * stream->decoder->Rate() / 1000u;
    stream->StartWorker(skip);
    DeviceLock lock(stream->driver);
    stream->callbackSent = false;
    stream->sample.voice.Restart();
    // A playing stream goes on from the new place. A finished one becomes Stopped, not Done, so
    // that AIL_pause_stream with 0 can start it from there.
    stream->sample.voice.status = status == audio::Voice::Done ? audio::Voice::Stopped : status;
}

AILSTREAMCB AIL_register_stream_callback(HSTREAM stream, AILSTREAMCB callback)
{
    if (stream == nullptr)
        return nullptr;
    // Swapped atomically without the device lock, as MixInto loads it atomically; returns the
    // callback that was set before.
    return stream->callback.exchange(callback, std::memory_order_acq_rel);
}

void AIL_set_stream_user_data(HSTREAM stream, uint32_t index, intptr_t value)
{
    if (stream != nullptr && index < stream->userData.size())
        stream->userData[index] = value;
}

intptr_t AIL_stream_user_data(HSTREAM stream, uint32_t index)
{
    return stream != nullptr && index < stream->userData.size() ? stream->userData[index] : 0;
}

} // namespace platform
