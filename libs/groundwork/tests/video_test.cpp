/*
 * Checks video decoding against synthetic input: each test makes a clip or planes in memory, runs
 * the real code on it and compares the outcome with values worked out here. Theora clips go from
 * the encoder through Ogg pages to a scratch file, which the stream loads loose, scrambled or
 * archived, then decodes into a bitmap. The colour converter is also driven directly and held to a
 * second copy of its rule. AVI files are assembled byte by byte, so their lengths can be corrupted
 * at known places. A load must come before dimensions or frames are asked for.
 */
#include "groundwork/archive/archive.h"
#include "groundwork/file/scramble.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "groundwork/vfs/virtualfilemanager.h"
#include "groundwork/video/avistream.h"
#include "groundwork/video/oggstream.h"
#include "groundwork/video/ycbcrconvert.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Colour {
    uint8_t y;
    uint8_t cb;
    uint8_t cr;
};

// The conversion rule, written out once more for the expectations.
Rgba Expected(Colour const& c)
{
    // Fixed point with 8 fraction bits, clamped after the shift because sums can leave 0 to 255.
    // For {120, 90, 200}, base is 104 * 297 = 30888, u is -38 and v is 72, which gives r = 60264
    // >> 8 = 235, g = 19712 >> 8 = 77 and b = 11280 >> 8 = 44.
    int const base = (c.y - 16) * 297;
    int const u = c.cb - 128;
    int const v = c.cr - 128;
    auto clamp = [](int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); };
    return Rgba(
        clamp((v * 408 + base) >> 8), clamp((base - v * 208 - u * 100) >> 8), clamp((u * 516 + base) >> 8), 255);
}

std::vector<Colour> const Frames
    = { { 16, 128, 128 }, { 235, 128, 128 }, { 120, 90, 200 }, { 60, 160, 100 }, { 200, 128, 60 } };

// Odd sizes that are no multiple of eight or sixteen, so the picture is smaller than the coded 32
// x 32 frame and has to be cropped out of it.
constexpr int PictureWidth = 21;
constexpr int PictureHeight = 19;

void WritePages(ogg_stream_state& stream, std::string& out, bool flush)
{
    ogg_page page;
    // Flushing forces out a page that is only partly filled, while pageout waits until libogg has
    // enough data for one. The page points into the stream's own buffers, so its bytes are copied
    // before the next call can reuse them.
    while (flush ? ogg_stream_flush(&stream, &page) > 0 : ogg_stream_pageout(&stream, &page) > 0) {
        out.append(reinterpret_cast<char const*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<char const*>(page.body), static_cast<size_t>(page.body_len));
    }
}

