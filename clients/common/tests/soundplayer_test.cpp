// The lobby's sound player on SDL's disk audio driver, which writes what the
// mixer makes into a raw file at the pace of a real device: definition files,
// sounds by name mixed into the output, background music and what pauses it.
#include "messagerecorder.h"

#include "common/sound/soundplayer.h"
#include "groundwork/core/globals.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/render.h"
#include "groundwork/sound/miles.h"
#include "groundwork/sound/milessample.h"
#include "groundwork/sound/samplecontainer.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using common::SoundPlayer;

namespace {

// A player of the test's own, beside the process's one.
class Player : public SoundPlayer {
public:
    Player() = default;
};

// Each test builds its own Player against a fresh scratch folder, and the disk driver writes
// output.raw there, so one test never reads another's sound. Players are locals of the test body
// and are destroyed before the fixture's members, so the folder outlives the player writing into
// it.
class SoundPlayerTest : public ::testing::Test {
protected:
    // The environment must be in place before a test calls Init, because SDL reads its driver
    // variables when its subsystems start. The tests therefore create and initialise their players
    // in the body, after this has run.
    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_DISKAUDIOFILE", Path("output.raw").c_str(), 1);
        CMiles::SetCloseWaitForTesting(0);
        CMiles::ResetFormatForTesting();
        // A constant level is easy to find in the mixed output.
        WriteWav("confirm.wav", 44100, [](uint32_t) { return int16_t { 1000 }; });
        WriteWav("click.wav", 4410, [](uint32_t) { return int16_t { 500 }; });
        WriteWav("theme.wav", 441000, [](uint32_t) { return int16_t { 300 }; });
    }
    // The message coordinator is shared by the whole process, so what a test left in its queue is
    // handled here and does not reach the next test.
    void TearDown() override { msgcoord::Coordinator::Instance().ProcessQueue(); }

    std::string Path(std::string const& name) const { return m_folder / name; }

    // Writes a mono 16-bit PCM file at 44100 Hz and asks `sample` for the value of each frame by
    // its index. An existing file of that name is replaced.
    void WriteWav(std::string const& name, uint32_t frames, std::function<int16_t(uint32_t)> const& sample) const
    {
        std::string data;
        for (uint32_t i = 0; i < frames; ++i) {
            // Made unsigned so that the shift yields the plain high byte for negative samples too.
            // 1000 is 0x03E8 and is stored as E8 03.
            auto const value = static_cast<uint16_t>(sample(i));
            data += { char(value & 0xff), char(value >> 8) };
        }
        // Each conversion to char keeps the low eight bits, which gives the little-endian order
        // RIFF needs: 44100 is 0xAC44 and becomes 44 AC 00 00.
        auto u32 = [](uint32_t v) { return std::string { char(v), char(v >> 8), char(v >> 16), char(v >> 24) }; };
        auto u16 = [](uint32_t v) { return std::string { char(v), char(v >> 8) }; };
        // The RIFF size leaves out its own first eight bytes: 4 for "WAVE", 24 for the format
        // chunk and 8 for the data header make 36, plus the samples. For confirm.wav that is 36 +
        // 88200. The stream is a temporary, so the file is closed and complete when the statement
        // ends.
        std::ofstream(Path(name), std::ios::binary)
            << "RIFF" << u32(36 + uint32_t(data.size())) << "WAVEfmt " << u32(16) << u16(1) << u16(1) << u32(44100)
            << u32(88200) << u16(2) << u16(16) << "data" << u32(uint32_t(data.size())) << data;
    }

    // A definition file of `items` (lines inside the chunk "SoundDefines").
    std::string Defines(std::string const& name, std::string const& items) const
    {
        // The temporary stream closes at the end of this statement, so the file is flushed before
        // its path is handed to a loader. The closing brace follows `items` directly, so the last
        // item has to bring its own newline.
        std::ofstream(Path(name)) << "; Sounds of a test\n{ = SoundDefines\n" << items << "}\n";
        return Path(name);
    }
    std::string Item(std::string const& sound, std::string const& file) const
    {
        return sound + " = \"" + Path(file) + "\"\n";
    }

