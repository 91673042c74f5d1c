/*
 * Plays MIDI and XMIDI music through FluidSynth as voices of a digital driver's mixer. A sequence
 * keeps its music as a MIDI file in memory and plays it with a FluidSynth player on the
 * synthesiser that it shares with the driver's other sequences. On the audio thread RenderMidi
 * turns each active synthesiser into one block of PCM, which also moves its players on, and
 * NotifyMidiEnds then looks for players that finished. The calls that change playback hold the
 * device lock against those two. A sequence is allocated, given its music and then started.
 */
#include "platform/audio/audio.h"
#include "platform/audio/audiodriver.h"
#include "platform/audio/audioerror.h"
#include "platform/audio/xmidi.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace platform {

// The music bytes stay here after loading because each start builds a new player from them.
struct MidiSequence {
    MidiDriver* midi { nullptr };
    fluid_player_t* player { nullptr };
    std::vector<uint8_t> smf;
    uint32_t status { SMP_DONE };
    // 0 loops endlessly, as in the mixer's voices.
    int32_t loopCount { 1 };
    int32_t volume { 127 };
    // Counted in device frames since the player was made, running on across loops.
    uint64_t framesPlayed { 0 };
    std::atomic<AILSEQUENCECB> callback { nullptr };
    // True while no end is owed to the callback, so a new sequence, which is already SMP_DONE,
    // reports nothing.
    bool callbackSent { true };
    std::array<intptr_t, 8> userData {};
};

// One synthesiser with the sequences that play on it. They all sound through the single mixer
// voice, whose PCM lies in `block`. The sequences belong to their callers and can outlive this
// object.
struct MidiDriver {
    DigitalDriver* driver { nullptr };
    fluid_settings_t* settings { nullptr };
    fluid_synth_t* synth { nullptr };
    std::vector<MidiSequence*> sequences;
    audio::Voice voice;
    std::vector<int16_t> block;
    int users { 0 }; // the driver's owner and each bank device on it
};

// A holder of loaded instrument banks. It counts as a user of the MIDI driver, so the synthesiser
// outlives it.
struct DlsDevice {
    MidiDriver* midi { nullptr };
    std::vector<std::pair<int, std::string>> banks; // font id and its temporary file
};

namespace {

    // Only the pointer is kept, so the text must stay valid while drivers are being opened; null
    // selects the system font.
    char const* s_soundFontOverride = nullptr;
    constexpr char const SystemSoundFont[] = "/usr/share/sounds/sf2/default-GM.sf2";

    // Stops the player before deleting it and clears the pointer, so a second call does nothing.
    void DeletePlayer(MidiSequence& sequence)
    {
        if (sequence.player != nullptr) {
            fluid_player_stop(sequence.player);
            delete_fluid_player(sequence.player);
            sequence.player = nullptr;
        }
    }

    // A fresh player at the start: FluidSynth's player does not start over
    // reliably once it finished.
    bool MakePlayer(MidiSequence& sequence)
    {
        DeletePlayer(sequence);
        if (sequence.smf.empty())
            return false;
        sequence.player = new_fluid_player(sequence.midi->synth);
        if (sequence.player == nullptr)
            return false;
        if (fluid_player_add_mem(sequence.player, sequence.smf.data(), sequence.smf.size()) != FLUID_OK) {
            DeletePlayer(sequence);
            return false;
        }
        // FluidSynth takes -1 for endless where this library takes 0; other counts pass through
        // unchanged.
        fluid_player_set_loop(sequence.player, sequence.loopCount == 0 ? -1 : sequence.loopCount);
        sequence.framesPlayed = 0;
        return true;
    }

    // Stopping a player also stops its note-offs, so held notes would ring on. The channels belong
    // to the shared synthesiser, so this cuts the notes of its other sequences too.
    void Silence(MidiDriver& midi)
    {
        for (int channel = 0; channel < 16; ++channel)
            fluid_synth_all_sounds_off(midi.synth, channel);
    }

