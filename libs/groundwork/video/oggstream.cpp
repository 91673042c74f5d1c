/*
 * Decodes the Theora video of an Ogg file held whole in memory. LoadMediaStream fetches the bytes
 * from an archive or the disk, and ParseHeaders finds the Theora stream and sets up the decoder.
 * DecodeNextFrame then pulls data through a chain: FeedData hands bytes to the sync layer, which
 * yields pages, the stream state turns pages into packets, and the decoder turns packets into
 * pictures. m_theoraHeaders doubles as the sign that the stream state is initialised, and
 * ClearDecoding relies on it.
 */
#include "groundwork/video/oggstream.h"

#include "groundwork/file/file.h"
#include "groundwork/file/scramble.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/log.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/vfs/virtualfilemanager.h"
#include "groundwork/video/ycbcrconvert.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <cstring>

namespace {

ox::log::Log const log("render.video.oggstream");

constexpr int32_t FeedSize = 4096;
constexpr uint32_t MaxFrameSide = 4096;

} // namespace

// The library objects of one clip. The flags and the two pointers record what has been set up, so
// that ClearDecoding can also release a setup that stopped halfway.
struct OggStream::State {
    ogg_packet packet {};
    ogg_sync_state sync {};
    ogg_page page {};
    ogg_stream_state spare {};
    ogg_stream_state theora {};
    th_info info {};
    th_comment comment {};
    th_setup_info* setup { nullptr };
    th_dec_ctx* decoder { nullptr };
    bool syncOpen { false };
    bool infoOpen { false };
};

OggStream::OggStream()
    : m_state(std::make_unique<State>())
{
}

OggStream::~OggStream() { Close(); }

// The visible picture, not the coded frame: 1080 lines are coded in a frame of 1088, as Theora
// frame sides are multiples of 16.
uint32_t OggStream::GetWidth() const { return m_theoraHeaders != 0 ? m_state->info.pic_width : 0; }
uint32_t OggStream::GetHeight() const { return m_theoraHeaders != 0 ? m_state->info.pic_height : 0; }

float OggStream::GetFps() const
{
    if (m_theoraHeaders == 0 || m_state->info.fps_denominator == 0)
        return 0.0f;
    return static_cast<float>(m_state->info.fps_numerator) / static_cast<float>(m_state->info.fps_denominator);
}

void OggStream::ClearDecoding()
{
    State& s = *m_state;
    if (s.decoder != nullptr) {
        th_decode_free(s.decoder);
        s.decoder = nullptr;
    }
    if (s.setup != nullptr) {
        th_setup_free(s.setup);
        s.setup = nullptr;
    }
    // The stream state is initialised once ParseHeaders has accepted a first header, so this test
    // must come before the count is reset below.
    if (m_theoraHeaders != 0)
        ogg_stream_clear(&s.theora);
    if (s.infoOpen) {
        th_comment_clear(&s.comment);
        th_info_clear(&s.info);
        s.infoOpen = false;
    }
    if (s.syncOpen) {
        ogg_sync_clear(&s.sync);
        s.syncOpen = false;
    }
    // m_data and m_length are left alone; position 0 makes the next feed begin at the front, which
    // Rewind depends on.
    m_position = 0;
    m_theoraHeaders = 0;
    m_secondStream = 0;
    m_ready = 0;
    m_pictureReady = false;
}

void OggStream::Close()
{
    ClearDecoding();
    m_data.reset();
    m_length = 0;
}

