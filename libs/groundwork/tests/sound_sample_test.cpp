/*
 * Plays short generated sounds through CMilesSample and checks what reaches the output as well as
 * what the calls return. A typical test writes a sound file into the fixture's folder, starts a
 * sample, waits for its end, then reads the raw stereo output back and counts levels or measures a
 * tone. A short sleep after the wait lets the last of the sound reach the output file. Constant
 * levels make exact frame counts possible, while tones show changes of rate or volume. Tests about
 * elapsed time step a fake clock instead of waiting.
 */
#include "groundwork/container/llist.h"
#include "groundwork/file/scramble.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/sound/milescachedfile.h"
#include "groundwork/sound/milesfile.h"
#include "groundwork/sound/milessample.h"

#include "soundfixture.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

constexpr double Pi = 3.14159265358979;

// A steady level makes overlaps and fades easy to read off the output.
std::function<int16_t(uint32_t)> Level(int16_t value)
{
    // The frame index is ignored, so WriteWav gets the same value for each frame.
    return [value](uint32_t) { return value; };
}

struct ToneCase {
    char const* name;
    char const* soxArguments; // output file name first
};

class SoundSampleTest : public SoundTest { };

} // namespace

TEST_F(SoundSampleTest, ToneAtHalfVolumeFromEveryFormat)
{
    ToneCase const cases[] = {
        { "tone.wav", "-n -r 44100 -c 1 -b 16 %s synth 0.6 sine 440 vol 0.5" },
        { "tone_ima.wav", "-n -r 22050 -c 1 -e ima-adpcm %s synth 0.6 sine 440 vol 0.5" },
        { "tone.mp3", "-n -r 44100 -c 1 %s synth 0.6 sine 440 vol 0.5" },
        { "tone.ogg", "-n -r 44100 -c 1 %s synth 0.6 sine 440 vol 0.5" },
    };
    for (ToneCase const& tone : cases) {
        // Names the format in any failure message, since the cases share the same checks.
        SCOPED_TRACE(tone.name);
        std::string arguments = tone.soxArguments;
        // Puts the full path in the test's folder where %s stands, as sox would otherwise write to
        // the working directory.
        arguments.replace(arguments.find("%s"), 2, Path(tone.name));
        // The skip returns from the whole test, so one format sox cannot make also ends the cases
        // after it.
        if (!Sox(arguments))
            GTEST_SKIP() << "sox cannot make " << tone.name << " (install sox and libsox-fmt-mp3)";
        // The encoders change the level a little: the reference is the file's own.
        ASSERT_TRUE(Sox(Path(tone.name) + " -b 16 " + Path("reference.wav")));
        std::vector<int16_t> reference;
        {
            std::ifstream in(Path("reference.wav"), std::ios::binary);
            std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Starts behind the 44 header bytes. Each mono value is pushed twice because
            // MeasureTone expects interleaved stereo.
            for (size_t i = 44; i + 1 < raw.size(); i += 2) {
                int16_t value = 0;
                std::memcpy(&value, raw.data() + i, 2);
                reference.push_back(value);
                reference.push_back(value);
            }
        }
        // The reference keeps the rate of the file it came from; a wrong rate here would only
        // spoil the measured frequency, not the amplitude used below.
        uint32_t const referenceRate = std::string(tone.name) == "tone_ima.wav" ? 22050 : 44100;
        // Volume runs to 255, so 128 scales by 128/255. A half-scale sine of about 16384 should
        // come out near 8224, well above the 7000 floor checked next.
        double const expected = MeasureTone(reference, 0, referenceRate).amplitude * 128.0 / 255.0;
        ASSERT_GT(expected, 7000.0) << "the fixture holds the tone";
        // Takes away the previous format's output so that ReadOutput cannot measure the wrong
        // tone.
        std::filesystem::remove(OutputPath());
        {
            CMilesSample sample(Path(tone.name).c_str());
            ASSERT_EQ(sample.SetVolume(128), 1);
            ASSERT_EQ(sample.Start(0, 0), 1);
            WaitFor([&] { return !sample.IsPlaying(); });
            Sleep(100);
        }
        std::vector<int16_t> const output = ReadOutput();
        for (int channel = 0; channel < 2; ++channel) {
            // The output is read at 44100 whatever the file's rate. If the 22050 file were played
            // without conversion, its tone would measure 880 instead of 440.
            ToneMeasure const m = MeasureTone(output, channel, 44100);
            EXPECT_NEAR(m.amplitude, expected, expected * 0.01) << "channel " << channel;
            EXPECT_NEAR(m.frequency, 440.0, 1.0) << "channel " << channel;
        }
    }
}

