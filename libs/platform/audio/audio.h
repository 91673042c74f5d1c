#pragma once

#include "platform/system/soundmemory.h"

#include <cstdint>

namespace platform {

// The sound library: one digital output on SDL audio with an own mixer of ten
// sample voices, streams decoded ahead on a worker thread, and the typing and
// conversion of sound files into PCM images. Handles are opaque; every call
// accepts a null handle and then does nothing (0, null or 2 as its result).
// The calls of one driver come from one thread (the main loop's); the mixer
// runs on SDL's audio thread and takes no part in anything but mixing.

struct DigitalDriver;
struct SampleVoice;
struct AudioStream;
using HDIGDRIVER = DigitalDriver*;
using HSAMPLE = SampleVoice*;
using HSTREAM = AudioStream*;
using HPROVIDER = uint32_t;

// Sample and stream status values.
constexpr uint32_t SMP_DONE = 2;
constexpr uint32_t SMP_PLAYING = 4;
constexpr uint32_t SMP_STOPPED = 8;

// File types that AIL_file_type answers.
constexpr uint32_t AILFILETYPE_UNKNOWN = 0;
constexpr uint32_t AILFILETYPE_PCM_WAV = 1;
constexpr uint32_t AILFILETYPE_ADPCM_WAV = 2; // any WAV that is not plain PCM
constexpr uint32_t AILFILETYPE_MIDI = 5;
constexpr uint32_t AILFILETYPE_XMIDI = 6;
constexpr uint32_t AILFILETYPE_DLS = 9; // DLS and SoundFont banks
constexpr uint32_t AILFILETYPE_MPEG_L3_AUDIO = 13;
constexpr uint32_t AILFILETYPE_OGG_VORBIS = 16;

constexpr uint32_t WAVE_FORMAT_PCM = 1;
constexpr uint32_t WAVE_FORMAT_IMA_ADPCM = 0x11;

// What AIL_WAV_info reads of a WAV image; `data` points into the image.
struct AILSOUNDINFO {
    uint32_t format { 0 };
    void const* data { nullptr };
    uint32_t dataLength { 0 };
    uint32_t rate { 0 };
    int32_t bits { 0 };
    int32_t channels { 0 };
    uint32_t samples { 0 }; // frames (for ADPCM: decoded frames)
    uint32_t blockSize { 0 };
    uint32_t samplesPerBlock { 0 };
};

// Driver.
void AIL_set_redist_directory(char const* directory);
int32_t AIL_startup();
void AIL_shutdown();
// Preferences are accepted and ignored; returns the former value (0).
int32_t AIL_set_preference(uint32_t number, int32_t value);
// Opens the default output at `rate` with 16 or 8 bits (S16 or U8) and 1 or 2
// channels; flags are ignored. Null when SDL has no audio or the device
// refuses, with AIL_last_error telling why.
[[nodiscard]] HDIGDRIVER AIL_open_digital_driver(uint32_t rate, int32_t bits, int32_t channels, uint32_t flags);
void AIL_close_digital_driver(HDIGDRIVER driver);
// The text of the last failure; never null.
[[nodiscard]] char const* AIL_last_error();
void AIL_set_digital_master_volume_level(HDIGDRIVER driver, float level);
[[nodiscard]] float AIL_digital_master_volume_level(HDIGDRIVER driver);
// One of the ten voices; null when all are allocated.
[[nodiscard]] HSAMPLE AIL_allocate_sample_handle(HDIGDRIVER driver);
void AIL_release_sample_handle(HSAMPLE sample);
// The rate, bits and channels the device really runs at (0 for null).
[[nodiscard]] uint32_t AIL_digital_driver_rate(HDIGDRIVER driver);

// What the system's sound library (ALSA) reports while AIL_open_digital_driver
// looks for a device, one line at a time without its line end; it goes to
// `handler` instead of standard error (a machine without sound would print
// several lines at every start). Null drops the lines. The handler runs on
// the thread that opens the driver.
using AudioDiagnosticHandler = void (*)(char const* line);
void SetAudioDiagnosticHandler(AudioDiagnosticHandler handler);

// Test hook: while set, AIL_open_digital_driver refuses the formats for which
// it answers true, as a device would; null accepts every format again.
using AudioFormatFilter = bool (*)(uint32_t rate, int32_t bits);
void SetRefusedAudioFormatsForTesting(AudioFormatFilter refuse);

// Samples. The PCM WAV image of `size` bytes stays the caller's and must
// outlive its use by the voice (until another AIL_set_sample_file or the
// release).
int32_t AIL_set_sample_file(HSAMPLE sample, void const* image, uint32_t size, int32_t block);
void AIL_set_sample_volume_pan(HSAMPLE sample, float volume, float pan);
void AIL_sample_volume_pan(HSAMPLE sample, float* volume, float* pan);
// 0 plays endlessly.
void AIL_set_sample_loop_count(HSAMPLE sample, int32_t count);
[[nodiscard]] int32_t AIL_sample_loop_count(HSAMPLE sample);
void AIL_start_sample(HSAMPLE sample);
void AIL_stop_sample(HSAMPLE sample);
void AIL_resume_sample(HSAMPLE sample);
void AIL_end_sample(HSAMPLE sample);
[[nodiscard]] uint32_t AIL_sample_status(HSAMPLE sample);
void AIL_sample_ms_position(HSAMPLE sample, int32_t* total, int32_t* current);
void AIL_set_sample_ms_position(HSAMPLE sample, int32_t milliseconds);
// A one-pole low-pass at `cutoff` Hz; 0, a negative value or one at or above
// half the device rate switches it off.
void AIL_set_sample_low_pass_cut_off(HSAMPLE sample, float cutoff);
// The one filter offered is "Volume Ramp Filter"; 1 and its provider when found.
int32_t AIL_find_filter(char const* name, HPROVIDER* provider);
// Stage 1 with the ramp filter's provider installs it (its level starts at
// the voice's volume); provider 0 removes it.
void AIL_set_sample_processor(HSAMPLE sample, int32_t stage, HPROVIDER provider);
// Float properties of the installed ramp filter: "Ramp To" (level), "Ramp
// Time" (ms; setting "Ramp To" starts a ramp of that length from the present
// level) and "Ramp At" (read only: the fraction of the ramp still to run, 0
// when none runs). `before` receives the old value, `value` (when not null)
// is the new one. While installed the filter's level takes the place of the
// voice's volume. 1 when the property exists.
int32_t AIL_sample_stage_property(
    HSAMPLE sample, int32_t stage, char const* name, void* before, void const* value, void* after);

// Files.
// -1 when the file is missing or unreadable.
[[nodiscard]] int32_t AIL_file_size(char const* name);
// The whole file in a block of AIL_mem_alloc_lock (`destination` must be
// null); null on failure.
[[nodiscard]] void* AIL_file_read(char const* name, void* destination);
[[nodiscard]] uint32_t AIL_file_type(void const* image, uint32_t size);
int32_t AIL_WAV_info(void const* image, uint32_t size, AILSOUNDINFO* info);
// IMA ADPCM to a 16-bit PCM WAV image in sound memory.
int32_t AIL_decompress_ADPCM(AILSOUNDINFO const* info, void** out, uint32_t* outSize);
// ".mp3" or ".ogg" to a 16-bit PCM WAV image in sound memory.
int32_t AIL_decompress_ASI(
    void const* image, uint32_t size, char const* extension, void** out, uint32_t* outSize, void* callback);
// A standard MIDI file stays as it is (the sequence player takes it and
// XMIDI alike); the copy is in sound memory.
int32_t AIL_MIDI_to_XMI(void const* image, uint32_t size, void** out, uint32_t* outSize, int32_t flags);

// Streams: a compressed file (".mp3" or ".ogg" by content) decoded ahead on a
// worker thread. The end callback runs on the audio thread and must only set
// atomics.
using AILSTREAMCB = void (*)(HSTREAM stream);
[[nodiscard]] HSTREAM AIL_open_stream(HDIGDRIVER driver, char const* name, int32_t memory);
void AIL_close_stream(HSTREAM stream);
void AIL_start_stream(HSTREAM stream);
// 1 pauses, 0 continues.
void AIL_pause_stream(HSTREAM stream, int32_t onOff);
[[nodiscard]] HSAMPLE AIL_stream_sample_handle(HSTREAM stream);
void AIL_set_stream_loop_count(HSTREAM stream, int32_t count);
[[nodiscard]] int32_t AIL_stream_loop_count(HSTREAM stream);
[[nodiscard]] uint32_t AIL_stream_status(HSTREAM stream);
void AIL_stream_ms_position(HSTREAM stream, int32_t* total, int32_t* current);
void AIL_set_stream_ms_position(HSTREAM stream, int32_t milliseconds);
AILSTREAMCB AIL_register_stream_callback(HSTREAM stream, AILSTREAMCB callback);
void AIL_set_stream_user_data(HSTREAM stream, uint32_t index, intptr_t value);
[[nodiscard]] intptr_t AIL_stream_user_data(HSTREAM stream, uint32_t index);

// Music: a General MIDI synthesiser (FluidSynth) that renders inside the mixer
// of a digital driver, sequences of standard MIDI or XMIDI, and bank devices
// that load DLS or SoundFont banks onto the synthesiser. A plain driver plays
// on the system's SoundFont "/usr/share/sounds/sf2/default-GM.sf2"; a loaded
// bank takes precedence over it. The sequence end callback runs on the audio
// thread and must only set atomics.
struct MidiDriver;
struct MidiSequence;
struct DlsDevice;
using HMDIDRIVER = MidiDriver*;
using HSEQUENCE = MidiSequence*;
using HDLSDEVICE = DlsDevice*;
using HDLSFILEID = int32_t;
using AILSEQUENCECB = void (*)(HSEQUENCE sequence);

// Null without a digital driver or without a synthesiser; flags are ignored.
[[nodiscard]] HMDIDRIVER AIL_open_XMIDI_driver(HDIGDRIVER driver, uint32_t flags);
void AIL_close_XMIDI_driver(HMDIDRIVER midi);
// Closes a driver that only a bank device used.
void AIL_midiOutClose(HMDIDRIVER midi);
[[nodiscard]] HDLSDEVICE AIL_DLS_open(HMDIDRIVER midi, HDIGDRIVER driver, void const* libraryName, uint32_t flags,
    uint32_t rate, int32_t bits, int32_t channels);
void AIL_DLS_close(HDLSDEVICE device, uint32_t flags);
// A bank image (DLS or SoundFont); 0 when it cannot be loaded.
[[nodiscard]] HDLSFILEID AIL_DLS_load_memory(HDLSDEVICE device, void const* image, uint32_t size, uint32_t flags);
void AIL_DLS_unload(HDLSDEVICE device, HDLSFILEID bank);
void AIL_DLS_compact(HDLSDEVICE device);
[[nodiscard]] HSEQUENCE AIL_allocate_sequence_handle(HMDIDRIVER midi);
void AIL_release_sequence_handle(HSEQUENCE sequence);
// A standard MIDI file or XMIDI image of `size` bytes (copied); 1 on success,
// 0 for anything it cannot play.
int32_t AIL_init_sequence(HSEQUENCE sequence, void const* image, uint32_t size, int32_t index);
void AIL_start_sequence(HSEQUENCE sequence);
void AIL_stop_sequence(HSEQUENCE sequence);
void AIL_resume_sequence(HSEQUENCE sequence);
void AIL_end_sequence(HSEQUENCE sequence);
// MIDI volume 0 to 127.
void AIL_set_sequence_volume(HSEQUENCE sequence, int32_t volume, int32_t milliseconds);
[[nodiscard]] int32_t AIL_sequence_volume(HSEQUENCE sequence);
// 0 plays endlessly.
void AIL_set_sequence_loop_count(HSEQUENCE sequence, int32_t count);
[[nodiscard]] int32_t AIL_sequence_loop_count(HSEQUENCE sequence);
[[nodiscard]] uint32_t AIL_sequence_status(HSEQUENCE sequence);
void AIL_sequence_ms_position(HSEQUENCE sequence, int32_t* total, int32_t* current);
// Only the start (0) can be sought; another position is refused.
void AIL_set_sequence_ms_position(HSEQUENCE sequence, int32_t milliseconds);
AILSEQUENCECB AIL_register_sequence_callback(HSEQUENCE sequence, AILSEQUENCECB callback);
void AIL_set_sequence_user_data(HSEQUENCE sequence, uint32_t index, intptr_t value);
[[nodiscard]] intptr_t AIL_sequence_user_data(HSEQUENCE sequence, uint32_t index);

// Test hook: the SoundFont of the plain driver (null: the system's).
void SetGeneralMidiSoundFontForTesting(char const* path);

} // namespace platform
