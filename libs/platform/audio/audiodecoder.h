#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::audio {

// A decoder of one compressed sound file held in memory (MP3 through
// libmpg123, Ogg Vorbis through libvorbisfile) into 16-bit interleaved PCM.
// The bytes stay the caller's and must outlive the decoder.
class AudioDecoder {
public:
    enum class Kind { Mp3, OggVorbis };

    virtual ~AudioDecoder() = default;
    // Null when the data cannot be opened as that kind, or has more than
    // eight channels or no rate.
    static std::unique_ptr<AudioDecoder> Open(Kind kind, uint8_t const* data, size_t size);

    [[nodiscard]] virtual uint32_t Rate() const = 0;
    [[nodiscard]] virtual int Channels() const = 0;
    // Up to `frames` frames; 0 at the end or on a broken stream.
    virtual size_t Read(int16_t* interleaved, size_t frames) = 0;
    // Back to the first frame; false when the stream cannot seek.
    virtual bool Rewind() = 0;
};

// The largest PCM image a conversion makes, so that a small hostile file cannot
// claim all memory.
constexpr uint32_t MaxDecodedBytes = 256u * 1024u * 1024u;

} // namespace platform::audio