TEST_F(SoundSampleTest, OverlappingStartsAddUpAndFinishedInstancesGoAlone)
{
    WriteWav("level.wav", 44100, 44100 / 2, Level(4000));
    {
        CMilesSample sample(Path("level.wav").c_str());
        ASSERT_EQ(sample.Start(0, 0), 1);
        ASSERT_EQ(sample.Start(0, 0), 1);
        // The first start is not counted as an extra instance, so two starts give 1.
        EXPECT_EQ(CMilesSample::GetOtherInstanceCount(), 1);
        WaitFor([&] { return !sample.IsPlaying(); });
        Sleep(150);
        int16_t peak = 0;
        for (int16_t value : ReadOutput())
            peak = std::max(peak, value);
        // Two levels of 4000 add up to 8000; a second start that replaced the first would peak at
        // 4000.
        EXPECT_NEAR(peak, 8000, 40) << "both instances sound at once";

        // An endless instance queued before a short one survives the short
        // one's clean-up.
        ASSERT_EQ(sample.Start(1, 0), 1);
        ASSERT_EQ(sample.Start(1, 0), 1);
        ASSERT_EQ(sample.Start(0, 0), 1);
        EXPECT_EQ(CMilesSample::GetOtherInstanceCount(), 2);
        // The short sound lasts 500 ms, so it is over by now while the two endless ones go on.
        Sleep(700);
        ASSERT_EQ(sample.Start(0, 0), 1);
        // The new start takes the place of the finished one in the count. Had the finished
        // instance stayed, this would be 3.
        EXPECT_EQ(CMilesSample::GetOtherInstanceCount(), 2) << "only the finished instance went";
        EXPECT_EQ(sample.IsPlaying(), 1);
    }
    // The count is static, so it can still be read after the sample is gone.
    EXPECT_EQ(CMilesSample::GetOtherInstanceCount(), 0) << "destroying the sample ends every extra instance";
}

TEST_F(SoundSampleTest, LoopsPlayThreeLengthsAndReportTheirTime)
{
    // 8820 frames at 44100 are 200 ms, the length that the times below build on.
    WriteWav("short.wav", 44100, 44100 / 5, Level(3000));
    {
        CMilesSample sample(Path("short.wav").c_str());
        ASSERT_EQ(sample.SetLoopCount(3), 1);
        {
            // IsPlaying follows the clock here: at 699 ms it still says 1, at 701 ms it says 0,
            // although hardly any real time has passed.
            FakeClock clock;
            ASSERT_EQ(sample.Start(0, 0), 1);
            // The length is that of one pass, not of all three loops.
            EXPECT_EQ(sample.GetLength(), 200);
            clock.Advance(699);
            EXPECT_EQ(sample.IsPlaying(), 1) << "3 x 200 ms + 100 ms";
            clock.Advance(2);
            EXPECT_EQ(sample.IsPlaying(), 0);
        }
        // The real output still needs its 600 ms, so the end of the voice is awaited separately
        // from the faked time.
        WaitFor([&] { return sample.GetStatus() == 2; });
        EXPECT_EQ(sample.GetStatus(), 2);
    }
    size_t sounding = 0;
    std::vector<int16_t> const output = ReadOutput();
    // Steps over the right channel, so the sum counts frames.
    for (size_t i = 0; i < output.size(); i += 2)
        sounding += output[i] == 3000 ? 1 : 0;
    // Exactly 26460 frames: a gap, a cut or an extra pass between loops would change the number.
    EXPECT_EQ(sounding, 3u * 44100u / 5u);

    // An endless loop reports playing until stopped.
    CMilesSample endless(Path("short.wav").c_str());
    ASSERT_EQ(endless.Start(1, 0), 1);
    // Longer than two passes of 200 ms, so the sound must have started over by the next check.
    Sleep(450);
    EXPECT_EQ(endless.IsPlaying(), 1);
    EXPECT_EQ(endless.Stop(), 1);
    EXPECT_EQ(endless.IsPlaying(), 0);
}