// A Theora clip of flat frames at an odd picture offset; with `vorbisBeside`
// the first page is a Vorbis stream's.
std::string EncodeClip(bool keyframesOnly, bool vorbisBeside)
{
    th_info info;
    th_info_init(&info);
    // Theora needs frame sizes in multiples of 16; the picture rectangle inside may be of any
    // size, here columns 3 to 23 and rows 5 to 23.
    info.frame_width = 32;
    info.frame_height = 32;
    info.pic_width = PictureWidth;
    info.pic_height = PictureHeight;
    info.pic_x = 3;
    info.pic_y = 5;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.quality = 63;
    info.fps_numerator = 25;
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    if (encoder == nullptr)
        return {};
    // A forced keyframe interval of 1 makes every frame stand alone. Without it later frames may
    // be coded as differences, so a decoder must keep its reference frames right.
    if (keyframesOnly) {
        ogg_uint32_t frequency = 1;
        th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &frequency, sizeof frequency);
    }
    std::string out;
    ogg_stream_state theora;
    // Serial numbers tell interleaved Ogg streams apart, so the two must differ.
    ogg_stream_init(&theora, 7);
    ogg_stream_state vorbis;
    ogg_stream_init(&vorbis, 9);
    if (vorbisBeside) {
        // An identification header: version 0, 1 channel, 44100 Hz, blocksizes 256/2048.
        std::string id("\x01vorbis\0\0\0\0\x01\x44\xAC\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xB8\x01", 30);
        ogg_packet packet {};
        packet.packet = reinterpret_cast<unsigned char*>(id.data());
        packet.bytes = static_cast<long>(id.size());
        packet.b_o_s = 1;
        ogg_stream_packetin(&vorbis, &packet);
        // Ogg wants the first pages of all streams ahead of any other page, so this one is written
        // before Theora's headers. No further Vorbis packets follow.
        WritePages(vorbis, out, true);
    }
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&theora, &packet);
        // The identification header must sit alone on its stream's first page, hence the flush
        // after the first packet; the remaining headers may share pages.
        if (first)
            WritePages(theora, out, true);
        first = false;
    }
    // Ends the header pages here, so that frame data starts on a fresh page.
    WritePages(theora, out, true);
    std::vector<uint8_t> y(32 * 32);
    std::vector<uint8_t> cb(16 * 16);
    std::vector<uint8_t> cr(16 * 16);
    for (size_t i = 0; i < Frames.size(); ++i) {
        std::fill(y.begin(), y.end(), Frames[i].y);
        std::fill(cb.begin(), cb.end(), Frames[i].cb);
        std::fill(cr.begin(), cr.end(), Frames[i].cr);
        th_ycbcr_buffer planes = { { 32, 32, 32, y.data() }, { 16, 16, 16, cb.data() }, { 16, 16, 16, cr.data() } };
        th_encode_ycbcr_in(encoder, planes);
        // The flag is true only for the last frame, which lets the encoder mark its packet as the
        // end of the stream.
        while (th_encode_packetout(encoder, i + 1 == Frames.size(), &packet) > 0)
            ogg_stream_packetin(&theora, &packet);
        WritePages(theora, out, false);
    }
    WritePages(theora, out, true);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    ogg_stream_clear(&theora);
    ogg_stream_clear(&vorbis);
    return out;
}

class VideoTest : public ::testing::Test {
protected:
    void Put(std::string const& name, std::string const& bytes) const
    {
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
    }

    // Decodes every frame into a bitmap and checks each against its colour.
    void ExpectEveryFrame(OggStream& stream)
    {
        // Three columns wider than the picture, giving rows of 24 pixels. A decoder that took the
        // picture width for the row length would put later rows in the wrong place.
        Bitmap* bitmap = BitmapManager::Instance().Create(PictureWidth + 3, PictureHeight);
        ASSERT_NE(bitmap, nullptr);
        for (size_t i = 0; i < Frames.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(stream.DecodeNextFrame(bitmap));
            Rgba const want = Expected(Frames[i]);
            // First pixel, end of the first row and last pixel of the picture: indices 0, 20 and
            // 18 * 24 + 20 = 452. Flat frames make these corners enough to expose a wrong crop.
            for (int at : { 0, PictureWidth - 1, (PictureHeight - 1) * (PictureWidth + 3) + PictureWidth - 1 }) {
                Rgba const got = bitmap->GetImage()[at];
                EXPECT_EQ((std::vector<int> { got.r, got.g, got.b, got.a }),
                    (std::vector<int> { want.r, want.g, want.b, want.a }))
                    << "pixel " << at;
            }
            EXPECT_EQ(bitmap->GetImage()[PictureWidth].a, 0) << "the bitmap's extra column stays untouched";
        }
        EXPECT_FALSE(stream.DecodeNextFrame(bitmap));
        EXPECT_FALSE(stream.DecodeNextFrame(bitmap)) << "still at the end";
        BitmapManager::Instance().Destroy(bitmap);
    }

    HostGlobals m_globals;
    ScratchFolder m_folder;
};

} // namespace

TEST_F(VideoTest, ConversionOfBlackAndWhiteLuma)
{
    // These pin the expectation helper itself, not the converter. White stops at 254 because 219 *
    // 297 = 65043, and 65043 >> 8 is 254.
    EXPECT_EQ(Expected({ 16, 128, 128 }).r, 0);
    EXPECT_EQ(Expected({ 235, 128, 128 }).g, 254);
}