    // Taken just before a sound is started, the size serves as the mark from which OutputSince
    // reads, so earlier output is not counted. The error code form returns 0 instead of throwing
    // while the file does not exist yet.
    size_t OutputBytes() const
    {
        std::error_code error;
        auto const size = std::filesystem::file_size(Path("output.raw"), error);
        return error ? 0 : size_t(size);
    }
    // The left channel of the output written after byte `from`.
    std::vector<int16_t> OutputSince(size_t from) const
    {
        std::ifstream in(Path("output.raw"), std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
        std::vector<int16_t> left;
        // A frame is four bytes, two for each channel. The start is rounded down to a whole frame,
        // so 10 becomes 8, and a frame the driver has only partly written at the end is left for
        // the next read.
        for (size_t i = from & ~size_t(3); i + 3 < raw.size(); i += 4) {
            int16_t value = 0;
            std::memcpy(&value, raw.data() + i, 2);
            left.push_back(value);
        }
        return left;
    }
    // Counts by magnitude with both bounds included. The samples are widened to int before abs, so
    // -32768 gives 32768 without overflow, and an upper bound of 40000 means no upper limit.
    static size_t Count(std::vector<int16_t> const& samples, int low, int high)
    {
        size_t count = 0;
        for (int16_t const s : samples)
            count += std::abs(s) >= low && std::abs(s) <= high;
        return count;
    }
    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Waits until `done` holds for the left channel written after byte
    // `from`; false when a minute (of a badly loaded machine) went by first.
    bool WaitForOutput(size_t from, std::function<bool(std::vector<int16_t> const&)> const& done) const
    {
        // The whole output is read again on every round. The condition is tested before the clock,
        // so output that is already there succeeds even when the machine is late.
        auto const until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done(OutputSince(from))) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            Sleep(10);
        }
        return true;
    }
    // Sound was heard and a tenth of a second of silence followed it.
    static bool Ended(std::vector<int16_t> const& samples)
    {
        // Counts quiet samples backwards from the end; 4410 of them are a tenth of a second.
        // Requiring fewer than all of them makes empty or wholly silent output count as not ended,
        // so a sound that is slow to start is not taken for one that is over.
        size_t silent = 0;
        while (silent < samples.size() && std::abs(samples[samples.size() - 1 - silent]) < 100)
            ++silent;
        return silent >= 4410 && silent < samples.size();
    }
    // The length in ms of what a name plays (a sample knows it once started); -1 for none.
    static int32_t LengthOf(SoundPlayer& player, std::string const& name)
    {
        // The length is read between Play and Stop because the sample must have been started
        // first. The tests use it to learn which file stands behind a name: 1000 for confirm.wav,
        // 100 for click.wav.
        CMilesSample* sample = player.FindSound(name);
        if (!sample || !player.Play(name, true, false, false))
            return -1;
        int32_t const length = sample->GetLength();
        player.Stop(name);
        return length;
    }

    HostGlobals m_globals;
    ScratchFolder m_folder;
};

} // namespace

