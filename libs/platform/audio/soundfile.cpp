/*
 * Loads sound files, tells their kind from their leading bytes and turns compressed sound into
 * 16-bit PCM WAV images. AIL_WAV_info fills an AILSOUNDINFO that points into the caller's image,
 * so the image must outlive its use in AIL_decompress_ADPCM. Both decompressors gather samples in
 * a vector and let MakeWavImage lay out the result. Images handed out come from AIL_mem_alloc_lock
 * and belong to the caller. Loading and conversion report failures through audio::Fail, while the
 * size, type and WAV queries only return their failure value.
 */
#include "platform/audio/audio.h"
#include "platform/audio/audiodecoder.h"
#include "platform/audio/audioerror.h"
#include "platform/file/nativefile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

    uint32_t Le32(uint8_t const* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
    uint16_t Le16(uint8_t const* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
    bool Tag(uint8_t const* p, char const* tag) { return std::memcmp(p, tag, 4) == 0; }

    // A 16-bit PCM WAV image in sound memory; null when memory is short.
    void* MakeWavImage(uint32_t rate, int channels, int16_t const* samples, size_t count, uint32_t* size)
    {
        // The limit is tested on the full-width byte count, before the total is narrowed to 32
        // bits.
        size_t const dataBytes = count * 2;
        if (dataBytes > audio::MaxDecodedBytes)
            return nullptr;
        // The header takes 44 bytes: 12 for RIFF and WAVE, 24 for the fmt chunk and 8 for the data
        // chunk's tag and length.
        uint32_t const total = static_cast<uint32_t>(44 + dataBytes);
        auto* image = static_cast<uint8_t*>(AIL_mem_alloc_lock(total));
        if (image == nullptr)
            return nullptr;
        auto put32 = [](uint8_t* p, uint32_t v) {
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
            p[3] = static_cast<uint8_t>(v >> 24);
        };
        auto put16 = [](uint8_t* p, uint32_t v) {
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
        };
        std::memcpy(image, "RIFF", 4);
        put32(image + 4, total - 8);
        std::memcpy(image + 8, "WAVEfmt ", 8);
        put32(image + 16, 16);
        put16(image + 20, WAVE_FORMAT_PCM);
        put16(image + 22, static_cast<uint32_t>(channels));
        put32(image + 24, rate);
        // Bytes a second, then bytes a frame: 44100 Hz stereo gives 44100 * 2 * 2 = 176400 and 2 *
        // 2 = 4.
        put32(image + 28, rate * static_cast<uint32_t>(channels) * 2);
        put16(image + 32, static_cast<uint32_t>(channels) * 2);
        put16(image + 34, 16);
        std::memcpy(image + 36, "data", 4);
        put32(image + 40, static_cast<uint32_t>(dataBytes));
        for (size_t i = 0; i < count; ++i)
            put16(image + 44 + i * 2, static_cast<uint16_t>(samples[i]));
        *size = total;
        return image;
    }

    bool IsVorbis(uint8_t const* p, uint32_t size)
    {
        // The fixed part of an Ogg page header is 27 bytes, and its last byte counts the segment
        // table entries before the first packet. With one segment the packet starts at 28 and 35
        // bytes are needed. Other codecs use Ogg too, so the packet must also open with Vorbis's
        // identification header.
        if (size < 27 || !Tag(p, "OggS"))
            return false;
        uint32_t const segments = p[26];
        uint32_t const packet = 27 + segments;
        return size >= packet + 7 && p[packet] == 1 && std::memcmp(p + packet + 1, "vorbis", 6) == 0;
    }

    // An ID3 tag settles it at once; otherwise the first frame header has to fit. For FF FB 90 the
    // top three bits of FB complete the sync, (FB >> 1) & 3 is 1 for layer III, and the bit rate
    // field is 9, not the invalid 15.
    bool IsMp3(uint8_t const* p, uint32_t size)
    {
        if (size >= 3 && std::memcmp(p, "ID3", 3) == 0)
            return true;
        // MPEG audio frame sync with layer III.
        return size >= 4 && p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && ((p[1] >> 1) & 3) == 1 && (p[2] & 0xF0) != 0xF0;
    }

    // Indexed by the whole nibble. Magnitudes 0 to 3 move to a smaller step and 4 to 7 to a larger
    // one; the sign bit has no influence, so both halves are alike.
    constexpr int ImaIndexTable[16] = { -1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8 };
    constexpr int ImaStepTable[89] = { 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50,
        55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494,
        544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
        3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818,
        18500, 20350, 22385, 24623, 27086, 29794, 32767 };

    // The running state of one channel. Each nibble builds on the result of the one before, so a
    // block must be decoded in order from its header values.
    struct ImaChannel {
        int predictor { 0 };
        int index { 0 };

        int16_t Decode(uint8_t nibble)
        {
            int const step = ImaStepTable[index];
            // The difference is step / 8, plus step / 4, / 2 and / 1 for the set bits, each
            // rounded down on its own. From predictor 0 and index 0 the nibble 7 gives 0 + 1 + 3 +
            // 7 = 11, and the index becomes 8, so the next step is 16.
            int diff = step >> 3;
            if (nibble & 1)
                diff += step >> 2;
            if (nibble & 2)
                diff += step >> 1;
            if (nibble & 4)
                diff += step;
            predictor += (nibble & 8) ? -diff : diff;
            // Clamping keeps an overshoot from wrapping to the opposite sign, and below it keeps
            // the index within the 89 steps.
            predictor = std::clamp(predictor, -32768, 32767);
            index = std::clamp(index + ImaIndexTable[nibble & 15], 0, 88);
            return static_cast<int16_t>(predictor);
        }
    };

    // Decodes one block of `bytes` (at least the headers) into `out`.
    void DecodeImaBlock(uint8_t const* block, uint32_t bytes, int channels, std::vector<int16_t>& out)
    {
        ImaChannel state[2];
        for (int c = 0; c < channels; ++c) {
            // Each header holds a signed 16-bit predictor and an index byte. The predictor is
            // itself the first sample, so a block yields one sample more than it has nibbles for
            // the channel.
            state[c].predictor = static_cast<int16_t>(Le16(block + c * 4));
            // A damaged index byte would otherwise read past the step table.
            state[c].index = std::min<int>(block[c * 4 + 2], 88);
            out.push_back(static_cast<int16_t>(state[c].predictor));
        }
        uint8_t const* data = block + 4 * channels;
        uint32_t const rest = bytes - 4 * static_cast<uint32_t>(channels);
        if (channels == 1) {
            for (uint32_t i = 0; i < rest; ++i) {
                out.push_back(state[0].Decode(data[i] & 0x0F));
                out.push_back(state[0].Decode(data[i] >> 4));
            }
            return;
        }
        // Stereo: 4 bytes (8 samples) of the left channel, then 4 of the right.
        for (uint32_t group = 0; group + 8 <= rest; group += 8) {
            // Each channel's eight samples are decoded apart and then interleaved, because the
            // output wants left and right side by side. A tail shorter than 8 bytes is left out.
            int16_t left[8];
            int16_t right[8];
            for (int i = 0; i < 4; ++i) {
                left[i * 2] = state[0].Decode(data[group + i] & 0x0F);
                left[i * 2 + 1] = state[0].Decode(data[group + i] >> 4);
                right[i * 2] = state[1].Decode(data[group + 4 + i] & 0x0F);
                right[i * 2 + 1] = state[1].Decode(data[group + 4 + i] >> 4);
            }
            for (int i = 0; i < 8; ++i) {
                out.push_back(left[i]);
                out.push_back(right[i]);
            }
        }
    }

} // namespace

int32_t AIL_file_size(char const* name)
{
    if (name == nullptr || *name == '\0')
        return -1;
    NativeFile file;
    uint64_t size = 0;
    // The result is signed 32-bit, so a larger file is a failure instead of coming back as a
    // negative size.
    if (!file.Open(name, true, false, NativeFile::Disposition::OpenExisting, false) || !file.GetSize(size)
        || size > 0x7FFFFFFFu)
        return -1;
    return static_cast<int32_t>(size);
}

void* AIL_file_read(char const* name, void* destination)
{
    if (destination != nullptr || name == nullptr)
        return audio::Fail("AIL_file_read: a destination buffer is not supported"), nullptr;
    NativeFile file;
    uint64_t size = 0;
    if (!file.Open(name, true, false, NativeFile::Disposition::OpenExisting, false) || !file.GetSize(size)
        || size > 0x7FFFFFFFu)
        return audio::Fail("AIL_file_read: cannot open file"), nullptr;
    void* image = AIL_mem_alloc_lock(static_cast<uint32_t>(size));
    if (image == nullptr)
        return audio::Fail("AIL_file_read: out of memory"), nullptr;
    uint32_t done = 0;
    // Anything less than the whole file is a failure, and the memory is released here because the
    // caller never sees it.
    if (!file.Read(image, static_cast<uint32_t>(size), done) || done != size) {
        AIL_mem_free_lock(image);
        return audio::Fail("AIL_file_read: short read"), nullptr;
    }
    return image;
}

// Formats with clear tags are tried first and MP3 last, since a bare frame sync is only a few bits
// and matches other data more easily.
uint32_t AIL_file_type(void const* image, uint32_t size)
{
    auto const* p = static_cast<uint8_t const*>(image);
    if (p == nullptr || size < 4)
        return AILFILETYPE_UNKNOWN;
    if (size >= 12 && Tag(p, "RIFF")) {
        if (Tag(p + 8, "WAVE")) {
            AILSOUNDINFO info;
            // A RIFF wave that AIL_WAV_info rejects is unknown; an accepted one with any format
            // code but PCM is reported as ADPCM.
            if (!AIL_WAV_info(image, size, &info))
                return AILFILETYPE_UNKNOWN;
            return info.format == WAVE_FORMAT_PCM ? AILFILETYPE_PCM_WAV : AILFILETYPE_ADPCM_WAV;
        }
        if (Tag(p + 8, "DLS ") || Tag(p + 8, "sfbk"))
            return AILFILETYPE_DLS;
        return AILFILETYPE_UNKNOWN;
    }
    if (Tag(p, "MThd"))
        return AILFILETYPE_MIDI;
    if (size >= 12
        && ((Tag(p, "FORM") && (Tag(p + 8, "XDIR") || Tag(p + 8, "XMID"))) || (Tag(p, "CAT ") && Tag(p + 8, "XMID"))))
        return AILFILETYPE_XMIDI;
    if (IsVorbis(p, size))
        return AILFILETYPE_OGG_VORBIS;
    if (IsMp3(p, size))
        return AILFILETYPE_MPEG_L3_AUDIO;
    return AILFILETYPE_UNKNOWN;
}

// Walks the RIFF chunks until both fmt and data are found, in either order, then checks and
// derives the layout. The samples field counts frames, one sample for each channel. After a return
// of 0, info may be partly filled.
int32_t AIL_WAV_info(void const* image, uint32_t size, AILSOUNDINFO* info)
{
    auto const* p = static_cast<uint8_t const*>(image);
    if (p == nullptr || info == nullptr || size < 12 || !Tag(p, "RIFF") || !Tag(p + 8, "WAVE"))
        return 0;
    *info = AILSOUNDINFO {};
    bool haveFormat = false;
    bool haveData = false;
    uint32_t at = 12;
    // Since size is at least 12 here, size - 8 cannot wrap, and a whole chunk header is present at
    // this position.
    while (at <= size - 8 && !(haveFormat && haveData)) {
        uint32_t const length = Le32(p + at + 4);
        uint8_t const* body = p + at + 8;
        uint32_t const available = size - at - 8;
        if (Tag(p + at, "fmt ")) {
            if (length < 16 || length > available)
                return 0;
            info->format = Le16(body);
            info->channels = Le16(body + 2);
            info->rate = Le32(body + 4);
            info->blockSize = Le16(body + 12);
            info->bits = Le16(body + 14);
            haveFormat = true;
        } else if (Tag(p + at, "data")) {
            // A file cut short keeps what it has.
            info->data = body;
            info->dataLength = std::min(length, available);
            haveData = true;
        }
        // Tested before the padding is added, so length + 1 cannot overflow. Chunks are padded to
        // an even length: one of 5 bytes advances by 8 + 6 = 14.
        if (length > available)
            break;
        uint32_t const next = length + (length & 1);
        if (next > available)
            break;
        at += 8 + next;
    }
    if (!haveFormat || !haveData || info->channels < 1 || info->rate == 0 || info->rate > 384000)
        return 0;
    if (info->format == WAVE_FORMAT_PCM) {
        if ((info->bits != 8 && info->bits != 16) || info->channels > 2)
            return 0;
        // 4000 bytes of 16-bit stereo make 4000 / (2 * 2) = 1000 samples. The block size given in
        // the file is replaced by the computed one.
        info->samples = info->dataLength / (static_cast<uint32_t>(info->channels) * (info->bits / 8));
        info->blockSize = static_cast<uint32_t>(info->channels) * (info->bits / 8);
    } else if (info->format == WAVE_FORMAT_IMA_ADPCM) {
        uint32_t const headers = 4u * static_cast<uint32_t>(info->channels);
        if (info->bits != 4 || info->channels > 2 || info->blockSize <= headers
            || (info->channels == 2 && (info->blockSize - headers) % 8 != 0))
            return 0;
        // Two nibbles a byte, shared by the channels, plus the sample in the header: a 1024-byte
        // mono block holds 1020 * 2 + 1 = 2041.
        info->samplesPerBlock = (info->blockSize - headers) * 2 / static_cast<uint32_t>(info->channels) + 1;
        uint32_t const blocks = info->dataLength / info->blockSize;
        uint32_t const rest = info->dataLength % info->blockSize;
        info->samples = blocks * info->samplesPerBlock;
        // A short last block counts only if data follows its headers; AIL_decompress_ADPCM stops
        // by the same rule.
        if (rest > headers)
            info->samples += (rest - headers) * 2 / static_cast<uint32_t>(info->channels) + 1;
    }
    return 1;
}

int32_t AIL_decompress_ADPCM(AILSOUNDINFO const* info, void** out, uint32_t* outSize)
{
    if (info == nullptr || out == nullptr || outSize == nullptr || info->format != WAVE_FORMAT_IMA_ADPCM
        || info->data == nullptr || info->channels < 1 || info->channels > 2)
        return audio::Fail("AIL_decompress_ADPCM: not an IMA ADPCM wave"), 0;
    uint32_t const headers = 4u * static_cast<uint32_t>(info->channels);
    // The block size is the step of the loop below, so it must not be zero, and the 64-bit product
    // keeps a large sample count from wrapping below the limit.
    if (info->blockSize <= headers
        || static_cast<uint64_t>(info->samples) * info->channels * 2 > audio::MaxDecodedBytes)
        return audio::Fail("AIL_decompress_ADPCM: bad block layout"), 0;
    std::vector<int16_t> pcm;
    pcm.reserve(static_cast<size_t>(info->samples) * static_cast<size_t>(info->channels));
    auto const* data = static_cast<uint8_t const*>(info->data);
    for (uint32_t at = 0; at < info->dataLength; at += info->blockSize) {
        uint32_t const bytes = std::min(info->blockSize, info->dataLength - at);
        if (bytes <= headers)
            break;
        DecodeImaBlock(data + at, bytes, info->channels, pcm);
    }
    *out = MakeWavImage(info->rate, info->channels, pcm.data(), pcm.size(), outSize);
    return *out != nullptr ? 1 : (audio::Fail("AIL_decompress_ADPCM: out of memory"), 0);
}

// The extension, with its dot and in upper or lower case, picks the decoder; the data's own type
// is not consulted. Of more than two channels the first two are kept.
int32_t AIL_decompress_ASI(
    void const* image, uint32_t size, char const* extension, void** out, uint32_t* outSize, void* /*callback*/)
{
    if (image == nullptr || extension == nullptr || out == nullptr || outSize == nullptr)
        return audio::Fail("AIL_decompress_ASI: nothing to decode"), 0;
    std::string ext(extension);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    audio::AudioDecoder::Kind kind;
    if (ext == ".mp3")
        kind = audio::AudioDecoder::Kind::Mp3;
    else if (ext == ".ogg")
        kind = audio::AudioDecoder::Kind::OggVorbis;
    else
        return audio::Fail("AIL_decompress_ASI: no decoder for that extension"), 0;
    auto decoder = audio::AudioDecoder::Open(kind, static_cast<uint8_t const*>(image), size);
    if (!decoder)
        return audio::Fail("AIL_decompress_ASI: the data cannot be decoded"), 0;
    int const channels = decoder->Channels();
    int const kept = std::min(channels, 2);
    std::vector<int16_t> block(4096 * static_cast<size_t>(channels));
    std::vector<int16_t> pcm;
    for (;;) {
        size_t const frames = decoder->Read(block.data(), 4096);
        if (frames == 0)
            break;
        // Tested before the samples are added, so pcm never grows past the limit.
        if ((pcm.size() + frames * static_cast<size_t>(kept)) * 2 > audio::MaxDecodedBytes)
            return audio::Fail("AIL_decompress_ASI: the decoded sound is too large"), 0;
        for (size_t f = 0; f < frames; ++f)
            for (int c = 0; c < kept; ++c)
                pcm.push_back(block[f * static_cast<size_t>(channels) + static_cast<size_t>(c)]);
    }
    if (pcm.empty())
        return audio::Fail("AIL_decompress_ASI: no sound in the data"), 0;
    *out = MakeWavImage(decoder->Rate(), kept, pcm.data(), pcm.size(), outSize);
    return *out != nullptr ? 1 : (audio::Fail("AIL_decompress_ASI: out of memory"), 0);
}

int32_t AIL_MIDI_to_XMI(void const* image, uint32_t size, void** out, uint32_t* outSize, int32_t /*flags*/)
{
    if (image == nullptr || out == nullptr || outSize == nullptr || size < 14
        || !Tag(static_cast<uint8_t const*>(image), "MThd"))
        return audio::Fail("AIL_MIDI_to_XMI: not a standard MIDI file"), 0;
    void* copy = AIL_mem_alloc_lock(size);
    if (copy == nullptr)
        return audio::Fail("AIL_MIDI_to_XMI: out of memory"), 0;
    std::memcpy(copy, image, size);
    *out = copy;
    *outSize = size;
    return 1;
}

} // namespace platform