TEST_F(VideoTest, ConversionFollowsTheRuleOnEveryPixel)
{
    // Random 4:2:0 and 4:4:4 planes, an odd picture offset, widths that leave
    // a rest after each run of eight, and a bottom-up (negative stride) plane.
    uint32_t seed = 12345;
    // A fixed seed repeats the same planes on every run. The result is taken from bit 16 upward
    // because the low bits of such a generator repeat after short periods.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (int chromaShift : { 1, 0 }) {
        SCOPED_TRACE(chromaShift);
        int const lumaWidth = 48;
        int const lumaHeight = 30;
        int const chromaWidth = lumaWidth >> chromaShift;
        int const chromaHeight = lumaHeight >> chromaShift;
        std::vector<uint8_t> y(lumaWidth * lumaHeight);
        std::vector<uint8_t> cb(chromaWidth * chromaHeight);
        std::vector<uint8_t> cr(chromaWidth * chromaHeight);
        for (auto* plane : { &y, &cb, &cr })
            for (uint8_t& value : *plane)
                value = next();
        // The luma plane is handed out bottom-up.
        video::Plane const lumaPlane { y.data() + (lumaHeight - 1) * lumaWidth, lumaWidth, lumaHeight, -lumaWidth };
        video::Plane const cbPlane { cb.data(), chromaWidth, chromaHeight, chromaWidth };
        video::Plane const crPlane { cr.data(), chromaWidth, chromaHeight, chromaWidth };
        int const x = 3;
        int const top = 5;
        int const width = 37;
        int const height = 21;
        std::vector<Rgba> target(40 * 22);
        ASSERT_TRUE(video::ConvertYCbCr(lumaPlane, cbPlane, crPlane, x, top, width, height, target.data(), 40, 22));
        // Chroma samples per luma sample in sixteenths: 24 * 16 / 48 = 8 for the halved planes and
        // 16 for the full-size ones.
        int const step = chromaWidth * 16 / lumaWidth;
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                // Counts rows from the end of the buffer, since the plane starts at the last
                // stored row and steps backwards. Row 0 of the picture reads stored row 29 - 5 =
                // 24.
                uint8_t const luma = y[(lumaHeight - 1 - (top + row)) * lumaWidth + x + column];
                // Chroma positions count from the picture's corner, with the offset halved
                // separately. With step 8, row 3 and column 5 give chroma row 2 + (24 >> 4) = 3
                // and column 1 + (40 >> 4) = 3, so the index is 3 * 24 + 3 = 75.
                int const chroma = (top / 2 + ((row * step) >> 4)) * chromaWidth + x / 2 + ((column * step) >> 4);
                Rgba const want = Expected({ luma, cb[chroma], cr[chroma] });
                Rgba const got = target[row * 40 + column];
                ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b && got.a == 255)
                    << "row " << row << " column " << column;
            }
        }
    }
    // Pictures outside the planes or larger than the target are refused.
    std::vector<uint8_t> plane(16 * 16, 128);
    std::vector<Rgba> target(16 * 16);
    video::Plane const luma { plane.data(), 16, 16, 16 };
    video::Plane const chroma { plane.data(), 8, 8, 8 };
    // Each refusal breaks one condition: column 1 plus 16 passes the plane's edge, a 15 pixel
    // target row is too short, and the target is null. The last call, with none broken, shows that
    // the planes themselves are acceptable.
    EXPECT_FALSE(video::ConvertYCbCr(luma, chroma, chroma, 1, 0, 16, 16, target.data(), 16, 16));
    EXPECT_FALSE(video::ConvertYCbCr(luma, chroma, chroma, 0, 0, 16, 16, target.data(), 15, 16));
    EXPECT_FALSE(video::ConvertYCbCr(luma, chroma, chroma, 0, 0, 16, 16, nullptr, 16, 16));
    EXPECT_TRUE(video::ConvertYCbCr(luma, chroma, chroma, 0, 0, 16, 16, target.data(), 16, 16));
}