// Loads good and faulty definition files into a single player, so every id checked below depends
// on the loads before it. Files get blocks of 10000 ids from 1000000 upward, and sounds registered
// singly start at 3000000.
TEST_F(SoundPlayerTest, DefinitionFilesAndSoundsByName)
{
    Player player;
    EXPECT_FALSE(player.LoadDefineFile(Defines("early.xrs", Item("A", "click.wav")))) << "not initialised";
    EXPECT_FALSE(player.LoadFile("A", Path("click.wav")));
    ASSERT_TRUE(player.Init());
    EXPECT_FALSE(player.Init()) << "once";

    // One character over the limit, so this entry is left out while the rest of its file still
    // loads.
    std::string const longName(SoundPlayer::kMaxNameLength + 1, 'N');
    // Two of these entries become sounds, GUI_CONFIRM and GUI_CLICK. The others fail in different
    // ways: a missing file, a file that is text and not sound (the definition file itself), a name
    // that is too long and a line without a file.
    std::string const gui = Defines("gui.xrs",
        Item("GUI_CONFIRM", "confirm.wav") + "; a comment\n" + Item("GUI_MISSING", "missing.wav")
            + Item("GUI_BROKEN", "gui.xrs") + Item(longName, "click.wav") + Item("GUI_CLICK", "click.wav")
            + "GUI_NOFILE\n");
    // GUI_CLICK is defined here a second time but with confirm.wav, so the length of what plays
    // shows which file a name was resolved through.
    std::string const other = Defines("other.xrs", Item("GUI_CLICK", "confirm.wav") + Item("OTHER", "click.wav"));
    // DUP_FIRST is valid and comes before the clash, so finding it gone later shows that a failing
    // file withdraws the sounds it had already taken.
    std::string const duplicate = Defines(
        "duplicate.xrs", Item("DUP_FIRST", "click.wav") + Item("DUP", "click.wav") + Item("DUP", "click.wav"));
    std::string const noChunk = Path("nochunk.xrs");
    std::ofstream(noChunk) << "{ = Sounds\nA = a.wav\n}\n";

    struct Row {
        char const* what;
        std::string path;
        bool loaded;
        char const* line;
    };
    // The order matters: the second row needs the first one loaded, and the failing duplicate file
    // stands before the second good file so that the latter can take over the block given back.
    Row const rows[] = {
        { "the first file", gui, true, "Unable to load sample(" },
        { "the same file again", gui, false, "LoadDefineFile: Already loaded.(" },
        { "a duplicate name", duplicate, false, "Duplicate id(DUP) in sound-defines file(" },
        { "a second file", other, true, nullptr },
        { "no chunk", noChunk, false, "unable to enter chunk \"SoundDefines\"" },
        { "no file", Path("absent.xrs"), false, "DefineFile::Load: Failed to load xrs-file(" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        // A new sink for each row keeps a message logged by an earlier row from satisfying this
        // one.
        ox::log::CaptureSink sink;
        EXPECT_EQ(player.LoadDefineFile(row.path), row.loaded);
        if (row.line) {
            EXPECT_TRUE(sink.Contains(row.line));
        }
    }
    // The first file's sounds take 1000000 upward, skipping none for the
    // sounds left out; the failed file gave its block back, samples and all,
    // so the second file took it with its own sounds.
    EXPECT_EQ(player.FindId("GUI_CONFIRM"), 1000000u);
    EXPECT_EQ(player.FindId("GUI_CLICK"), 1000001u) << "the file loaded first wins";
    // The second file's block starts at 1010000. Its own GUI_CLICK took that id although the first
    // file hides the name, so OTHER is next.
    EXPECT_EQ(player.FindId("OTHER"), 1010001u);
    for (std::string const& gone : { std::string("GUI_MISSING"), std::string("GUI_BROKEN"), longName,
             std::string("GUI_NOFILE"), std::string("DUP_FIRST"), std::string("DUP") }) {
        // An id of 0 means the name is unknown, and Play has to refuse the same names. The message
        // is cut to 20 characters because of the overlong name.
        EXPECT_EQ(player.FindId(gone), 0u) << gone.substr(0, 20);
        EXPECT_FALSE(player.Play(gone, true, false, false));
    }
    EXPECT_TRUE(player.Play("GUI_CONFIRM", true, false, false));
    player.Stop("GUI_CONFIRM");
    player.Stop("NOTHING");

    // Sounds registered one by one live in the file without a name.
    EXPECT_TRUE(player.LoadFile("LOOSE", Path("click.wav")));
    EXPECT_EQ(player.FindId("LOOSE"), 3000000u);
    {
        ox::log::CaptureSink sink;
        EXPECT_FALSE(player.LoadFile("LOOSE", Path("confirm.wav")));
        EXPECT_TRUE(sink.Contains("LoadFile: Duplicate id(LOOSE)"));
        EXPECT_TRUE(sink.Contains("LoadFile: Failed to load sample. id(LOOSE)"));
        EXPECT_FALSE(player.LoadFile("NONE", Path("missing.wav")));
        EXPECT_TRUE(sink.Contains("LoadFile: Unable to load sample("));
    }
    // The two failed registrations above used up no id, so this sound follows LOOSE directly.
    EXPECT_TRUE(player.LoadFile("LOOSE2", Path("confirm.wav")));
    EXPECT_EQ(player.FindId("LOOSE2"), 3000001u);

    EXPECT_TRUE(player.UnloadDefineFile(gui));
    EXPECT_FALSE(player.UnloadDefineFile(gui));
    // Unloading the first file uncovers the second file's definition of the same name, with the id
    // it has held since it was loaded.
    EXPECT_EQ(player.FindId("GUI_CLICK"), 1010000u) << "now the other file's";
    EXPECT_EQ(LengthOf(player, "GUI_CLICK"), 1000) << "its confirm.wav, not the failed file's click";
    EXPECT_EQ(player.FindId("GUI_CONFIRM"), 0u);
    // The second file was never unloaded, so it is Exit alone that makes GUI_CLICK stop playing
    // below.
    player.Exit();
    EXPECT_EQ(player.GetBackgroundMusicSample(), nullptr);
    EXPECT_FALSE(player.Play("GUI_CLICK", true, false, false));
}

// Drives the id ranges to their ends: too many sounds in one file, too many files, and a single
// sound whose id is still occupied. With blocks of 10000 between 1000000 and 3000000 there is room
// for 200 definition files.
TEST_F(SoundPlayerTest, NoFileReachesIntoAnotherFilesIds)
{
    Player player;
    ASSERT_TRUE(player.Init());
    // A single frame keeps the thousands of loads below cheap and is easily told from confirm.wav
    // by its length.
    WriteWav("tick.wav", 1, [](uint32_t) { return int16_t { 100 }; });
    // Takes 3000000, the id right above the last block, where a file running past the end of the
    // range would land.
    ASSERT_TRUE(player.LoadFile("LOOSE", Path("click.wav")));

    // One sound more than a block holds: the file fails whole and keeps none.
    std::string items;
    // The bound is inclusive, so S0 to S10000 make 10001 sounds.
    for (uint32_t i = 0; i <= SoundPlayer::kDefineFileIdBlock; ++i) {
        // Two appends: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal plus a temporary.
        std::string name = "S";
        name += std::to_string(i);
        items += Item(name, "tick.wav");
    }
    {
        ox::log::CaptureSink sink;
        EXPECT_FALSE(player.LoadDefineFile(Defines("big.xrs", items)));
        EXPECT_TRUE(sink.Contains("DefineFile::Load: More than 10000 sounds in sound-defines file("));
    }
    EXPECT_EQ(player.FindId("S0"), 0u);
    // The failed file returned its block, so this one starts at 1000000 again. A tick left behind
    // under that id would show as a length near zero instead of 1000.
    ASSERT_TRUE(player.LoadDefineFile(Defines("next.xrs", Item("NEXT", "confirm.wav"))));
    EXPECT_EQ(player.FindId("NEXT"), 1000000u);
    EXPECT_EQ(LengthOf(player, "NEXT"), 1000) << "confirm.wav, not the failed file's tick";

    // The blocks end below the sounds registered one by one.
    for (uint32_t i = 1; i < (SoundPlayer::kLooseFileId - SoundPlayer::kFirstDefineFileId) / SoundPlayer::kDefineFileIdBlock;
         ++i) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal plus a temporary.
        std::string file = "f";
        file += std::to_string(i);
        file += ".xrs";
        ASSERT_TRUE(player.LoadDefineFile(Defines(file, Item("F", "tick.wav")))) << i;
    }
    ox::log::CaptureSink sink;
    EXPECT_FALSE(player.LoadDefineFile(Defines("last.xrs", Item("LAST", "confirm.wav"))));
    EXPECT_TRUE(sink.Contains("LoadDefineFile: No sample ids left for("));
    EXPECT_EQ(player.FindId("LAST"), 0u);
    // Had last.xrs been given ids past the end, its confirm.wav would have met LOOSE at 3000000;
    // the 100 ms show that LOOSE still plays click.wav.
    EXPECT_EQ(LengthOf(player, "LOOSE"), 100);

    // Forgetting the sounds registered one by one leaves their samples
    // loaded: the next one registered must not claim the id of one of them.
    ASSERT_TRUE(player.UnloadDefineFile(""));
    {
        ox::log::CaptureSink taken;
        EXPECT_FALSE(player.LoadFile("AGAIN", Path("confirm.wav")));
        EXPECT_TRUE(taken.Contains("LoadFile: Sample id 3000000 is taken; sound(AGAIN) not loaded"));
    }
    EXPECT_EQ(player.FindId("AGAIN"), 0u);
    player.Exit();
}

