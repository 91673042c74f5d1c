/*
 * Checks what a video control and a browser-hosting control draw, log and request as frames run.
 * The video test makes its own input: EncodeClip encodes flat grey frames, WritePages gathers the
 * Ogg pages into a string, and CVideo opens the saved result. Frames within a clip differ in luma,
 * so Shade can tell from one pixel which is showing. Both tests build on the state their earlier
 * steps leave, so the order of steps matters.
 */
#include "controlfixture.h"

#include "groundwork/gui/transparent.h"
#include "groundwork/gui/video.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/render/bitmapclip.h"
#include "platform/window/nativeoverlay.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

namespace {

// Moves finished pages from the stream to the end of `out`. Without `flush` a page comes out once
// enough data has gathered; with it, partly filled pages come out too. The page points into the
// stream's own buffers, so its bytes are copied before the next call.
void WritePages(ogg_stream_state& stream, std::string& out, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) > 0 : ogg_stream_pageout(&stream, &page) > 0) {
        out.append(reinterpret_cast<char const*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<char const*>(page.body), static_cast<size_t>(page.body_len));
    }
}

// A Theora clip of `lumas.size()` flat grey frames of width x height (both
// multiples of 16) at `fps` frames per second.
std::string EncodeClip(int width, int height, int fps, std::vector<uint8_t> const& lumas)
{
    th_info info;
    th_info_init(&info);
    info.frame_width = static_cast<uint32_t>(width);
    info.frame_height = static_cast<uint32_t>(height);
    info.pic_width = static_cast<uint32_t>(width);
    info.pic_height = static_cast<uint32_t>(height);
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.quality = 63;
    info.fps_numerator = static_cast<uint32_t>(fps);
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    if (!encoder)
        return {};
    std::string out;
    ogg_stream_state theora;
    ogg_stream_init(&theora, 3);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&theora, &packet);
        // Ogg Theora wants the first header packet alone on the first page. The flush after the
        // loop likewise makes frame data start on a fresh page.
        if (first)
            WritePages(theora, out, true);
        first = false;
    }
    WritePages(theora, out, true);
    // 128 is neutral chroma, so the frames stay grey. At 4:2:0 a 32x16 clip has 512 luma bytes and
    // 32 * 16 / 4 = 128 bytes per chroma plane.
    std::vector<uint8_t> cb(static_cast<size_t>(width * height / 4), 128);
    std::vector<uint8_t> cr(cb);
    for (size_t i = 0; i < lumas.size(); ++i) {
        std::vector<uint8_t> y(static_cast<size_t>(width * height), lumas[i]);
        th_ycbcr_buffer planes = { { width, height, width, y.data() }, { width / 2, height / 2, width / 2, cb.data() },
            { width / 2, height / 2, width / 2, cr.data() } };
        th_encode_ycbcr_in(encoder, planes);
        // The flag is true for the last luma, which marks the end of the stream. With no lumas the
        // clip is headers alone.
        while (th_encode_packetout(encoder, i + 1 == lumas.size(), &packet) > 0)
            ogg_stream_packetin(&theora, &packet);
        WritePages(theora, out, false);
    }
    WritePages(theora, out, true);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    ogg_stream_clear(&theora);
    return out;
}

class Media : public ControlFixture {
protected:
    // The red channel of the frame's centre: rises with the frame's luma.
    static int Shade(CVideo const& video)
    {
        Bitmap const* frame = video.GetFrame();
        Rgba colour;
        frame->GetPixel(frame->GetWidth() / 2, frame->GetHeight() / 2, colour);
        return colour.r;
    }
};

} // namespace

TEST_F(Media, VideoPlaysLoopsPausesAndTakesALargerClip)
{
    std::vector<uint8_t> const lumas { 30, 90, 150, 210 };
    Write("small.ogv", EncodeClip(32, 16, 25, lumas));
    Write("large.ogv", EncodeClip(64, 48, 25, { 200, 40 }));

    CVideo video;
    ASSERT_EQ(video.Create(40, 10, 10, (m_runtime / "small.ogv").c_str(), 1, 0), 1);
    // 1000 ms / 25 fps = 40 ms. Below, 12.5 fps gives 80, 3 fps gives 333.3 cut to 333, and 0
    // returns to the clip's own rate.
    EXPECT_EQ(video.GetFrameInterval(), 40);
    EXPECT_EQ(std::make_pair(video.GetWidth(), video.GetHeight()), std::make_pair(32, 16));
    video.StartVideo(12.5f);
    EXPECT_EQ(video.GetFrameInterval(), 80);
    video.StartVideo(3.0f);
    EXPECT_EQ(video.GetFrameInterval(), 333);
    video.StartVideo(0.0f);
    EXPECT_EQ(video.GetFrameInterval(), 40);
    m_window.AddCntrl(&video, 0);
    Frames(1);

    std::vector<int> shades;
    // Four frames over six steps show lumas 30, 90, 150, 210, 30, 90, so the clip has wrapped by
    // the fifth step.
    for (int i = 0; i < 6; ++i) {
        Advance(40);
        shades.push_back(Shade(video));
    }
    EXPECT_LT(shades[0], shades[1]);
    EXPECT_LT(shades[1], shades[2]);
    EXPECT_LT(shades[2], shades[3]);
    EXPECT_EQ(shades[4], shades[0]) << "the first frame again after the last";
    EXPECT_EQ(shades[5], shades[1]);

    video.PauseVideo();
    // The sixth step left the second frame showing, so `held` equals shades[1] and the resumed
    // clip continues at shades[2], however long the pause.
    int const held = Shade(video);
    Advance(40);
    Advance(40);
    EXPECT_EQ(Shade(video), held) << "paused keeps its picture";
    video.StartVideo(0.0f);
    Frames(1);
    Advance(40);
    EXPECT_EQ(Shade(video), shades[2]) << "resumes with the next frame";

    ASSERT_EQ(video.SetMediaStream((m_runtime / "large.ogv").c_str()), 1);
    EXPECT_EQ(std::make_pair(video.GetWidth(), video.GetHeight()), std::make_pair(64, 48));
    ASSERT_NE(video.GetFrame(), nullptr);
    EXPECT_EQ(std::make_pair(video.GetFrame()->GetWidth(), video.GetFrame()->GetHeight()), std::make_pair(64, 48));
    video.StartVideo(0.0f);
    Advance(40);
    Advance(40);
    Render::Instance().InvalidateScreen();
    Frames(1);

    ox::log::CaptureSink sink;
    EXPECT_EQ(video.SetMediaStream((m_runtime / "missing.ogv").c_str()), 0);
    EXPECT_TRUE(sink.Contains("gui.control.video: CVideo::Create: Failed to load video ("));
    // The window outlives this local video, so it has to let go of it before the test returns.
    m_window.RemoveCntrl(&video);
}

