/*
 * Plays streamed and MIDI music through CMilesMusic and checks both its state and the sound that
 * reached the output. The helpers build the input in memory, a MIDI file, an XMIDI file and a DLS
 * bank, or have sox make a tone. Each test then loads, starts and calls Ticker repeatedly, because
 * end of track, focus changes and jukebox steps are handled there. The sound tests let the music
 * object go out of scope before they measure the output. Globals and the static activity query are
 * shared by the whole process, so TearDown clears them.
 */
#include "groundwork/core/globals.h"
#include "groundwork/render/render.h"
#include "groundwork/sound/milesmusic.h"

#include "soundfixture.h"

#include <filesystem>

namespace {

// The strongest frequency between `low` and `high` Hz in a channel, by a
// Goertzel scan over one second from the first sounding frame.
double PeakFrequency(std::vector<int16_t> const& stereo, uint32_t rate, double low, double high)
{
    // The samples are interleaved left and right, so a frame is two values and index * 2 picks the
    // left one.
    size_t const frames = stereo.size() / 2;
    size_t first = 0;
    // Skips the silence before the music starts; anything below 100 counts as silence.
    while (first < frames && std::abs(stereo[first * 2]) < 100)
        ++first;
    size_t const count = std::min<size_t>(rate, frames - first);
    // Less than half a second is too short for a sharp result; 0.0 then fails the caller's
    // comparison.
    if (count < rate / 2)
        return 0.0;
    double best = 0.0;
    // Below any real power, so the first frequency is taken as the starting best.
    double bestPower = -1.0;
    // Steps of 0.05 Hz are much finer than the 1 Hz the tests allow; 400 to 480 Hz takes about
    // 1600 passes over the samples.
    for (double f = low; f <= high; f += 0.05) {
        double const w = 2.0 * 3.14159265358979 * f / rate;
        double const c = 2.0 * std::cos(w);
        double s1 = 0.0;
        double s2 = 0.0;
        for (size_t i = 0; i < count; ++i) {
            // The recurrence works as a resonator tuned to f: s1 and s2 hold the last two states
            // and grow most when the signal contains that frequency.
            double const s = stereo[(first + i) * 2] + c * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        // The squared magnitude is enough, as the values are only compared with each other.
        double const power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

// Highest byte first: Be(96, 2) gives 0, 96.
std::vector<uint8_t> Be(uint32_t value, int bytes)
{
    std::vector<uint8_t> out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

// The length counts the body without the padding byte. An odd body, such as 13 bytes, is stored
// with length 13 and followed by one zero, so that the next chunk starts at an even offset.
std::vector<uint8_t> Chunk(char const* id, std::vector<uint8_t> const& body)
{
    std::vector<uint8_t> out(id, id + 4);
    auto const length = Be(static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
    return out;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (auto const& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Note 69 for 1.5 s as a standard MIDI file (96 ticks a quarter at 120 beats a minute).
std::vector<uint8_t> StandardMidiNote()
{
    // The delay before the note-off, 0x82 0x20, is 2 * 128 + 32 = 288 ticks. At 96 ticks a quarter
    // that is three quarters of half a second each, so 1.5 s. No tempo event is needed, because
    // 120 beats a minute is the MIDI default.
    std::vector<uint8_t> track = { 0x00, 0x90, 69, 100, 0x82, 0x20, 0x80, 69, 0, 0x00, 0xFF, 0x2F, 0x00 };
    return Join({ Chunk("MThd", { 0, 0, 0, 1, 0, 96 }), Chunk("MTrk", track) });
}

// The same note as XMIDI: 120 ticks a second, the duration in the note-on.
std::vector<uint8_t> XmidiNote()
{
    // The duration 0x81 0x34 is 128 + 52 = 180 ticks, or 1.5 s at 120 a second. XMIDI has no
    // note-off; the delay up to the end event is written as plain bytes that add up, 0x7F + 0x35 =
    // 127 + 53 = 180.
    std::vector<uint8_t> events = { 0x90, 69, 100, 0x81, 0x34, 0x7F, 0x35, 0xFF, 0x2F, 0x00 };
    std::vector<uint8_t> form = Join({ { 'X', 'M', 'I', 'D' }, Chunk("EVNT", events) });
    std::vector<uint8_t> cat = Join({ { 'X', 'M', 'I', 'D' }, Chunk("FORM", form) });
    // The directory announces one sequence, with the count stored low byte first, unlike the chunk
    // lengths around it.
    std::vector<uint8_t> dir = Join({ { 'X', 'D', 'I', 'R' }, Chunk("INFO", { 1, 0 }) });
    return Join({ Chunk("FORM", dir), Chunk("CAT ", cat) });
}

// Lowest byte first, the order RIFF uses: Le(44000, 4) gives 0xE0, 0xAB, 0, 0.
std::vector<uint8_t> Le(uint32_t value, int bytes)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

// Same layout as Chunk, padding included, but with the length in little-endian order.
std::vector<uint8_t> RiffChunk(char const* id, std::vector<uint8_t> const& body)
{
    std::vector<uint8_t> out
        = Join({ std::vector<uint8_t>(id, id + 4), Le(static_cast<uint32_t>(body.size()), 4), body });
    if (body.size() & 1)
        out.push_back(0);
    return out;
}

std::vector<uint8_t> RiffList(char const* type, std::vector<uint8_t> const& body)
{
    // The four type characters belong to the list's body and so count towards its length.
    return RiffChunk("LIST", Join({ std::vector<uint8_t>(type, type + 4), body }));
}

// A DLS bank of one instrument (bank 0, program 0): a looped 440 Hz sine of
// 100 samples a cycle at 44000 Hz, root note 69, on every key.
std::vector<uint8_t> OneInstrumentDls()
{
    std::vector<uint8_t> samples;
    // 4400 samples are exactly 44 cycles of 100, so the loop joins without a click and the pitch
    // stays at 44000 / 100 = 440 Hz.
    for (int i = 0; i < 4400; ++i) {
        auto const value = static_cast<int16_t>(16000.0 * std::sin(2.0 * 3.14159265358979 * i / 100.0));
        auto const bytes = Le(static_cast<uint16_t>(value), 2);
        samples.insert(samples.end(), bytes.begin(), bytes.end());
    }
    // PCM, one channel, 44000 frames a second, 88000 bytes a second, 2 bytes a frame and 16 bits a
    // sample; the byte rate must follow if the sample rate changes.
    std::vector<uint8_t> const format = Join({ Le(1, 2), Le(1, 2), Le(44000, 4), Le(88000, 4), Le(2, 2), Le(16, 2) });
    // The root note 69 makes key 69 play the wave at its recorded pitch. The single loop starts at
    // 0 and runs for 4400 samples, the whole wave, so this number has to match the sample count
    // above.
    std::vector<uint8_t> const sampleInfo = Join(
        { Le(20, 4), Le(69, 2), Le(0, 2), Le(0, 4), Le(0, 4), Le(1, 4), Le(16, 4), Le(0, 4), Le(0, 4), Le(4400, 4) });
    std::vector<uint8_t> const wave = RiffList(
        "wave", Join({ RiffChunk("fmt ", format), RiffChunk("wsmp", sampleInfo), RiffChunk("data", samples) }));
    // The region covers keys 0 to 127 and velocities 0 to 127, and its link names entry 0 of the
    // pool table.
    std::vector<uint8_t> const region = RiffList("rgn ",
        Join({ RiffChunk("rgnh", Join({ Le(0, 2), Le(127, 2), Le(0, 2), Le(127, 2), Le(0, 2), Le(0, 2) })),
            RiffChunk("wsmp", sampleInfo), RiffChunk("wlnk", Join({ Le(0, 2), Le(0, 2), Le(1, 4), Le(0, 4) })) }));
    std::vector<uint8_t> const instrument = RiffList(
        "ins ", Join({ RiffChunk("insh", Join({ Le(1, 4), Le(0, 4), Le(0, 4) })), RiffList("lrgn", region) }));
    // The pool table has one entry with offset 0, the first wave in the "wvpl" list. That is how
    // the region's link finds the sine.
    std::vector<uint8_t> const body = Join({ { 'D', 'L', 'S', ' ' }, RiffChunk("colh", Le(1, 4)),
        RiffChunk("vers", Join({ Le(0x00010000, 4), Le(0, 4) })), RiffList("lins", instrument),
        RiffChunk("ptbl", Join({ Le(8, 4), Le(1, 4), Le(0, 4) })), RiffList("wvpl", wave) });
    return RiffChunk("RIFF", body);
}

void WriteBytes(std::string const& path, std::vector<uint8_t> const& bytes)
{
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The query is a plain function pointer without context, so its answer has to live outside the
// fixture.
bool s_active = true;
bool ApplicationActive() { return s_active; }

class SoundMusicTest : public SoundTest {
protected:
    void TearDown() override
    {
        // Some tests store a pointer here that is no real screen, so it must be gone before other
        // code can use it.
        glb->screenBase = nullptr;
        CMilesMusic::SetApplicationActiveQuery(nullptr);
        SoundTest::TearDown();
    }
    // Returns false when sox fails, for example without MP3 support; the tests then skip instead
    // of failing.
    bool MakeTone(std::string const& name, double seconds)
    {
        return Sox("-n -r 44100 -c 1 " + Path(name) + " synth " + std::to_string(seconds) + " sine 440 vol 0.5");
    }
};

} // namespace

TEST_F(SoundMusicTest, StreamPlaysPausesResumesAndEnds)
{
    if (!MakeTone("theme.mp3", 0.8))
        GTEST_SKIP() << "sox cannot make MP3 files (install sox and libsox-fmt-mp3)";
    {
        CMilesMusic music;
        ASSERT_EQ(music.Load(Path("theme.mp3").c_str()), 1);
        ASSERT_EQ(music.SetLoopCount(1), 1);
        ASSERT_EQ(music.SetVolume(128), 1);
        ASSERT_EQ(music.Start(0, 0), 1);
        // The end shows up through Ticker, so the wait has to keep calling it.
        WaitFor([&] {
            music.Ticker();
            return music.GetAtEnd() != 0;
        });
        Sleep(100);
    }
    ToneMeasure const tone = MeasureTone(ReadOutput(), 0, 44100);
    EXPECT_NEAR(tone.frequency, 440.0, 1.0);
    // 0.8 s are 35280 frames, and 2205 either way are allowed, which would expose a cut-off or a
    // repeated tone.
    EXPECT_NEAR(tone.soundingFrames, 0.8 * 44100, 0.05 * 44100);
    {
        CMilesMusic music;
        EXPECT_EQ(sglb->music, &music) << "the first music is the process's";
        EXPECT_EQ(music.Start(0, 0), 0) << "nothing loaded";
        ASSERT_EQ(music.Load(Path("theme.mp3").c_str()), 1);
        EXPECT_EQ(music.GetLoopCount(), 0) << "music loops endlessly unless told otherwise";
        ASSERT_EQ(music.SetLoopCount(1), 1);
        EXPECT_EQ(music.GetMusicState(), CMilesMusic::StateReady);
        ASSERT_EQ(music.Start(0, 0), 1);
        EXPECT_EQ(music.IsPlaying(), 1);
        Sleep(200);
        ASSERT_EQ(music.Pause(), 1);
        // A paused track reports the same state as one loaded but not started.
        EXPECT_EQ(music.GetMusicState(), CMilesMusic::StateReady);
        int32_t const paused = music.GetPosition();
        Sleep(200);
        EXPECT_EQ(music.GetPosition(), paused);
        ASSERT_EQ(music.Resume(), 1);
        EXPECT_EQ(music.GetMusicState(), CMilesMusic::StatePlaying);
        WaitFor([&] {
            music.Ticker();
            return music.GetAtEnd() != 0;
        });
        EXPECT_EQ(music.GetAtEnd(), 1);
        EXPECT_EQ(music.GetMusicState(), CMilesMusic::StateStopped);
        // Start reports success here as well, so only IsPlaying shows that nothing happens.
        EXPECT_EQ(music.Start(0, 0), 1);
        EXPECT_EQ(music.IsPlaying(), 0) << "music at its end waits for a rewind";
        // Loading the same name rewinds instead of reopening; without an
        // end it loops.
        ASSERT_EQ(music.Load(Path("THEME.mp3").c_str()), 1);
        ASSERT_EQ(music.SetLoopCount(0), 1);
        EXPECT_EQ(music.GetAtEnd(), 0);
        ASSERT_EQ(music.Start(0, 0), 1);
        // 1.2 s is longer than the 0.8 s tone, so the music can still be playing only if it has
        // looped.
        Sleep(1200);
        music.Ticker();
        EXPECT_EQ(music.IsPlaying(), 1);
        EXPECT_EQ(music.GetStatus(), 4);
        EXPECT_EQ(music.Stop(), 1);
        EXPECT_EQ(music.GetMusicState(), CMilesMusic::StateStopped);
        Sleep(100);
    }
    // The destructor withdraws the music from the globals, leaving no dangling pointer.
    EXPECT_EQ(sglb->music, nullptr);
}

TEST_F(SoundMusicTest, FocusLossMutesAndPausesRegainRestores)
{
    if (!MakeTone("theme.mp3", 3.0))
        GTEST_SKIP() << "sox cannot make MP3 files (install sox and libsox-fmt-mp3)";
    // This is the address of a bool, good only for a null check; reading through it as a screen
    // would be undefined.
    CScreenBase* const anyScreen = reinterpret_cast<CScreenBase*>(&s_active);
    glb->screenBase = anyScreen; // only its presence counts
    CMilesMusic::SetApplicationActiveQuery(&ApplicationActive);
    s_active = true;
    CMilesMusic music;
    ASSERT_EQ(music.Load(Path("theme.mp3").c_str()), 1);
    ASSERT_EQ(music.Start(0, 0), 1);
    EXPECT_EQ(music.SetMasterVolume(200), 1);
    // One tick while active lets the music see the focus before it is lost.
    music.Ticker();
    s_active = false;
    music.Ticker();
    EXPECT_EQ(music.GetMasterVolume(), 0);
    EXPECT_EQ(music.GetMusicState(), CMilesMusic::StateReady);
    s_active = true;
    music.Ticker();
    EXPECT_EQ(music.GetMasterVolume(), 200);
    EXPECT_EQ(music.GetMusicState(), CMilesMusic::StatePlaying);

    // Music paused before the switch stays paused.
    ASSERT_EQ(music.Pause(), 1);
    // Ticker has to remember whether it did the pausing itself: regaining the focus brings the
    // volume back to 200 but must not resume what the caller paused.
    s_active = false;
    music.Ticker();
    s_active = true;
    music.Ticker();
    EXPECT_EQ(music.GetMusicState(), CMilesMusic::StateReady);
    EXPECT_EQ(music.GetMasterVolume(), 200);
}

TEST_F(SoundMusicTest, WithoutAQueryTheRenderersWindowStateCounts)
{
    if (!MakeTone("theme.mp3", 3.0))
        GTEST_SKIP() << "sox cannot make MP3 files (install sox and libsox-fmt-mp3)";
    glb->screenBase = reinterpret_cast<CScreenBase*>(&s_active);
    CMilesMusic music;
    ASSERT_EQ(music.Load(Path("theme.mp3").c_str()), 1);
    ASSERT_EQ(music.Start(0, 0), 1);
    EXPECT_EQ(music.SetMasterVolume(200), 1);
    music.Ticker();
    // No query is set in this test, so the renderer's own active state decides, with the same
    // muting and restoring as above.
    Render::Instance().DeActivate();
    music.Ticker();
    EXPECT_EQ(music.GetMasterVolume(), 0);
    Render::Instance().Activate();
    music.Ticker();
    EXPECT_EQ(music.GetMasterVolume(), 200);
    EXPECT_EQ(music.GetMusicState(), CMilesMusic::StatePlaying);
}

TEST_F(SoundMusicTest, JukeboxTakesTheNextTrackPacedByTheClockWithoutAFrameTime)
{
    std::filesystem::create_directory(Path("jukebox"));
    if (!MakeTone("jukebox/one.mp3", 0.3) || !MakeTone("first.mp3", 0.3))
        GTEST_SKIP() << "sox cannot make MP3 files";
    glb->minimumFrameTime = 0;
    FakeClock clock;
    CMilesMusic music;
    ASSERT_EQ(music.Load(Path("first.mp3").c_str()), 1);
    ASSERT_EQ(music.SetLoopCount(1), 1);
    ASSERT_EQ(music.Start(0, 0), 1);
    ASSERT_EQ(music.SetExtraMusicPath(Path("jukebox").c_str()), 1);
    // The folder is found despite the different case, and the null path below is refused without
    // losing it, since a track is still loaded from there later.
    EXPECT_EQ(music.SetExtraMusicPath(Path("JUKEBOX").c_str()), 1);
    EXPECT_EQ(music.SetExtraMusicPath(nullptr), 0);
    music.SetJukebox(1);
    WaitFor([&] {
        music.Ticker();
        return music.GetAtEnd() != 0;
    });
    ASSERT_EQ(music.GetAtEnd(), 1);
    // With no frame time set, jukebox steps come two seconds apart on the fake clock. The tick at
    // 2000 ms notices the end, the one at 4000 ms loads the track and the one at 6000 ms starts
    // it; 3999 ms is still too early.
    clock.Advance(2000);
    music.Ticker(); // at the end: the next step loads
    clock.Advance(1999);
    music.Ticker();
    EXPECT_EQ(music.GetMusicState(), CMilesMusic::StateStopped) << "not yet two seconds";
    clock.Advance(1);
    music.Ticker();
    EXPECT_EQ(music.GetMusicState(), CMilesMusic::StateReady) << "the track is loaded";
    clock.Advance(2000);
    music.Ticker();
    EXPECT_EQ(music.GetMusicState(), CMilesMusic::StatePlaying);
    // Stop returns 1 but has no lasting effect while the jukebox is on, as the next line shows.
    EXPECT_EQ(music.Stop(), 1) << "the jukebox keeps its music going";
    EXPECT_EQ(music.IsPlaying(), 1);
}

TEST_F(SoundMusicTest, StandardMidiSoundsOnTheSystemSoundFont)
{
    if (!std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2"))
        GTEST_SKIP() << "no General MIDI SoundFont (install timgm6mb-soundfont)";
    WriteBytes(Path("note.mid"), StandardMidiNote());
    {
        CMilesMusic music;
        ASSERT_EQ(music.Load(Path("note.mid").c_str()), 1);
        ASSERT_EQ(music.SetLoopCount(1), 1);
        EXPECT_EQ(music.SetVolume(254), 1);
        EXPECT_EQ(music.GetVolume(), 254);
        ASSERT_EQ(music.Start(0, 0), 1);
        WaitFor([&] {
            music.Ticker();
            return music.GetAtEnd() != 0;
        });
        EXPECT_EQ(music.GetMusicState(), CMilesMusic::StateStopped) << "the ticker took the end over";
        Sleep(100);
    }
    // An instrument's overtones disturb a count of zero crossings, so the strongest frequency near
    // 440 Hz is looked for instead.
    EXPECT_NEAR(PeakFrequency(ReadOutput(), 44100, 400.0, 480.0), 440.0, 1.0);
}

TEST_F(SoundMusicTest, XmidiPlaysOnTheProcessBank)
{
    if (!std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2"))
        GTEST_SKIP() << "no General MIDI SoundFont (install timgm6mb-soundfont)";
    // The bank's pure tone shows in the zero crossings, which the piano of the
    // system's sounds would blur.
    WriteBytes(Path("note.xmi"), XmidiNote());
    WriteBytes(Path("std.mls"), OneInstrumentDls());
    std::string const here = std::filesystem::current_path().string();
    // Both the relative name and std.mls are looked up from the working directory, so it has to
    // change before Load. It belongs to the whole process and is put back after playing.
    std::filesystem::current_path(m_folder.Path());
    {
        CMilesMusic music;
        // The file on disk is note.xmi, so this also covers finding a name regardless of case.
        ASSERT_EQ(music.Load("NOTE.XMI"), 1);
        ASSERT_EQ(music.SetLoopCount(1), 1);
        ASSERT_EQ(music.Start(0, 0), 1);
        WaitFor([&] {
            music.Ticker();
            return music.GetAtEnd() != 0;
        });
        Sleep(100);
    }
    std::filesystem::current_path(here);
    EXPECT_NEAR(MeasureTone(ReadOutput(), 0, 44100).frequency, 440.0, 1.0);
}