    void DestroyMidi(MidiDriver* midi)
    {
        if (midi->driver != nullptr) {
            // Once the driver is off the list under the lock, the audio thread can no longer reach
            // it, and the rest is torn down without the lock.
            DeviceLock lock(midi->driver);
            auto& list = midi->driver->midiDrivers;
            list.erase(std::remove(list.begin(), list.end(), midi), list.end());
        }
        // Players go before the synthesiser they play on. The sequences are only detached: their
        // handles stay valid for the caller, and the null `midi` turns later calls on them into
        // no-ops.
        for (MidiSequence* sequence : midi->sequences) {
            DeletePlayer(*sequence);
            sequence->midi = nullptr;
        }
        delete_fluid_synth(midi->synth);
        delete_fluid_settings(midi->settings);
        delete midi;
    }

    // Opening a driver and one bank device on it gives 2 users; closing the driver leaves 1, and
    // closing the bank device reaches 0 and destroys it. The two may close in either order.
    void ReleaseMidi(MidiDriver* midi)
    {
        if (midi != nullptr && --midi->users == 0)
            DestroyMidi(midi);
    }

} // namespace

void SetGeneralMidiSoundFontForTesting(char const* path) { s_soundFontOverride = path; }

namespace audio {

    // Expects `driver.playing` to be collected anew for the block, as it appends one voice per
    // active synthesiser.
    void RenderMidi(DigitalDriver& driver, size_t frames)
    {
        for (MidiDriver* midi : driver.midiDrivers) {
            // A synthesiser with nothing playing is not rendered at all, which saves its cost.
            bool active = false;
            for (MidiSequence* sequence : midi->sequences)
                if (sequence->status == SMP_PLAYING && sequence->player != nullptr)
                    active = true;
            if (!active)
                continue;
            midi->block.resize(frames * 2);
            // Left starts at 0 and right at 1, both stepping by 2, which gives interleaved stereo.
            // With the "sample" timing source this call is also what advances the players.
            fluid_synth_write_s16(
                midi->synth, static_cast<int>(frames), midi->block.data(), 0, 2, midi->block.data(), 1, 2);
            // The voice is set up anew for each block, as the last mix left its position at the
            // block's end. Its data points into `block`, which must not be resized before mixing
            // is over.
            Voice& voice = midi->voice;
            voice.source = {};
            voice.source.data = reinterpret_cast<uint8_t const*>(midi->block.data());
            voice.source.frames = static_cast<uint32_t>(frames);
            voice.source.rate = driver.rate;
            voice.source.bits = 16;
            voice.source.channels = 2;
            voice.loopCount = 1;
            voice.Restart();
            voice.status = Voice::Playing;
            driver.playing.push_back(&voice);
            for (MidiSequence* sequence : midi->sequences)
                if (sequence->status == SMP_PLAYING)
                    sequence->framesPlayed += frames;
        }
    }

    // Runs after mixing, so the block in which a player finished has already been mixed.
    void NotifyMidiEnds(DigitalDriver& driver)
    {
        for (MidiDriver* midi : driver.midiDrivers) {
            for (MidiSequence* sequence : midi->sequences) {
                // Only a sequence marked as playing can end here; one halted by AIL_stop_sequence
                // is SMP_STOPPED and keeps waiting for a resume.
                if (sequence->status == SMP_PLAYING && sequence->player != nullptr
                    && fluid_player_get_status(sequence->player) == FLUID_PLAYER_DONE) {
                    sequence->status = SMP_DONE;
                    Silence(*midi);
                }
                if (sequence->status == SMP_DONE && !sequence->callbackSent) {
                    // Set before the call: if the callback starts the sequence again, that clears
                    // the flag, and setting it afterwards would swallow the next end.
                    sequence->callbackSent = true;
                    if (AILSEQUENCECB callback = sequence->callback.load(std::memory_order_acquire))
                        callback(sequence);
                }
            }
        }
    }

    // The MIDI drivers stay allocated for their owners; with `driver` null, DestroyMidi later
    // skips the list it was removed from.
    void DetachMidi(DigitalDriver& driver)
    {
        for (MidiDriver* midi : driver.midiDrivers)
            midi->driver = nullptr;
        driver.midiDrivers.clear();
    }

} // namespace audio