bool OggStream::LoadMediaStream(char const* fileName)
{
    Close();
    // A null name is a plain unload and counts as success.
    if (fileName == nullptr)
        return true;
    std::string const mapped = LanguageHandler::Instance().GetLanguageFilename(fileName);
    uint8_t* data = nullptr;
    int32_t length = 0;
    if (VirtualFileManager::Instance().GetFile(mapped, data, length, false)) {
        // With milesMemory false the block is to be released with delete[], which is what m_data
        // does.
        m_data.reset(data);
        m_length = length;
    } else {
        CFile file;
        if (!file.Open(mapped.c_str(), XFILE_READ))
            return log.Error("Failed to ogg file(%s): File not found.", mapped.c_str());
        uint32_t size = 0;
        file.GetSize(&size);
        // Lengths and positions here are int32_t, so a larger file is refused before the casts
        // below.
        if (size > 0x7FFFFFFFu)
            return log.Error("Failed read ogg file data(%s).", mapped.c_str());
        // An empty file still gets a block of one byte; the length check further down then refuses
        // it.
        m_data = std::make_unique<uint8_t[]>(size == 0 ? 1 : size);
        if (size != 0 && !file.Read(m_data.get(), size)) {
            m_data.reset();
            return log.Error("Failed read ogg file data(%s).", mapped.c_str());
        }
        m_length = static_cast<int32_t>(size);
        if (xIsCrypt(m_data.get(), size)) {
            xDecrypt(m_data.get(), size);
            m_length -= static_cast<int32_t>(XCRYPT_MARKER_LENGTH);
        }
    }
    if (m_data == nullptr || m_length <= 0) {
        Close();
        return log.Error("OggStream::LoadMediaStream() Failed opening ogg file '%s'", mapped.c_str());
    }
    if (!ParseHeaders()) {
        Close();
        return log.Error("OggStream::LoadMediaStream() Failed loading ogg file '%s'", mapped.c_str());
    }
    return true;
}

int32_t OggStream::FeedData()
{
    // A clip of 10000 bytes is fed as 4096, 4096 and 1808; after that the result is 0, which
    // ParseHeaders takes as the end of the data.
    int32_t const count = std::min(FeedSize, m_length - m_position);
    if (count <= 0)
        return 0;
    // The buffer belongs to the sync layer, and the bytes count only once ogg_sync_wrote has
    // reported them.
    char* buffer = ogg_sync_buffer(&m_state->sync, FeedSize);
    if (buffer == nullptr)
        return 0;
    std::memcpy(buffer, m_data.get() + m_position, static_cast<size_t>(count));
    ogg_sync_wrote(&m_state->sync, count);
    m_position += count;
    return count;
}

bool OggStream::ParseHeaders()
{
    State& s = *m_state;
    ogg_sync_init(&s.sync);
    s.syncOpen = true;
    th_comment_init(&s.comment);
    th_info_init(&s.info);
    s.infoOpen = true;

    // First step: in Ogg the opening pages of the streams come before all other pages. Each is
    // tried as Theora, and the first that fits is kept.
    bool headersPhase = true;
    while (headersPhase) {
        if (FeedData() == 0)
            break;
        while (ogg_sync_pageout(&s.sync, &s.page) > 0) {
            if (!ogg_page_bos(&s.page)) {
                // This page has already left the sync layer, so it must be queued now or the
                // headers on it would be lost. A page of another stream is refused by its serial
                // number.
                if (m_theoraHeaders != 0)
                    ogg_stream_pagein(&s.theora, &s.page);
                headersPhase = false;
                break;
            }
            ogg_stream_state trial;
            ogg_stream_init(&trial, ogg_page_serialno(&s.page));
            ogg_stream_pagein(&trial, &s.page);
            bool const hasPacket = ogg_stream_packetout(&trial, &s.packet) == 1;
            if (m_theoraHeaders == 0 && hasPacket && th_decode_headerin(&s.info, &s.comment, &s.setup, &s.packet) > 0) {
                // The copy takes over the buffers that trial owns, so trial must not be cleared on
                // this path. In the other branch it must be, or they would leak.
                std::memcpy(&s.theora, &trial, sizeof trial);
                m_theoraHeaders = 1;
            } else {
                ogg_stream_clear(&trial);
            }
        }
    }

    // Second step: Theora has three header packets and the first is already counted, so this runs
    // until two more are accepted. Queued packets are tried first, then pages the sync layer
    // holds, and new bytes are fed last.
    while (m_theoraHeaders != 0 && m_theoraHeaders < 3) {
        int const got = ogg_stream_packetout(&s.theora, &s.packet);
        // A negative result means a gap in the data; 0 means that the packet needs another page.
        if (got < 0 || (got > 0 && th_decode_headerin(&s.info, &s.comment, &s.setup, &s.packet) <= 0)) {
            log.Error("Error parsing Theora stream headers; corrupt stream?\n");
            return false;
        }
        if (got > 0) {
            ++m_theoraHeaders;
            continue;
        }
        if (ogg_sync_pageout(&s.sync, &s.page) > 0) {
            ogg_stream_pagein(&s.theora, &s.page);
        } else if (FeedData() == 0) {
            log.Error("End of file while searching for codec headers.\n");
            return false;
        }
    }

    if (m_theoraHeaders == 0) {
        // infoOpen is dropped together with the clearing, so that ClearDecoding does not clear the
        // same structures again.
        th_comment_clear(&s.comment);
        th_info_clear(&s.info);
        s.infoOpen = false;
        return false;
    }
    // A header may claim frames of up to 2^20 x 2^20 pixels; no clip of ours
    // is larger than this, and a larger claim would only exhaust memory.
    if (s.info.frame_width > MaxFrameSide || s.info.frame_height > MaxFrameSide)
        return false;
    s.decoder = th_decode_alloc(&s.info, s.setup);
    return s.decoder != nullptr;
}

