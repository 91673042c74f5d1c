// Types arbitrary bytes as a sound file and converts them the way the sound
// cache does (WAV and IMA ADPCM, MP3, Ogg Vorbis, MIDI), and converts them as
// XMIDI: every path must fail cleanly or give a well-formed image.
#include "platform/audio/audio.h"
#include "platform/audio/xmidi.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    // The converters take images in sound memory, as the cache hands them.
    void* image = platform::AIL_mem_alloc_lock(static_cast<uint32_t>(size));
    std::memcpy(image, data, size);
    uint32_t const length = static_cast<uint32_t>(size);

    void* out = nullptr;
    uint32_t outSize = 0;
    platform::AILSOUNDINFO info;
    if (platform::AIL_WAV_info(image, length, &info) && info.format == platform::WAVE_FORMAT_IMA_ADPCM
        && platform::AIL_decompress_ADPCM(&info, &out, &outSize)) {
        platform::AILSOUNDINFO pcm;
        if (!platform::AIL_WAV_info(out, outSize, &pcm) || pcm.format != platform::WAVE_FORMAT_PCM)
            std::abort();
        platform::AIL_mem_free_lock(out);
    }
    switch (platform::AIL_file_type(image, length)) {
    case platform::AILFILETYPE_MPEG_L3_AUDIO:
    case platform::AILFILETYPE_OGG_VORBIS:
        for (char const* extension : { ".mp3", ".ogg" }) {
            if (platform::AIL_decompress_ASI(image, length, extension, &out, &outSize, nullptr)) {
                platform::AILSOUNDINFO pcm;
                if (!platform::AIL_WAV_info(out, outSize, &pcm) || pcm.format != platform::WAVE_FORMAT_PCM)
                    std::abort();
                platform::AIL_mem_free_lock(out);
            }
        }
        break;
    case platform::AILFILETYPE_MIDI:
        if (platform::AIL_MIDI_to_XMI(image, length, &out, &outSize, 2))
            platform::AIL_mem_free_lock(out);
        break;
    default:
        break;
    }
    std::vector<uint8_t> midi;
    if (platform::audio::ConvertXmidiToMidi(data, size, midi)
        && (midi.size() < 22 || std::memcmp(midi.data(), "MThd", 4)))
        std::abort();
    platform::AIL_mem_free_lock(image);
    return 0;
}