TEST_F(SoundSampleTest, FadeOutOverTheRestEndsSilent)
{
    WriteWav("level.wav", 44100, 44100, Level(10000));
    CMilesSample sample(Path("level.wav").c_str());
    EXPECT_EQ(sample.Fade(0.0f, -1.0f), 0) << "no voice yet";
    ASSERT_EQ(sample.Start(0, 0), 1);
    // Lets some of the sound out at full level first, which the peak check of 10000 relies on.
    Sleep(100);
    ASSERT_EQ(sample.Fade(0.0f, -1.0f), 1);
    EXPECT_EQ(sample.IsFading(), 1);
    WaitFor([&] { return !sample.IsPlaying(); });
    Sleep(100);
    EXPECT_EQ(sample.IsFading(), 0);
    std::vector<int16_t> const output = ReadOutput();
    size_t last = 0;
    int16_t peak = 0;
    // Looks at the left channel only. The index counts interleaved values, so it is twice the
    // frame number.
    for (size_t i = 0; i < output.size(); i += 2) {
        peak = std::max(peak, output[i]);
        if (output[i] != 0)
            last = i;
    }
    EXPECT_EQ(peak, 10000);
    ASSERT_GT(last, 400u);
    // The last 10 ms of the sound are below 2% of the level.
    for (size_t i = last - 2 * 441; i <= last; i += 2)
        ASSERT_LT(output[i], 200) << "frame " << i / 2;
}

TEST_F(SoundSampleTest, EightBitFallBackAtTheLowestRate)
{
    // Refuses 16 bits at any rate, which leaves only 8-bit formats to choose from.
    platform::SetRefusedAudioFormatsForTesting([](uint32_t, int32_t bits) { return bits == 16; });
    WriteWav("tone.wav", 22050, 22050 / 2,
        [](uint32_t i) { return static_cast<int16_t>(12000.0 * std::sin(2.0 * Pi * 440.0 * i / 22050.0)); });
    {
        CMilesSample sample(Path("tone.wav").c_str());
        // The format is settled once the sample is constructed, before anything is started.
        EXPECT_EQ(CMiles::GetRate(), 11025u);
        EXPECT_EQ(CMiles::GetBits(), 8);
        ASSERT_EQ(sample.Start(0, 0), 1);
        WaitFor([&] { return !sample.IsPlaying(); });
        Sleep(150);
    }
    ToneMeasure const m = MeasureTone(ReadOutput(8), 0, 11025);
    EXPECT_NEAR(m.frequency, 440.0, 1.0);
    // One 8-bit step is 256 in 16-bit units, so the tolerance is wider than elsewhere: 3% of 12000
    // is 360.
    EXPECT_NEAR(m.amplitude, 12000.0, 12000.0 * 0.03);
}

TEST_F(SoundSampleTest, SilentRunWithLeftShiftOrWithoutDevice)
{
    WriteWav("level.wav", 44100, 4410, Level(1000));
    for (int withShift = 0; withShift < 2; ++withShift) {
        SCOPED_TRACE(withShift ? "left shift" : "no device");
        if (withShift)
            SDL_SetModState(KMOD_LSHIFT);
        else
            setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        // Built after the shift state or driver is set, because constructing a sample is what
        // opens the sound.
        CMilesSample sample;
        // Loading needs no device and still succeeds; only the calls that need a voice or the
        // output return 0.
        EXPECT_EQ(sample.Load(Path("level.wav").c_str()), 1);
        EXPECT_EQ(sample.Start(0, 0), 0);
        EXPECT_EQ(sample.SetMasterVolume(100), 0);
        EXPECT_EQ(sample.GetLastError(), nullptr);
        // Undoes both causes, so that the second pass tests the shift key alone.
        SDL_SetModState(KMOD_NONE);
        setenv("SDL_AUDIODRIVER", "disk", 1);
    }
}