// Judges playback from the samples in output.raw and not from the player's own state. The second
// argument of Play says whether a sound that is already playing is started once more.
TEST_F(SoundPlayerTest, PlayMixesOverlappingInstancesUnlessToldNotToRestart)
{
    Player player;
    ASSERT_TRUE(player.Init());
    ASSERT_TRUE(
        player.LoadDefineFile(Defines("gui.xrs", Item("GUI_CONFIRM", "confirm.wav") + Item("GUI_CLICK", "click.wav"))));
    // Silent until enabled: the click's tenth of a second goes by in the
    // output without a sound.
    size_t from = OutputBytes();
    ASSERT_TRUE(player.Play("GUI_CLICK", true, false, false));
    // Three tenths of a second are 13230 samples, three times the length of the click, so it would
    // have shown up in the output by then.
    ASSERT_TRUE(WaitForOutput(from, [](std::vector<int16_t> const& out) { return out.size() >= 44100u * 3 / 10; }));
    EXPECT_EQ(Count(OutputSince(from), 100, 40000), 0u) << "Init leaves the output silent";

    player.Enable(true);
    EXPECT_TRUE(player.IsEnabled());
    // The first instance is heard alone for a while before the second starts.
    auto const heardAlone = [](std::vector<int16_t> const& out) { return Count(out, 100, 40000) >= 44100u / 20; };
    from = OutputBytes();
    ASSERT_TRUE(player.Play("GUI_CONFIRM", true, false, false));
    ASSERT_TRUE(WaitForOutput(from, heardAlone));
    ASSERT_TRUE(player.Play("GUI_CONFIRM", true, false, false));
    ASSERT_TRUE(WaitForOutput(from, Ended));
    std::vector<int16_t> const both = OutputSince(from);
    // The loudest level is measured, not assumed to be 1000, because the output level need not
    // equal the file's. Two equal instances overlap, so the peak is twice the single level; it
    // must exceed 200 for half of it to stay above the threshold of 100 used for silence.
    int16_t peak = 0;
    for (int16_t const s : both)
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
    ASSERT_GT(peak, 200);
    int const single = peak / 2;
    // A second of sound twice, started apart: alone, then both together,
    // then the second alone again; each instance plays its whole second.
    size_t const alone = Count(both, single * 9 / 10, single * 11 / 10);
    size_t const summed = Count(both, peak * 9 / 10, peak);
    EXPECT_GE(alone, 44100u / 20);
    EXPECT_GT(summed, 0u) << "two instances summed";
    // A summed sample belongs to both instances and counts twice. Started 0.1 s apart, 8820
    // samples are alone and 39690 summed, and 8820 + 79380 gives the 88200 of two full seconds.
    // The tolerance is 882 samples, or 20 ms.
    EXPECT_NEAR(double(alone + 2 * summed), 2 * 44100.0, 44100.0 / 50) << alone << " alone, " << summed << " summed";

    // Without restart a playing sound is left alone: the level never doubles
    // and the sound is not started again.
    from = OutputBytes();
    ASSERT_TRUE(player.Play("GUI_CONFIRM", true, false, false));
    ASSERT_TRUE(WaitForOutput(from, heardAlone));
    // Returns true although nothing new is started: the sound is playing, which is what was asked
    // for.
    EXPECT_TRUE(player.Play("GUI_CONFIRM", false, false, false));
    ASSERT_TRUE(WaitForOutput(from, Ended));
    std::vector<int16_t> const one = OutputSince(from);
    // A restart after the 50 ms waited for would leave at least 2205 + 44100 samples at this
    // level, well beyond the tolerance of 882.
    EXPECT_NEAR(double(Count(one, single * 9 / 10, single * 11 / 10)), 44100.0, 44100.0 / 50);
    // One and a half times the single level lies halfway between one instance and two, so a second
    // one mixed in would be counted here.
    EXPECT_EQ(Count(one, single * 3 / 2, 40000), 0u);
    player.Exit();
}