TEST_F(VideoTest, ConversionFollowsTheRuleForEveryTriple)
{
    // The wide paths split the rule into parts whose ranges were worked out
    // by hand: every luma meets every chroma pair once, on rows that share
    // their chroma and on the wide and narrow paths alike.
    int const width = 512;
    std::vector<uint8_t> luma(width * 2);
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    std::vector<uint8_t> cb(width / 2);
    std::vector<uint8_t> cr(width / 2);
    std::vector<Rgba> target(luma.size());
    video::Plane const lumaPlane { luma.data(), width, 2, width };
    video::Plane const cbPlane { cb.data(), width / 2, 1, width / 2 };
    video::Plane const crPlane { cr.data(), width / 2, 1, width / 2 };
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < 256; ++v) {
            for (int i = 0; i < width / 2; ++i) {
                // For a fixed i, running u and v through 0 to 255 yields every chroma pair. Column
                // i of the chroma row meets luma 14i and 14i + 7 in the first row, modulo 256, so
                // across all i each pair meets both the even and the odd luma values.
                cb[i] = static_cast<uint8_t>(u + i);
                cr[i] = static_cast<uint8_t>(v + 3 * i);
            }
            ASSERT_TRUE(video::ConvertYCbCr(lumaPlane, cbPlane, crPlane, 0, 0, width, 2, target.data(), width, 2));
            for (int i = 0; i < width * 2; ++i) {
                int const chroma = (i % width) / 2;
                Rgba const want = Expected({ luma[i], cb[chroma], cr[chroma] });
                Rgba const got = target[i];
                ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b && got.a == 255)
                    << "cb " << int(cb[chroma]) << " cr " << int(cr[chroma]) << " y " << int(luma[i]);
            }
        }
    }
}

TEST_F(VideoTest, ClipsDecodeEveryFrameAndLoopAfterRewind)
{
    struct Case {
        char const* name;
        bool keyframesOnly;
        bool vorbisBeside;
    } const cases[] = { { "plain.ogv", false, false }, { "keys.ogv", true, false }, { "both.ogg", false, true } };
    for (Case const& clip : cases) {
        SCOPED_TRACE(clip.name);
        std::string const bytes = EncodeClip(clip.keyframesOnly, clip.vorbisBeside);
        ASSERT_FALSE(bytes.empty());
        Put(clip.name, bytes);
        OggStream stream;
        ASSERT_TRUE(stream.LoadMediaStream((m_folder / clip.name).c_str()));
        EXPECT_EQ(stream.GetWidth(), static_cast<uint32_t>(PictureWidth));
        EXPECT_EQ(stream.GetHeight(), static_cast<uint32_t>(PictureHeight));
        EXPECT_FLOAT_EQ(stream.GetFps(), 25.0f);
        ExpectEveryFrame(stream);
        // The first pass leaves the stream at its end, so the second proves that rewinding
        // restores a state from which the first frame decodes again.
        ASSERT_TRUE(stream.Rewind());
        ExpectEveryFrame(stream);
    }
}

TEST_F(VideoTest, ScrambledOrArchivedClipsPlayAlike)
{
    std::string const bytes = EncodeClip(false, false);
    Put("scrambled.ogv", bytes);
    ASSERT_EQ(xCryptFile((m_folder / "scrambled.ogv").c_str()), 1);
    OggStream stream;
    ASSERT_TRUE(stream.LoadMediaStream((m_folder / "scrambled.ogv").c_str()));
    ExpectEveryFrame(stream);

    Put("inside.ogv", bytes);
    ASSERT_EQ(xCryptFile((m_folder / "inside.ogv").c_str()), 1);
    {
        // The inner block destroys the writing archive before the manager opens the same file.
        CArchive archive;
        ASSERT_EQ(archive.OpenNew((m_folder / "clips.kpk").c_str()), 1);
        ASSERT_EQ(archive.AddFile((m_folder / "inside.ogv").c_str(), "video/inside.ogv", 0, 0), 1);
    }
    // With the loose copy gone, the clip can come only from the archive. The later request also
    // differs in case from the stored name.
    std::remove((m_folder / "inside.ogv").c_str());
    ASSERT_TRUE(VirtualFileManager::Instance().OpenArchive(m_folder / "clips.kpk", false));
    OggStream archived;
    EXPECT_TRUE(archived.LoadMediaStream("VIDEO/inside.ogv"));
    ExpectEveryFrame(archived);
    VirtualFileManager::Instance().CloseArchive(m_folder / "clips.kpk");
}