bool OggStream::DecodeNextFrame(Bitmap* target)
{
    // With nothing loaded the call succeeds and leaves the target untouched.
    if (m_theoraHeaders == 0)
        return true;
    State& s = *m_state;
    for (;;) {
        while (!m_pictureReady) {
            if (ogg_stream_packetout(&s.theora, &s.packet) <= 0)
                break;
            // Starts at -1, so that a packet counts as a picture only when the decoder has
            // reported a position for it.
            ogg_int64_t granule = -1;
            int const result = th_decode_packetin(s.decoder, &s.packet, &granule);
            // Keyframes are pictures like any other.
            if ((result == 0 || result == TH_DUPFRAME) && granule >= 0)
                m_pictureReady = true;
        }
        if (!m_pictureReady) {
            // Pages the sync layer already holds come first: a clip shorter
            // than one feed lies there whole once the headers are read.
            bool queued = false;
            // The call stands left of the ||, so it runs for each page even when an earlier one
            // was queued. Pages of other streams, such as sound, are refused and do not count.
            while (ogg_sync_pageout(&s.sync, &s.page) > 0)
                queued = ogg_stream_pagein(&s.theora, &s.page) == 0 || queued;
            if (queued)
                continue;
            // All bytes are fed and no page was queued, so the clip has ended.
            if (m_position >= m_length)
                return false;
            FeedData();
            continue;
        }
        m_ready = 1;
        // The picture is used up here, so the next call moves on even when there is no target or
        // the conversion fails.
        m_pictureReady = false;
        th_ycbcr_buffer planes;
        if (th_decode_ycbcr_out(s.decoder, planes) != 0 || target == nullptr)
            return false;
        // The chroma planes may be smaller than the luma plane, so each plane carries its own size
        // and stride.
        video::Plane const y { planes[0].data, planes[0].width, planes[0].height, planes[0].stride };
        video::Plane const cb { planes[1].data, planes[1].width, planes[1].height, planes[1].stride };
        video::Plane const cr { planes[2].data, planes[2].width, planes[2].height, planes[2].stride };
        // The picture rectangle cuts off the coded border, which is not meant to be seen.
        return video::ConvertYCbCr(y, cb, cr, static_cast<int>(s.info.pic_x), static_cast<int>(s.info.pic_y),
            static_cast<int>(s.info.pic_width), static_cast<int>(s.info.pic_height), target->GetImage(),
            target->GetWidth(), target->GetHeight());
    }
}

bool OggStream::Rewind()
{
    if (m_data == nullptr)
        return false;
    // Close would drop the bytes as well; this keeps them, so the clip restarts without being
    // loaded again.
    ClearDecoding();
    return ParseHeaders();
}