TEST_F(SoundSampleTest, WithoutAChosenDriverAMachineWithoutSoundPlaysToTheDummyOutput)
{
    // The fixture has chosen the disk driver; without the variable SDL picks a driver by itself.
    unsetenv("SDL_AUDIODRIVER");
    ox::log::CaptureSink sink;
    // Standard error as a file descriptor: the system's sound library writes
    // to fd 2 itself.
    testing::internal::CaptureStderr();
    bool opened = false;
    bool dummy = false;
    {
        CMilesSample sample;
        // A null pointer means that no sound was opened, as in the silent run, so any other value
        // counts as opened.
        opened = sample.GetLastError() != nullptr;
        // Asked while the sample lives, and checked for null before a std::string is made from it.
        char const* const driver = SDL_GetCurrentAudioDriver();
        dummy = driver != nullptr && std::string(driver) == "dummy";
    }
    // Taken after the sample's block, so lines written while closing are captured too.
    std::string const said = testing::internal::GetCapturedStderr();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    // A machine with sound opens its device; one without gets the dummy
    // output and one line, whatever the system's sound library said on the
    // way (that goes to the log, below Info).
    ASSERT_TRUE(opened);
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << said;
    std::string const line = "platform audio: no sound device opens; the sound goes to SDL's dummy output\n";
    // Holds both ways: the line must appear with the dummy output and must be absent with a real
    // device.
    EXPECT_EQ(said == line, dummy) << said;
    for (std::string const& logged : sink.LinesAtLeast(ox::log::Level::Info))
        EXPECT_EQ(logged.find("ALSA lib"), std::string::npos) << logged;
    // ALSA is the library SDL tries on a Debian machine without a sound server.
    if (dummy && !std::filesystem::exists("/dev/snd")) {
        EXPECT_TRUE(sink.Contains("sound.miles: ALSA lib ")) << "the system's sound library's lines in the log";
    }
}

TEST_F(SoundSampleTest, LoadFailuresAndRefusedFormats)
{
    ox::log::CaptureSink sink;
    CMilesSample sample;
    EXPECT_EQ(sample.Load(Path("missing.wav").c_str()), 0);
    EXPECT_TRUE(sink.Contains("CMilesSample::Load: Failed to load sound file ("));

    // A compressed WAV format other than IMA ADPCM, text and an empty file.
    std::ofstream(Path("alaw.wav"), std::ios::binary)
        .write("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x06\0\x01\0\x40\x1f\0\0"
               "\x40\x1f\0\0\x01\0\x08\0data\x04\0\0\0abcd",
            48);
    std::ofstream(Path("text.wav")) << "not a sound";
    std::ofstream(Path("empty.wav"));
    // The same sample goes through every failed load, and each time Start finds nothing to play.
    for (char const* name : { "alaw.wav", "text.wav", "empty.wav" }) {
        EXPECT_EQ(sample.Load(Path(name).c_str()), 0) << name;
        EXPECT_EQ(sample.Start(0, 0), 0) << name;
    }
}

TEST_F(SoundSampleTest, ScrambledFileOnDiskPlaysLikeThePlainOne)
{
    WriteWav("level.wav", 44100, 4410, Level(2500));
    // Scrambles the file in place, so the load below uses the same path as for a plain file.
    ASSERT_EQ(xCryptFile(Path("level.wav").c_str()), 1);
    {
        CMilesSample sample(Path("level.wav").c_str());
        ASSERT_EQ(sample.Start(0, 0), 1);
        EXPECT_EQ(sample.GetLength(), 100);
        WaitFor([&] { return !sample.IsPlaying(); });
        Sleep(100);
    }
    size_t sounding = 0;
    for (int16_t value : ReadOutput())
        sounding += value == 2500 ? 1 : 0;
    // Both channels are counted here, hence twice the 4410 frames.
    EXPECT_EQ(sounding, 2u * 4410u);
}