TEST_F(Media, TransparentHostShowsThePlaceholderAndFollowsTheMainWindow)
{
    // On the heap, so that it can be destroyed midway while the window and the browser overlay
    // live on.
    auto host = std::make_unique<CTransparent>();
    ASSERT_EQ(host->Create(100, 50, 200, 100, 0, &m_window), 1);
    host->SetParent(1, &m_window);
    m_window.AddCntrl(host.get(), 0);
    Rgb black { 0, 0, 0 };
    Render::Instance().ClearScreen(black);
    host->Draw(0, 0);
    // The point lies inside the control, which covers x 100 to 300 and y 50 to 150. Grey 100 at
    // alpha 100 gives 100 * 100 / 255 = 39.2, cut to 39.
    Rgba const grey = Pixel(150, 100);
    EXPECT_EQ(std::make_tuple(grey.r, grey.g, grey.b), std::make_tuple(39, 39, 39)) << "grey at alpha 100 over black";

    platform::NativeOverlay browser;
    host->SetBrowser(&browser, true, true);
    EXPECT_TRUE(browser.IsShown());
    ASSERT_FALSE(browser.Requests().empty());
    EXPECT_EQ(browser.Requests().front(),
        (platform::NativeOverlay::Request { platform::NativeOverlay::Request::Place, 100, 50, 200, 100 }));

    // Snapshots: at most one in two seconds; none is available, so the image stays.
    auto snapshots = [&browser] {
        return std::count_if(browser.Requests().begin(), browser.Requests().end(),
            [](auto const& r) { return r.kind == platform::NativeOverlay::Request::Snapshot; });
    };
    host->DoCopyImage();
    host->DoCopyImage();
    EXPECT_EQ(snapshots(), 1);
    Rgba kept;
    host->GetImage()->GetPixel(5, 5, kept);
    EXPECT_EQ(kept, Rgba(100, 100, 100, 100));

    // A click on the catcher, through the window-message registry.
    s_delivered.clear();
    platform::SendMessage(Window(), CTransparent::kWmCommand, CTransparent::kChildId, 0);
    Frames(1);
    EXPECT_EQ(Notes(CTransparent::kId), (std::vector<int32_t> { 2 }));
    CWindow modal;
    modal.Create("modal.xrs", 2, 500, 400, 50, 50, XWIN_MODAL);
    manager().AddWindow(&modal, &Record, nullptr);
    platform::SendMessage(Window(), CTransparent::kWmCommand, CTransparent::kChildId, 0);
    Frames(1);
    EXPECT_EQ(Notes(CTransparent::kId), std::vector<int32_t> {}) << "none under a modal window";
    manager().RemoveWindow(&modal);

    // A main window larger than the rendered screen centres both overlays.
    platform::SendMessage(Window(), platform::WM_SIZE, platform::SIZE_RESTORED, (1000 & 0xFFFF) | (700 << 16));
    // The message packs width 1000 in the low word and height 700 in the high word. Against an
    // 800x600 screen the margins are 200 / 2 = 100 and 100 / 2 = 50, which move the control's 100,
    // 50 to 200, 100.
    platform::NativeOverlay::Request const centred { platform::NativeOverlay::Request::Move, 200, 100, 0, 0 };
    EXPECT_EQ(browser.Requests().back(), centred);
    ASSERT_NE(host->GetClickCatcher(), nullptr);
    EXPECT_EQ(host->GetClickCatcher()->Requests().back(), centred);

    // Cloned while the original is alive and drawn after it is destroyed, so a placeholder shared
    // with the original would show up here.
    std::unique_ptr<CControlBase> copy(host->Clone());
    m_window.RemoveCntrl(host.get());
    host.reset();
    // After the control is gone a resize reaches nothing freed.
    platform::SendMessage(Window(), platform::WM_SIZE, platform::SIZE_RESTORED, (900 & 0xFFFF) | (650 << 16));
    Render::Instance().ClearScreen(black);
    copy->Draw(0, 0);
    EXPECT_EQ(Pixel(150, 100).r, 39) << "the clone has its own placeholder";
}