// Digital music plays through the player's sample while MIDI goes to a synthesiser, so IsPlaying
// of the sample tells which way was chosen. Skipping ends the whole test: without sox the MIDI
// half is not run either.
TEST_F(SoundPlayerTest, BackgroundMusicIsChosenByExtension)
{
    Player player;
    EXPECT_FALSE(player.LoadBackgroundMusic(Path("theme.wav"))) << "not initialised";
    ASSERT_TRUE(player.Init());
    EXPECT_FALSE(player.LoadBackgroundMusic(""));
    EXPECT_FALSE(player.LoadBackgroundMusic(Path("missing.ogg")));
    // With the slash and the extension this path is five characters over the limit.
    EXPECT_FALSE(player.LoadBackgroundMusic("/" + std::string(SoundPlayer::kMaxPathLength, 'a') + ".ogg"));
    if (std::system(("sox -n -r 44100 -c 1 " + Path("theme.OGG") + " synth 3 sine 440 vol 0.5 >/dev/null 2>&1").c_str())
        != 0)
        GTEST_SKIP() << "sox cannot write Ogg Vorbis (package sox)";
    ASSERT_TRUE(player.LoadBackgroundMusic(Path("theme.OGG")));
    // The file itself is valid; it is refused because music is already loaded. The MIDI half below
    // therefore uses a second player.
    EXPECT_FALSE(player.LoadBackgroundMusic(Path("theme.wav"))) << "one music";
    EXPECT_FALSE(player.GetBackgroundMusicSample()->IsPlaying()) << "loading does not start it";
    player.Enable(true);
    EXPECT_TRUE(player.GetBackgroundMusicSample()->IsPlaying()) << "digital: the sample plays it";
    player.Exit();

    if (!std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2"))
        GTEST_SKIP() << "no General MIDI SoundFont (install timgm6mb-soundfont)";
    // One note as a standard MIDI file.
    std::string const track
        = { 0x00, char(0x90), 69, 100, char(0x82), 0x20, char(0x80), 69, 0, 0x00, char(0xFF), 0x2F, 0x00 };
    // The explicit length of 14 keeps the zero bytes of the header, at which a plain literal would
    // end. A track length is stored in four bytes, most significant first, so writing just the
    // last one holds for a track below 256 bytes; this one has 13.
    std::ofstream(Path("theme.mid"), std::ios::binary) << std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14) << "MTrk"
                                                       << std::string { 0, 0, 0, char(track.size()) } << track;
    Player midi;
    ASSERT_TRUE(midi.Init());
    ASSERT_TRUE(midi.LoadBackgroundMusic(Path("theme.mid")));
    midi.Enable(true);
    EXPECT_FALSE(midi.GetBackgroundMusicSample()->IsPlaying()) << "MIDI: not through the sample";
    Sleep(300);
    std::vector<int16_t> const output = OutputSince(0);
    // 1000 samples are about 23 ms of sound, a small part of the 300 ms waited.
    EXPECT_GT(Count(output, 200, 40000), 1000u) << "the synthesiser played the note";
    midi.Exit();
}