TEST_F(SoundSampleTest, CacheSharesCaseBlindAndSweepsAfterFiveMinutes)
{
    // Ahead of every sweep an earlier test of this process may have made.
    FakeClock clock(platform::MonotonicMilliseconds() + 100000u);
    WriteWav("Shared.wav", 44100, 441, Level(100));
    CMilesFile keeper; // keeps the cache from being emptied when the others go
    {
        CMilesSample a(Path("Shared.wav").c_str());
        std::string upper = Path("Shared.wav");
        // The last 10 characters are the file name; the folder keeps its case.
        upper.replace(upper.size() - 10, 10, "SHARED.WAV");
        CMilesSample b;
        // The disk is not case-blind, but the cache is: b never reaches the disk.
        std::filesystem::copy_file(Path("Shared.wav"), upper);
        ASSERT_EQ(b.Load(upper.c_str()), 1);
        // One node for two spellings shows that both samples share an entry.
        EXPECT_EQ(CMilesFile::CachedFiles().GetNumNodes(), 1);
    }
    // Released and loaded again within five minutes: the old image is used.
    WriteWav("Shared.wav", 44100, 882, Level(100));
    // One second short of five minutes. The file on disk now has 882 frames, so the image size
    // tells which version was loaded.
    clock.Advance(299000);
    CMilesFile again;
    ASSERT_TRUE(again.Load(Path("Shared.wav").c_str()));
    uint32_t const before = again.GetImageSize();
    // 926 bytes is the old image; the new file would give 1808.
    EXPECT_EQ(before, 44u + 441u * 2u);
    // After more than five minutes of disuse the next sweep drops it.
    ASSERT_TRUE(again.Load(nullptr) == false);
    // One millisecond past five minutes, counted from the release just above.
    clock.Advance(300001);
    ASSERT_TRUE(again.Load(Path("Shared.wav").c_str()));
    EXPECT_EQ(again.GetImageSize(), 44u + 882u * 2u);
}

TEST_F(SoundSampleTest, MasterVolumeAndPan)
{
    WriteWav("level.wav", 44100, 44100 / 4, Level(8000));
    {
        CMilesSample sample(Path("level.wav").c_str());
        EXPECT_EQ(sample.SetMasterVolume(128), 1);
        EXPECT_EQ(sample.GetMasterVolume(), 128);
        // -128 is fully left: the right channel must be silent while the left loses nothing.
        EXPECT_EQ(sample.SetPan(-128), 1);
        EXPECT_EQ(sample.GetPan(), -128);
        ASSERT_EQ(sample.Start(0, 0), 1);
        WaitFor([&] { return !sample.IsPlaying(); });
        Sleep(100);
    }
    int16_t left = 0;
    int16_t right = 0;
    std::vector<int16_t> const output = ReadOutput();
    for (size_t i = 0; i < output.size(); i += 2) {
        left = std::max(left, output[i]);
        right = std::max(right, output[i + 1]);
    }
    // 8000 * 128 / 255 is 4015 in whole numbers.
    EXPECT_NEAR(left, 8000 * 128 / 255, 2);
    EXPECT_EQ(right, 0);
}

TEST_F(SoundSampleTest, StartWithWaitRunsFramesUntilTheEnd)
{
    WriteWav("short.wav", 44100, 4410, Level(1000));
    CMilesSample sample(Path("short.wav").c_str());
    ASSERT_EQ(sample.Start(0, 1), 1);
    EXPECT_EQ(sample.IsPlaying(), 0) << "the call returned once the sound ended";
    EXPECT_EQ(sample.GetStatus(), 2);
    // Waiting for an endless sound would hang the test, so the wait flag must have no effect here.
    ASSERT_EQ(sample.Start(1, 1), 1);
    EXPECT_EQ(sample.IsPlaying(), 1) << "a looping start never waits";
    EXPECT_EQ(sample.Stop(), 1);
}