HMDIDRIVER AIL_open_XMIDI_driver(HDIGDRIVER driver, uint32_t /*flags*/)
{
    if (driver == nullptr)
        return audio::Fail("AIL_open_XMIDI_driver: no digital driver"), nullptr;
    auto* midi = new MidiDriver;
    midi->driver = driver;
    midi->users = 1;
    midi->settings = new_fluid_settings();
    if (midi->settings != nullptr) {
        // Rendering at the device's rate spares the mixer any resampling of the music.
        fluid_settings_setnum(midi->settings, "synth.sample-rate", static_cast<double>(driver->rate));
        // Ties the players' tempo to the rendered frames instead of the system clock, so music
        // stops advancing when nothing is rendered.
        fluid_settings_setstr(midi->settings, "player.timing-source", "sample");
        fluid_settings_setint(midi->settings, "synth.threadsafe-api", 1);
        fluid_settings_setint(midi->settings, "synth.cpu-cores", 1);
        midi->synth = new_fluid_synth(midi->settings);
    }
    char const* font = s_soundFontOverride != nullptr ? s_soundFontOverride : SystemSoundFont;
    // On failure the synthesiser is deleted before the settings it was made from.
    if (midi->synth == nullptr || fluid_synth_sfload(midi->synth, font, 1) == FLUID_FAILED) {
        if (midi->synth != nullptr)
            delete_fluid_synth(midi->synth);
        if (midi->settings != nullptr)
            delete_fluid_settings(midi->settings);
        delete midi;
        return audio::Fail("AIL_open_XMIDI_driver: no General MIDI SoundFont"), nullptr;
    }
    // Listed last, so the audio thread never meets a driver without a synthesiser or font.
    DeviceLock lock(driver);
    driver->midiDrivers.push_back(midi);
    return midi;
}

// Gives up the opener's use, as AIL_midiOutClose does. Call just one of them per opened driver, or
// the second takes away the use of a bank device.
void AIL_close_XMIDI_driver(HMDIDRIVER midi) { ReleaseMidi(midi); }

void AIL_midiOutClose(HMDIDRIVER midi) { ReleaseMidi(midi); }

HDLSDEVICE AIL_DLS_open(HMDIDRIVER midi, HDIGDRIVER /*driver*/, void const* /*libraryName*/, uint32_t /*flags*/,
    uint32_t /*rate*/, int32_t /*bits*/, int32_t /*channels*/)
{
    if (midi == nullptr)
        return nullptr;
    auto* device = new DlsDevice;
    device->midi = midi;
    ++midi->users;
    return device;
}

void AIL_DLS_unload(HDLSDEVICE device, HDLSFILEID bank)
{
    if (device == nullptr)
        return;
    auto found = std::find_if(
        device->banks.begin(), device->banks.end(), [bank](auto const& entry) { return entry.first == bank; });
    // An id that this device did not load is ignored.
    if (found == device->banks.end())
        return;
    {
        DeviceLock lock(device->midi->driver);
        fluid_synth_sfunload(device->midi->synth, found->first, 1);
    }
    // The file is removed only after the synthesiser has let go of the bank; the error code keeps
    // a failed removal from throwing.
    std::error_code error;
    std::filesystem::remove(found->second, error);
    device->banks.erase(found);
}

void AIL_DLS_close(HDLSDEVICE device, uint32_t /*flags*/)
{
    if (device == nullptr)
        return;
    // Each unload erases its entry, which ends the loop. The banks must go first because the
    // release below may destroy the synthesiser.
    while (!device->banks.empty())
        AIL_DLS_unload(device, device->banks.back().first);
    ReleaseMidi(device->midi);
    delete device;
}

HDLSFILEID AIL_DLS_load_memory(HDLSDEVICE device, void const* image, uint32_t size, uint32_t /*flags*/)
{
    if (device == nullptr || image == nullptr || size == 0)
        return 0;
    // The synthesiser's bank loaders read files by name.
    std::string path = (std::filesystem::temp_directory_path() / "casino-bank-XXXXXX").string();
    // mkstemp replaces the X's in place, so `path` then holds the real name.
    int const fd = mkstemp(path.data());
    if (fd < 0)
        return audio::Fail("AIL_DLS_load_memory: no temporary file"), 0;
    bool written = true;
    auto const* bytes = static_cast<uint8_t const*>(image);
    // write may take only part of the data: if 4096 of 10000 bytes go first, the next call writes
    // the other 5904 from offset 4096. A result of 0 or below gives up.
    for (uint32_t done = 0; done < size && written;) {
        ssize_t const n = write(fd, bytes + done, size - done);
        written = n > 0;
        done += n > 0 ? static_cast<uint32_t>(n) : 0;
    }
    close(fd);
    int id = FLUID_FAILED;
    if (written) {
        DeviceLock lock(device->midi->driver);
        id = fluid_synth_sfload(device->midi->synth, path.c_str(), 1);
    }
    // Also reached after a failed write, as `id` then still holds FLUID_FAILED. Callers read 0 as
    // failure, so only positive ids count as loaded.
    if (id == FLUID_FAILED || id <= 0) {
        std::error_code error;
        std::filesystem::remove(path, error);
        return audio::Fail("AIL_DLS_load_memory: the bank cannot be loaded"), 0;
    }
    device->banks.emplace_back(id, path);
    return id;
}