// The music plays only while sound is on, music is allowed and neither a game nor a component
// holds it off. The steps share one player and build on each other, so they cannot be reordered or
// run singly.
TEST_F(SoundPlayerTest, GamesAndTheSwitchesHoldTheMusicOff)
{
    Player player;
    ASSERT_TRUE(player.Init());
    ASSERT_TRUE(player.LoadBackgroundMusic(Path("theme.wav")));
    CMilesSample* music = player.GetBackgroundMusicSample();
    // The queue is processed right after sending, so the player has reacted by the time `post`
    // returns and the step can be checked at once.
    auto post = [](char const* name, std::list<std::string> const& arguments = {}) {
        msgcoord::Message message(name);
        message.AddArgumentList(arguments);
        msgcoord::Coordinator::Instance().SendAsync(std::move(message));
        msgcoord::Coordinator::Instance().ProcessQueue();
    };
    struct Step {
        char const* what;
        std::function<void()> act;
        bool playing;
    };
    // The first message arrives while sound is off, yet its hold is remembered: enabling in the
    // second step starts nothing until a game's exit releases it.
    Step const steps[] = {
        { "a game loads before sound is on", [&] { post("GameExecuter.GameLoading"); }, false },
        { "enabling while a game holds it off", [&] { player.Enable(true); }, false },
        { "the session limit keeps it off",
            [&] {
                // The arguments make the difference. With them the hold stays in place; the next
                // step sends the same message without them and the music starts.
                post("GameExecuter.GameExited", { "7", "PPSessionLimitExceeded" });
            },
            false },
        { "the game exited", [&] { post("GameExecuter.GameExited"); }, true },
        { "muted by a component", [&] { post("SoundPlayer.MuteLobbyMusic"); }, false },
        { "unmuted", [&] { post("SoundPlayer.UnmuteLobbyMusic"); }, true },
        { "music not allowed", [&] { player.BackgroundMusicEnabled(false); }, false },
        { "a failed game load does not override the switch", [&] { post("GameExecuter.GameLoadFailed"); }, false },
        { "allowed again", [&] { player.BackgroundMusicEnabled(true); }, true },
        { "sound off", [&] { player.Enable(false); }, false },
        { "sound on", [&] { player.Enable(true); }, true },
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(music->IsPlaying() != 0, step.playing);
    }
    player.Exit();
}