TEST_F(VideoTest, LoadFailures)
{
    ox::log::CaptureSink sink;
    OggStream stream;
    // A null name counts as success and loads nothing, and decoding with nothing loaded succeeds
    // too. Once a clip is loaded, the same null bitmap is an error.
    EXPECT_TRUE(stream.LoadMediaStream(nullptr));
    EXPECT_TRUE(stream.DecodeNextFrame(nullptr)) << "nothing loaded";
    EXPECT_FALSE(stream.LoadMediaStream((m_folder / "missing.ogv").c_str()));
    EXPECT_TRUE(sink.Contains("Failed to ogg file("));
    Put("empty.ogv", "");
    EXPECT_FALSE(stream.LoadMediaStream((m_folder / "empty.ogv").c_str()));
    EXPECT_TRUE(sink.Contains("OggStream::LoadMediaStream() Failed opening ogg file '"));

    std::string const audio = m_folder / "audio.ogg";
    // A Vorbis-only file is valid Ogg without any video. Skipping ends the whole test, so the
    // checks below run only where the tool works.
    if (std::system(("sox -n -r 22050 -c 1 " + audio + " synth 0.2 sine 440 > /dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "sox cannot make Ogg Vorbis files";
    EXPECT_FALSE(stream.LoadMediaStream(audio.c_str()));
    EXPECT_TRUE(sink.Contains("OggStream::LoadMediaStream() Failed loading ogg file '"));

    // A clip cut inside its headers, and a picture larger than the target.
    std::string const clip = EncodeClip(false, false);
    Put("cut.ogv", clip.substr(0, 200));
    EXPECT_FALSE(stream.LoadMediaStream((m_folder / "cut.ogv").c_str()));
    Put("clip.ogv", clip);
    // The same stream object has failed several loads by now, so this also shows that a failure
    // does not spoil a later load.
    ASSERT_TRUE(stream.LoadMediaStream((m_folder / "clip.ogv").c_str()));
    Bitmap* small = BitmapManager::Instance().Create(PictureWidth - 1, PictureHeight);
    EXPECT_FALSE(stream.DecodeNextFrame(small));
    EXPECT_FALSE(stream.DecodeNextFrame(nullptr));
    BitmapManager::Instance().Destroy(small);
}

namespace {

std::string Le(uint32_t value)
{
    // Writes the low byte first whatever the host's byte order: 66666, or 0x1046A, becomes 6A 04
    // 01 00.
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

std::string AviChunk(std::string const& id, std::string const& body)
{
    // The length field leaves out the padding byte that keeps chunks on even offsets. "abcde"
    // records 5 but occupies 6 bytes after its 8 byte header, so a reader must round up to find
    // the next chunk.
    std::string out = id + Le(static_cast<uint32_t>(body.size())) + body;
    if (body.size() & 1)
        out.push_back('\0');
    return out;
}

std::string AviList(std::string const& type, std::string const& body) { return AviChunk("LIST", type + body); }

// An AVI of three frames of 5, 0 and 8 bytes, 320 x 240 at 15 fps, "DIB ".
std::string MakeAvi(std::vector<std::string> const& frames)
{
    // The 320 x 240 size is given only here, as the stream format below is all zeros. The
    // suggested buffer size is zero both here and in the stream header.
    std::string avih = Le(66666) + Le(0) + Le(0) + Le(0) + Le(static_cast<uint32_t>(frames.size())) + Le(0) + Le(1)
        + Le(0) + Le(320) + Le(240) + std::string(16, '\0');
    // Scale 1 and rate 15 give exactly 15 fps, whereas 66666 microseconds per frame would give
    // about 15.0002, too far off for the float comparison.
    std::string strh = std::string("vids") + "DIB " + Le(0) + Le(0) + Le(0) + Le(1) + Le(15) + Le(0)
        + Le(static_cast<uint32_t>(frames.size())) + Le(0) + Le(0) + Le(0) + std::string(8, '\0');
    std::string strl = AviList("strl", AviChunk("strh", strh) + AviChunk("strf", std::string(40, '\0')));
    std::string movi;
    for (std::string const& frame : frames)
        movi += AviChunk("00dc", frame);
    // The index entries are all zero, so frame positions have to come from the chunks themselves.
    // "AVI " is part of the body and counts towards the RIFF length.
    std::string body = "AVI " + AviList("hdrl", AviChunk("avih", avih) + strl) + AviList("movi", movi)
        + AviChunk("idx1", std::string(16 * frames.size(), '\0'));
    return "RIFF" + Le(static_cast<uint32_t>(body.size())) + body;
}

} // namespace

TEST_F(VideoTest, AviFramesAreIndexedAndRead)
{
    // The odd length puts a padding byte before the next chunk, and the empty frame must still
    // take index 1 or the third would not be found at index 2.
    std::vector<std::string> const frames = { "abcde", "", "12345678" };
    Put("clip.avi", MakeAvi(frames));
    AviStream avi;
    EXPECT_EQ(avi.NumberOfFrames(), 0u);
    EXPECT_EQ(avi.VideoFCC(), 0x44414544u) << "\"DEAD\"";
    ASSERT_TRUE(avi.LoadAVI((m_folder / "clip.avi").c_str()));
    EXPECT_EQ(avi.NumberOfFrames(), 3u);
    EXPECT_EQ(avi.VideoWidth(), 320u);
    EXPECT_EQ(avi.VideoHeight(), 240u);
    EXPECT_EQ(avi.VideoFCC(), 0x20424944u) << "\"DIB \"";
    EXPECT_FLOAT_EQ(avi.GetFps(), 15.0f);
    EXPECT_EQ(avi.SuggestedBufSize(), 8u) << "the largest frame when the header gives none";
    char buffer[16] = {};
    for (uint32_t i = 0; i < frames.size(); ++i) {
        // Zero is both the length of the empty frame and the answer for a refused read, so the
        // caller cannot tell them apart from the result alone.
        ASSERT_EQ(avi.ReadFrame(i, buffer, sizeof buffer), frames[i].size()) << i;
        EXPECT_EQ(std::string(buffer, frames[i].size()), frames[i]);
    }
    EXPECT_EQ(avi.ReadFrame(3, buffer, sizeof buffer), 0u) << "no such frame";
    EXPECT_EQ(avi.ReadFrame(2, buffer, 7), 0u) << "the buffer is too small";
    EXPECT_EQ(avi.ReadFrame(0, nullptr, 100), 0u);
}

TEST_F(VideoTest, CutAndOversizedAviChunksFailCleanly)
{
    std::string const whole = MakeAvi({ "abcdefgh" });
    size_t const frame = whole.find("00dc");
    ASSERT_NE(frame, std::string::npos);

    std::string oversized = whole;
    // The length field follows the four id bytes. Added to an offset in 32 bits, this value would
    // wrap round to 16 bytes earlier.
    oversized.replace(frame + 4, 4, Le(0xFFFFFFF0u));
    std::string backwards = whole;
    // Read as a signed 32-bit number this length is negative, which could send a reader backwards
    // through the file.
    backwards.replace(frame + 4, 4, Le(0x80000000u));
    std::string listTooLong = whole;
    // The first list in the file is the header list, so this length covers what precedes the
    // frames.
    listTooLong.replace(whole.find("LIST") + 4, 4, Le(0xFFFFFFFFu));
    struct Case {
        char const* name;
        std::string bytes;
    } const cases[] = {
        { "cut inside the frame", whole.substr(0, frame + 10) },
        { "cut inside a header", whole.substr(0, 40) },
        { "frame longer than the file", oversized },
        { "frame length of 2^31", backwards },
        { "not a RIFF file", "RIFX" + whole.substr(4) },
        { "empty", "" },
    };
    for (Case const& bad : cases) {
        SCOPED_TRACE(bad.name);
        Put("bad.avi", bad.bytes);
        AviStream avi;
        // A failed load must leave no half-built index behind, so both the frame count and a read
        // of frame 0 give zero.
        EXPECT_FALSE(avi.LoadAVI((m_folder / "bad.avi").c_str()));
        char buffer[16];
        EXPECT_EQ(avi.ReadFrame(0, buffer, sizeof buffer), 0u);
        EXPECT_EQ(avi.NumberOfFrames(), 0u);
    }
    // A list length beyond the file does not matter: lists are walked into.
    Put("list.avi", listTooLong);
    AviStream avi;
    EXPECT_TRUE(avi.LoadAVI((m_folder / "list.avi").c_str()));
}