void AIL_DLS_compact(HDLSDEVICE /*device*/) { }

HSEQUENCE AIL_allocate_sequence_handle(HMDIDRIVER midi)
{
    if (midi == nullptr)
        return nullptr;
    auto* sequence = new MidiSequence;
    sequence->midi = midi;
    // The audio thread walks this list, so it may grow only under the lock.
    DeviceLock lock(midi->driver);
    midi->sequences.push_back(sequence);
    return sequence;
}

void AIL_release_sequence_handle(HSEQUENCE sequence)
{
    if (sequence == nullptr)
        return;
    // Null once the MIDI driver was destroyed, which already deleted the player; then only the
    // handle is left to free.
    if (MidiDriver* midi = sequence->midi) {
        DeviceLock lock(midi->driver);
        DeletePlayer(*sequence);
        Silence(*midi);
        midi->sequences.erase(
            std::remove(midi->sequences.begin(), midi->sequences.end(), sequence), midi->sequences.end());
    }
    delete sequence;
}

int32_t AIL_init_sequence(HSEQUENCE sequence, void const* image, uint32_t size, int32_t /*index*/)
{
    // Four bytes are the least the header comparison below reads.
    if (sequence == nullptr || sequence->midi == nullptr || image == nullptr || size < 4)
        return 0;
    auto const* bytes = static_cast<uint8_t const*>(image);
    std::vector<uint8_t> smf;
    // "MThd" opens a standard MIDI file, which is kept as it is; anything else must convert from
    // XMIDI. This happens before the lock so that audio is not held up.
    if (std::memcmp(bytes, "MThd", 4) == 0)
        smf.assign(bytes, bytes + size);
    else if (!audio::ConvertXmidiToMidi(bytes, size, smf))
        return audio::Fail("AIL_init_sequence: not a MIDI or XMIDI image"), 0;
    DeviceLock lock(sequence->midi->driver);
    sequence->smf = std::move(smf);
    sequence->status = SMP_DONE;
    // Replacing the music drops an end not yet reported for the old piece.
    sequence->callbackSent = true;
    if (!MakePlayer(*sequence))
        return audio::Fail("AIL_init_sequence: the synthesiser refuses the music"), 0;
    return 1;
}

// Always plays from the beginning, with a new player even right after loading; AIL_resume_sequence
// is the way to go on from a stop.
void AIL_start_sequence(HSEQUENCE sequence)
{
    if (sequence == nullptr || sequence->midi == nullptr)
        return;
    DeviceLock lock(sequence->midi->driver);
    Silence(*sequence->midi);
    if (!MakePlayer(*sequence))
        return;
    fluid_player_play(sequence->player);
    sequence->callbackSent = false;
    sequence->status = SMP_PLAYING;
}

// Keeps the player for a resume. SMP_STOPPED is not an end, so no callback follows.
void AIL_stop_sequence(HSEQUENCE sequence)
{
    if (sequence == nullptr || sequence->midi == nullptr)
        return;
    DeviceLock lock(sequence->midi->driver);
    if (sequence->status != SMP_PLAYING)
        return;
    fluid_player_stop(sequence->player);
    Silence(*sequence->midi);
    sequence->status = SMP_STOPPED;
}

void AIL_resume_sequence(HSEQUENCE sequence)
{
    if (sequence == nullptr || sequence->midi == nullptr)
        return;
    DeviceLock lock(sequence->midi->driver);
    if (sequence->status != SMP_STOPPED || sequence->player == nullptr)
        return;
    fluid_player_play(sequence->player);
    sequence->status = SMP_PLAYING;
}