TEST_F(SoundPlayerTest, LosingTheFocusMutesDigitalMusicAndRegainingItRestores)
{
    Player player;
    ASSERT_TRUE(player.Init());
    ASSERT_TRUE(player.LoadBackgroundMusic(Path("theme.wav")));
    player.Enable(true);
    CMilesSample* music = player.GetBackgroundMusicSample();
    // A known volume, so that the restored value can be compared with it at the end.
    music->SetVolume(200);
    ASSERT_TRUE(music->IsPlaying());
    player.SetMuteWhenLostFocus(1);
    glb->minimumFrameTime = 20;
    // The window has to be active for the first tick, which makes a check and would otherwise mute
    // at once.
    Render::Instance().Activate();
    // The check runs on the first tick and then every 2000 / 20 = 100 ticks.
    auto ticks = [&](int count) {
        for (int i = 0; i < count; ++i)
            player.Tick();
    };
    ticks(1);
    Render::Instance().DeActivate();
    // Tick 1 made the check, ticks 2 to 101 pass without one, and tick 102 below is the first to
    // notice the lost focus.
    ticks(100);
    EXPECT_TRUE(music->IsPlaying()) << "not checked yet";
    ticks(1);
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_EQ(music->GetVolume(), 0);
    Render::Instance().Activate();
    // 100 ticks without a check and then the one that checks.
    ticks(101);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(music->GetVolume(), 200);

    player.SetMuteWhenLostFocus(0);
    Render::Instance().DeActivate();
    // Long enough for two checks, so a mute that was merely late would show.
    ticks(202);
    EXPECT_TRUE(music->IsPlaying()) << "muting switched off";
    // Render and CMiles keep this state for the whole process; it is set back so that the next
    // test does not inherit a lost focus or the muting.
    Render::Instance().Activate();
    CMiles::SetMuteWhenFocusLost(0);
    player.Exit();
}

TEST_F(SoundPlayerTest, TypeVolumesReachTheExtraContainers)
{
    Player player;
    EXPECT_FALSE(player.AddTypeVolume("Effects", 100));
    EXPECT_FALSE(player.SetTypeVolume("Effects", 100));
    ASSERT_TRUE(player.Init());
    ASSERT_TRUE(player.LoadFile("FX", Path("click.wav")));
    // The container belongs to the test, and the player is only given its address. It is destroyed
    // before the player, being declared later, so it has to be taken out again.
    CSampleContainer game;
    ASSERT_EQ(game.Load(1, Path("click.wav").c_str(), "Effects"), 1);
    player.AddSampleContainer(&game);
    // A null container is accepted without effect: the volume change right after it still succeeds
    // and reaches `game`.
    player.AddSampleContainer(nullptr);
    EXPECT_TRUE(player.SetTypeVolume("Effects", 100));
    EXPECT_EQ(game.GetVolume(1u), 100);
    player.RemoveSampleContainer(&game);
    EXPECT_TRUE(player.SetTypeVolume("Effects", 50));
    EXPECT_EQ(game.GetVolume(1u), 100) << "removed";
    EXPECT_TRUE(player.SetTypeVolume("Effects", 255));
    EXPECT_TRUE(player.AddTypeVolume("Later", 80));
    // Adding a type that is already known succeeds as well.
    EXPECT_TRUE(player.AddTypeVolume("Later", 255));
    player.Exit();
}
