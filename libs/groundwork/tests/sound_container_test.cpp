/*
 * Drives CSampleContainer through loading, volumes, the play queue and sequences, using small WAV
 * files written by the fixture. Volumes come from the sample, its type and the container, and the
 * first test shows which one wins. Queue and sequence advance only when they are polled, so those
 * tests alternate between moving a fake clock and calling PlayCircularBuffer or PlaySequence. Type
 * volumes are set on the class and outlast a container, which is why the tests remove theirs
 * again.
 */
#include "groundwork/log/capturesink.h"
#include "groundwork/sound/milessample.h"
#include "groundwork/sound/samplecontainer.h"

#include "soundfixture.h"

namespace {

class SampleContainerTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // 4410 frames at 44100 Hz make a tenth of a second.
        WriteWav("a.wav", 44100, 4410, [](uint32_t) { return int16_t { 1000 }; });
        WriteWav("b.wav", 44100, 4410, [](uint32_t) { return int16_t { 2000 }; });
    }
    std::string A() const { return Path("a.wav"); }
    std::string B() const { return Path("b.wav"); }

    // A sample counts as ended when either the clock says its time is up or
    // the mixer finished it. Ten seconds of sound keep the real mixer from
    // finishing first, so only a test's fake clock decides.
    std::string LongSample() const
    {
        // 441000 frames at 44100 Hz are the ten seconds that the clock steps in the tests count
        // on.
        WriteWav("long.wav", 44100, 441000, [](uint32_t) { return int16_t { 1000 }; });
        return Path("long.wav");
    }
};

} // namespace

TEST_F(SampleContainerTest, LoadingAndTypeVolumes)
{
    CSampleContainer container;
    EXPECT_EQ(container.Load(1, nullptr, "fx"), 0);
    // A failed load must not leave an empty entry under the id, as the lookup below confirms.
    EXPECT_EQ(container.Load(9, Path("missing.wav").c_str(), "fx"), 0);
    EXPECT_EQ(container.FindSample(9), nullptr);

    CSampleContainer::AddTypeVolume("Undefined", 90);
    // A null type puts the sample under "Undefined", so it picks up the 90 set just before.
    ASSERT_EQ(container.Load(1, A().c_str(), nullptr), 1);
    EXPECT_EQ(container.GetVolume(1u), 90) << "no type is \"Undefined\"";
    CMilesSample* first = container.FindSample(1);
    // Loading under an id already in use reports success but ignores the new file and type.
    EXPECT_EQ(container.Load(1, B().c_str(), "Other"), 1);
    EXPECT_EQ(container.FindSample(1), first) << "the first load stays";
    // 255 removes the type volume again; otherwise later samples without a type would still start
    // at 90.
    CSampleContainer::AddTypeVolume("Undefined", 255);

    ASSERT_EQ(container.Load(2, A().c_str(), "Effects"), 1);
    EXPECT_EQ(container.SetTypeVolume("Effects", 100), 1);
    EXPECT_EQ(container.GetVolume(2u), 100);
    // The call succeeds and the sample keeps its own volume, but the type's 100 is what GetVolume
    // reports.
    EXPECT_EQ(container.SetVolume(2u, 200), 1);
    EXPECT_EQ(container.GetVolume(2u), 100) << "the type volume rules";
    EXPECT_EQ(container.Fade(2u, 0.5f, 0.0f), 1);
    EXPECT_EQ(container.GetVolume(2u), 100);
    // Sets the sample's own volume again after the fade, so that the 200 expected below does not
    // depend on what the fade left.
    EXPECT_EQ(container.SetVolume(2u, 200), 1);
    EXPECT_EQ(container.SetTypeVolume("Effects", 255), 1);
    EXPECT_EQ(container.GetVolume(2u), 200) << "removing the type volume restores the sample's own";

    // Type volumes reach samples case-blind, but loading matches exactly.
    CSampleContainer::AddTypeVolume("Music", 50);
    // "music" does not match the registered "Music" at load time, so the sample stays at 255
    // rather than 50.
    ASSERT_EQ(container.Load(3, A().c_str(), "music"), 1);
    EXPECT_EQ(container.GetVolume(3u), 255);
    EXPECT_EQ(container.SetTypeVolume("MUSIC", 60), 1);
    EXPECT_EQ(container.GetVolume(3u), 60);
    // Both spellings are cleared, because this lookup tells upper from lower case and the two may
    // be separate entries.
    CSampleContainer::AddTypeVolume("Music", 255);
    CSampleContainer::AddTypeVolume("MUSIC", 255);

    // The container volume reaches every sample; unknown ids give 0.
    EXPECT_EQ(container.SetVolume(70), 1);
    EXPECT_EQ(container.GetVolume(1u), 70);
    EXPECT_EQ(container.GetVolume(77u), 0);
    EXPECT_EQ(container.SetVolume(77u, 10), 0);
    EXPECT_EQ(container.Play(77, 0, 0), 0);
    EXPECT_EQ(container.Stop(77), 0);
    EXPECT_EQ(container.IsPlaying(77, 1), 0);
}