// Unlike a natural end, this one calls no callback, as the flag is set along with SMP_DONE.
void AIL_end_sequence(HSEQUENCE sequence)
{
    if (sequence == nullptr || sequence->midi == nullptr)
        return;
    DeviceLock lock(sequence->midi->driver);
    if (sequence->player != nullptr)
        fluid_player_stop(sequence->player);
    Silence(*sequence->midi);
    sequence->status = SMP_DONE;
    sequence->callbackSent = true;
}

void AIL_set_sequence_volume(HSEQUENCE sequence, int32_t volume, int32_t /*milliseconds*/)
{
    if (sequence == nullptr || sequence->midi == nullptr)
        return;
    DeviceLock lock(sequence->midi->driver);
    sequence->volume = std::clamp(volume, 0, 127);
    // Maps 0..127 to a gain of 0..1, so 64 gives about 0.504. The gain sits on the voice that all
    // sequences of the driver share.
    sequence->midi->voice.volume = static_cast<float>(sequence->volume) / 127.0f;
}

int32_t AIL_sequence_volume(HSEQUENCE sequence) { return sequence != nullptr ? sequence->volume : 0; }

void AIL_set_sequence_loop_count(HSEQUENCE sequence, int32_t count)
{
    if (sequence == nullptr || sequence->midi == nullptr)
        return;
    DeviceLock lock(sequence->midi->driver);
    // Negative counts become 0, which is endless. Without a player the count waits for MakePlayer.
    sequence->loopCount = std::max(0, count);
    if (sequence->player != nullptr)
        fluid_player_set_loop(sequence->player, sequence->loopCount == 0 ? -1 : sequence->loopCount);
}

int32_t AIL_sequence_loop_count(HSEQUENCE sequence) { return sequence != nullptr ? sequence->loopCount : 0; }

uint32_t AIL_sequence_status(HSEQUENCE sequence)
{
    if (sequence == nullptr || sequence->midi == nullptr)
        return SMP_DONE;
    DeviceLock lock(sequence->midi->driver);
    return sequence->status;
}

// The total is reported as 0. The current time comes from rendered frames, so it moves in whole
// blocks: 96000 frames at 48000 Hz are 2000 ms.
void AIL_sequence_ms_position(HSEQUENCE sequence, int32_t* total, int32_t* current)
{
    uint64_t ms = 0;
    if (sequence != nullptr && sequence->midi != nullptr && sequence->midi->driver != nullptr) {
        DeviceLock lock(sequence->midi->driver);
        ms = sequence->framesPlayed * 1000u / sequence->midi->driver->rate;
    }
    if (total != nullptr)
        *total = 0;
    if (current != nullptr)
        *current = static_cast<int32_t>(std::min<uint64_t>(ms, 0x7FFFFFFF));
}

// Only a return to the start is supported; other positions are ignored.
void AIL_set_sequence_ms_position(HSEQUENCE sequence, int32_t milliseconds)
{
    if (sequence == nullptr || sequence->midi == nullptr || milliseconds != 0)
        return;
    DeviceLock lock(sequence->midi->driver);
    bool const playing = sequence->status == SMP_PLAYING;
    Silence(*sequence->midi);
    if (!MakePlayer(*sequence))
        return;
    // The new player starts only if the old one was playing. A finished sequence becomes
    // SMP_STOPPED so that AIL_resume_sequence, which accepts nothing else, can play it.
    if (playing)
        fluid_player_play(sequence->player);
    else if (sequence->status == SMP_DONE)
        sequence->status = SMP_STOPPED;
}

AILSEQUENCECB AIL_register_sequence_callback(HSEQUENCE sequence, AILSEQUENCECB callback)
{
    // Returns the previous callback. The release half pairs with the acquire in NotifyMidiEnds, so
    // what the caller prepared before registering is visible to the callback.
    return sequence != nullptr ? sequence->callback.exchange(callback, std::memory_order_acq_rel) : nullptr;
}

void AIL_set_sequence_user_data(HSEQUENCE sequence, uint32_t index, intptr_t value)
{
    // The eight slots are 0 to 7; a larger index is ignored here and reads as 0.
    if (sequence != nullptr && index < sequence->userData.size())
        sequence->userData[index] = value;
}

intptr_t AIL_sequence_user_data(HSEQUENCE sequence, uint32_t index)
{
    return sequence != nullptr && index < sequence->userData.size() ? sequence->userData[index] : 0;
}

} // namespace platform
