/*
 * Turns an MP3 or Ogg Vorbis image held in memory into interleaved signed 16-bit frames, pulled in
 * portions by the caller. AudioDecoder::Open picks the decoder by kind and hands it out only once
 * rate and channel count are known; Read then moves forward through the image and Rewind starts
 * over. Both decoders keep a pointer to the image, not a copy, so the image must outlive them. The
 * layout is fixed at opening: a stream that changes rate or channels midway ends there, which the
 * caller sees as a short count from Read.
 */
#include "platform/audio/audiodecoder.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::audio {

namespace {

    constexpr int MaxChannels = 8;

    class Mp3Decoder final : public AudioDecoder {
    public:
        ~Mp3Decoder() override { Close(); }

        // Clearing the handle lets Rewind close and reopen without the destructor freeing it
        // twice. A handle left by a failed Open is freed by the destructor.
        void Close()
        {
            if (m_handle != nullptr) {
                mpg123_close(m_handle);
                mpg123_delete(m_handle);
                m_handle = nullptr;
            }
        }

        bool Open(uint8_t const* data, size_t size)
        {
            // mpg123_init is process-wide, and decoders may be opened on different threads.
            static std::once_flag once;
            std::call_once(once, [] { mpg123_init(); });
            m_data = data;
            m_size = size;
            int error = MPG123_OK;
            m_handle = mpg123_new(nullptr, &error);
            if (m_handle == nullptr)
                return false;
            mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
            // Empties the list of accepted formats so that the loop can allow 16-bit output alone;
            // Read counts two bytes per sample and relies on it.
            mpg123_format_none(m_handle);
            for (long rate : { 8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L })
                mpg123_format(m_handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
            if (mpg123_open_feed(m_handle) != MPG123_OK)
                return false;
            if (mpg123_feed(m_handle, data, size) != MPG123_OK)
                return false;
            // Decoding the first frame settles the format.
            unsigned char probe[4];
            size_t done = 0;
            // A read of zero bytes parses up to the first frame and answers MPG123_NEW_FORMAT
            // without handing out samples, so the first Read still begins at the start of the
            // sound.
            int result = mpg123_read(m_handle, probe, 0, &done);
            if (result != MPG123_NEW_FORMAT)
                return false;
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1
                || channels > 2)
                return false;
            m_rate = static_cast<uint32_t>(rate);
            m_channels = channels;
            return true;
        }

        uint32_t Rate() const override { return m_rate; }
        int Channels() const override { return m_channels; }

        size_t Read(int16_t* interleaved, size_t frames) override
        {
            size_t const bytes = frames * static_cast<size_t>(m_channels) * 2;
            size_t total = 0;
            while (total < bytes && !m_ended) {
                size_t done = 0;
                int const result = mpg123_read(
                    m_handle, reinterpret_cast<unsigned char*>(interleaved) + total, bytes - total, &done);
                // Counted before the result is examined, because a call can deliver its last bytes
                // together with a status other than MPG123_OK.
                total += done;
                if (result == MPG123_NEW_FORMAT) {
                    long rate = 0;
                    int channels = 0;
                    int encoding = 0;
                    mpg123_getformat(m_handle, &rate, &channels, &encoding);
                    // A change of layout within the file cannot continue the same image.
                    if (channels != m_channels || static_cast<uint32_t>(rate) != m_rate)
                        m_ended = true;
                } else if (result != MPG123_OK) {
                    // The whole image was fed at opening, so its end shows as MPG123_NEED_MORE,
                    // which lands here along with real errors.
                    m_ended = true;
                } else if (done == 0) {
                    // Success without any bytes would otherwise repeat forever.
                    m_ended = true;
                }
            }
            return total / (static_cast<size_t>(m_channels) * 2);
        }

        bool Rewind() override
        {
            // A fresh handle: a fed stream does not start over cleanly once it ended.
            uint32_t const rate = m_rate;
            int const channels = m_channels;
            Close();
            // Open leaves this flag alone; if it stayed set, the next Read would return 0 at once.
            m_ended = false;
            return Open(m_data, m_size) && m_rate == rate && m_channels == channels;
        }

    private:
        mpg123_handle* m_handle { nullptr };
        uint8_t const* m_data { nullptr };
        size_t m_size { 0 };
        uint32_t m_rate { 0 };
        int m_channels { 0 };
        bool m_ended { false };
    };

    class VorbisDecoder final : public AudioDecoder {
    public:
        ~VorbisDecoder() override
        {
            // The file structure is cleared only after a successful ov_open_callbacks, even if
            // Open then refused the layout.
            if (m_open)
                ov_clear(&m_file);
        }