TEST_F(SampleContainerTest, DisabledContainerNeitherQueuesNorPlays)
{
    CSampleContainer container;
    ASSERT_EQ(container.Load(1, A().c_str(), "fx"), 1);
    EXPECT_EQ(container.Enable(0), 1);
    EXPECT_EQ(container.AddCircularBuffer(1), 0);
    EXPECT_EQ(container.IsInCircularBuffer(1, 1), 0);
    // Play still returns 1 while the container is off, so the result does not prove that anything
    // sounds; IsPlaying does.
    EXPECT_EQ(container.Play(1, 0, 0), 1);
    EXPECT_EQ(container.IsPlaying(1, 1), 0);
    EXPECT_EQ(container.Enable(1), 1);
    EXPECT_EQ(container.Play(1, 0, 0), 1);
    EXPECT_EQ(container.IsPlaying(1, 1), 1);
    EXPECT_EQ(container.Enable(0), 1);
    EXPECT_EQ(container.IsPlaying(1, 1), 0) << "switching off stops what plays";
}

TEST_F(SampleContainerTest, QueuePlaysInOrderAndRefusesA33rdId)
{
    FakeClock clock;
    ox::log::CaptureSink sink;
    CSampleContainer container;
    ASSERT_EQ(container.Load(1, A().c_str(), "fx"), 1);
    ASSERT_EQ(container.Load(2, LongSample().c_str(), "fx"), 1);

    // The same id twice in a row goes with one removal.
    EXPECT_EQ(container.AddCircularBuffer(1), 1);
    EXPECT_EQ(container.AddCircularBuffer(1), 1);
    EXPECT_EQ(container.AddCircularBuffer(2), 1);
    EXPECT_EQ(container.IsInCircularBuffer(1, 1), 1);
    // Only the run of equal ids at the head goes: 1, 1, 2 becomes 2.
    container.RemoveFromCircularBuffer(1);
    EXPECT_EQ(container.IsInCircularBuffer(1, 1), 0);
    EXPECT_EQ(container.IsInCircularBuffer(2, 1), 1);

    // One entry (2) is still queued, so QueueSize - 1 more fill the queue exactly and the next add
    // is refused.
    for (int i = 1; i < CSampleContainer::QueueSize; ++i)
        ASSERT_EQ(container.AddCircularBuffer(1), 1) << i;
    EXPECT_EQ(container.AddCircularBuffer(2), 0);
    EXPECT_TRUE(sink.Contains("CSampleContainer::AddCircularBuffer: Queue full, sample 2 not queued"));

    // The head (2) plays first; the next waits until it ended.
    container.PlayCircularBuffer();
    EXPECT_EQ(container.IsPlaying(2, 1), 1);
    // Polling again while the head still plays must not start the next sample.
    container.PlayCircularBuffer();
    EXPECT_EQ(container.IsPlaying(1, 1), 0);
    // Ten seconds of sound, the 100 ms margin and one more millisecond, so the head counts as
    // ended.
    clock.Advance(10101);
    container.PlayCircularBuffer();
    EXPECT_EQ(container.IsPlaying(1, 1), 1);
    // Stopping also empties the queue, including the many entries of sample 1 that have not played
    // yet.
    container.StopCircularBuffer();
    EXPECT_EQ(container.IsPlaying(1, 1), 0);
    EXPECT_EQ(container.IsInCircularBuffer(1, 1), 0);
}

TEST_F(SampleContainerTest, SequenceWaitsForTheEndAndThePause)
{
    std::string const longSample = LongSample();
    FakeClock clock;
    CSampleContainer container;
    ASSERT_EQ(container.Load(1, longSample.c_str(), "fx"), 1);
    ASSERT_EQ(container.Load(2, longSample.c_str(), "fx"), 1);
    ASSERT_EQ(container.Load(3, longSample.c_str(), "fx"), 1);
    // PlaySequence returns 1 when nothing is left to play and 0 while a sequence is under way.
    EXPECT_EQ(container.PlaySequence(), 1) << "no sequence";
    // The size limits how many ids AddSample accepts, so the fourth one below is refused.
    container.SetSequenceSize(3);
    EXPECT_EQ(container.AddSample(1), 1);
    EXPECT_EQ(container.AddSample(2), 1);
    EXPECT_EQ(container.AddSample(3), 1);
    EXPECT_EQ(container.AddSample(1), 0) << "full";
    EXPECT_EQ(container.StartInternalSequence(), 1);
    EXPECT_EQ(container.IsPlaying(1, 1), 1);

    // Each round takes 10100 + 110 + 1 ms. The pause is timed from the call that notices the end
    // of the sample, so the call between the two clock steps is part of the timing. Exactly 110 ms
    // is still too early; at 111 ms the next sample starts or, after the third, the sequence ends.
    for (uint32_t id = 1; id <= 3; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(container.PlaySequence(), 0) << "the sample plays";
        clock.Advance(10100); // ten seconds of sound and the 100 ms margin
        EXPECT_EQ(container.PlaySequence(), 0) << "the pause starts";
        clock.Advance(110);
        EXPECT_EQ(container.PlaySequence(), 0) << "110 ms are not past yet";
        clock.Advance(1);
        if (id < 3) {
            EXPECT_EQ(container.PlaySequence(), 0);
            EXPECT_EQ(container.IsPlaying(id + 1, 1), 1);
        } else {
            EXPECT_EQ(container.PlaySequence(), 1) << "the end";
        }
    }
    EXPECT_EQ(container.PlaySequence(), 1);

    // A caller's sequence stays the caller's.
    int32_t ids[] = { 2, -1 };
    EXPECT_EQ(container.StartSequence(nullptr), 0);
    EXPECT_EQ(container.StartSequence(ids), 1);
    EXPECT_EQ(container.IsPlaying(2, 1), 1);
    // Adding succeeds even though a caller's list is running, so the id has to be stored somewhere
    // other than in `ids`.
    EXPECT_EQ(container.AddSample(3), 1);
    EXPECT_EQ(ids[1], -1) << "adding never writes into the caller's array";
}