        bool Open(uint8_t const* data, size_t size)
        {
            m_data = data;
            m_size = size;
            ov_callbacks callbacks {};
            callbacks.read_func = &VorbisDecoder::ReadBytes;
            callbacks.seek_func = &VorbisDecoder::SeekBytes;
            // Without a close function ov_clear leaves the image alone, which belongs to the
            // caller.
            callbacks.close_func = nullptr;
            callbacks.tell_func = &VorbisDecoder::TellBytes;
            if (ov_open_callbacks(this, &m_file, nullptr, 0, callbacks) != 0)
                return false;
            m_open = true;
            vorbis_info const* info = ov_info(&m_file, -1);
            if (info == nullptr || info->rate <= 0 || info->channels < 1 || info->channels > MaxChannels)
                return false;
            m_rate = static_cast<uint32_t>(info->rate);
            m_channels = info->channels;
            return true;
        }

        uint32_t Rate() const override { return m_rate; }
        int Channels() const override { return m_channels; }

        size_t Read(int16_t* interleaved, size_t frames) override
        {
            size_t const frameBytes = static_cast<size_t>(m_channels) * 2;
            size_t const bytes = frames * frameBytes;
            size_t total = 0;
            // ov_read often returns less than asked, hence the loop; it goes on only while a whole
            // frame still fits.
            while (total + frameBytes <= bytes && !m_ended) {
                int section = 0;
                // ov_read takes its length as an int, so a large request is split into pieces of
                // at most 1 MiB.
                int const want = static_cast<int>(std::min<size_t>(bytes - total, 1 << 20));
                long const got
                    = ov_read(&m_file, reinterpret_cast<char*>(interleaved) + total, want, 0, 2, 1, &section);
                if (got <= 0) {
                    // A hole in the stream is skipped; the end or a hard error ends it.
                    if (got == OV_HOLE)
                        continue;
                    m_ended = true;
                    break;
                }
                // A chained file can switch layout between sections. The check comes before the
                // bytes are added to the total, so samples of a different layout are not reported
                // to the caller.
                vorbis_info const* info = ov_info(&m_file, -1);
                if (info == nullptr || info->channels != m_channels || static_cast<uint32_t>(info->rate) != m_rate) {
                    m_ended = true;
                    break;
                }
                total += static_cast<size_t>(got);
            }
            return total / frameBytes;
        }

        bool Rewind() override
        {
            m_ended = false;
            return ov_raw_seek(&m_file, 0) == 0;
        }

    private:
        // Follows fread: only whole items are copied and their number is returned. With 10 bytes
        // left, size 4 and count 5, it copies 8 bytes and returns 2. The position never exceeds
        // the size, so the subtraction cannot wrap.
        static size_t ReadBytes(void* buffer, size_t size, size_t count, void* self)
        {
            auto* decoder = static_cast<VorbisDecoder*>(self);
            if (size == 0)
                return 0;
            size_t const items = std::min(count, (decoder->m_size - decoder->m_position) / size);
            std::memcpy(buffer, decoder->m_data + decoder->m_position, items * size);
            decoder->m_position += items * size;
            return items;
        }

        // Follows fseek, with an unmatched `whence` counting from the start. In an image of 1000
        // bytes, SEEK_END with -100 gives 900; exactly 1000 is allowed, since the library seeks to
        // the end to learn the length. A target outside the image returns -1 and leaves the
        // position unchanged.
        static int SeekBytes(void* self, ogg_int64_t offset, int whence)
        {
            auto* decoder = static_cast<VorbisDecoder*>(self);
            ogg_int64_t base = 0;
            if (whence == SEEK_CUR)
                base = static_cast<ogg_int64_t>(decoder->m_position);
            else if (whence == SEEK_END)
                base = static_cast<ogg_int64_t>(decoder->m_size);
            ogg_int64_t const target = base + offset;
            if (target < 0 || target > static_cast<ogg_int64_t>(decoder->m_size))
                return -1;
            decoder->m_position = static_cast<size_t>(target);
            return 0;
        }

        static long TellBytes(void* self) { return static_cast<long>(static_cast<VorbisDecoder*>(self)->m_position); }

        OggVorbis_File m_file {};
        bool m_open { false };
        uint8_t const* m_data { nullptr };
        size_t m_size { 0 };
        size_t m_position { 0 };
        uint32_t m_rate { 0 };
        int m_channels { 0 };
        bool m_ended { false };
    };

} // namespace

// Null for an empty image or one the chosen decoder refuses; a kind other than Mp3 is taken as
// Vorbis.
std::unique_ptr<AudioDecoder> AudioDecoder::Open(Kind kind, uint8_t const* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    if (kind == Kind::Mp3) {
        auto decoder = std::make_unique<Mp3Decoder>();
        if (!decoder->Open(data, size))
            return nullptr;
        return decoder;
    }
    auto decoder = std::make_unique<VorbisDecoder>();
    if (!decoder->Open(data, size))
        return nullptr;
    return decoder;
}

} // namespace platform::audio
