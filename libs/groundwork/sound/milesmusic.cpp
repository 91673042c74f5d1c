/*
 * Plays one piece of music at a time, either as a stream opened by name or as a sequence from a
 * cached image, with or without an instrument bank. Load opens the matching device and leaves the
 * music ready; Start, Pause, Resume and Stop then move m_musicState and steer whichever of
 * m_stream and m_sequence is set. The library's end callbacks only raise an atomic flag, which
 * Ticker or a waiting Start turns into the stopped state. Ticker also reacts to focus changes and
 * paces the jukebox, which loads and starts the next track once one has ended.
 */
#include "groundwork/sound/milesmusic.h"

#include "groundwork/container/llist.h"
#include "groundwork/core/globals.h"
#include "groundwork/file/folder.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/render/render.h"
#include "groundwork/sound/milesfile.h"
#include "groundwork/sound/soundlevel.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

uint32_t CMilesMusic::m_ulObjectCounter = 0;

namespace {

constexpr uint32_t JukeboxIntervalMs = 2000;

// Process-wide, as the focus handling and the jukebox are.
struct FocusMemory {
    bool started { false };
    bool prevActiveApp { true };
    int32_t prevMasterVolume { 255 };
    // Stays at stopped until a focus loss is seen, so a process that starts in the background
    // resumes nothing when it first gains focus.
    uint32_t prevMusicState { CMilesMusic::StateStopped };
};

FocusMemory s_focus;
// The jukebox's state: 0 waits for the end of the track, 1 loads the next one, 2 starts it, 3
// takes no action.
int s_jukeboxStep = 0;
bool (*s_applicationActive)() = nullptr;

std::unique_ptr<char[]> CopyText(char const* text)
{
    if (text == nullptr)
        return nullptr;
    size_t const length = std::strlen(text);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length + 1);
    return copy;
}

void TickMusic(CMilesMusic* music) { music->Ticker(); }

// Looks for the extension anywhere in the name and in any case, so SONG.MP3 and song.mp3.tmp both
// count as streams.
bool IsStreamName(char const* name)
{
    std::string lower(name);
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find(".mp3") != std::string::npos || lower.find(".mus") != std::string::npos;
}

} // namespace

void CMilesMusic::SetApplicationActiveQuery(bool (*query)()) { s_applicationActive = query; }

CMilesMusic::CMilesMusic()
    : m_jukeboxTracks(std::make_unique<CLList>())
{
    ++m_ulObjectCounter;
    // The base constructor has already tried to open the driver. A music object made while sound
    // works and the slot is empty takes the slot and is ticked by the frame hook; others get no
    // tick from it.
    if (m_hDigDriver != nullptr && sglb != nullptr && sglb->music == nullptr) {
        sglb->music = this;
        FrameHookTable().musicTicker = &TickMusic;
    }
}

CMilesMusic::~CMilesMusic()
{
    // The device must close here: the sequence and the bank use images that the base destructor
    // gives up with m_pFile, and the base may then close the digital driver they run on.
    CloseMusicDevice();
    m_jukeboxTracks->KillAllData();
    --m_ulObjectCounter;
    if (sglb != nullptr && (sglb->music == this || m_ulObjectCounter == 0)) {
        sglb->music = nullptr;
        FrameHookTable().musicTicker = nullptr;
    }
}

// Touches nothing but the flag, so m_musicState and m_atEnd change only in the code that polls it.
void CMilesMusic::OnStreamEnd(platform::HSTREAM stream)
{
    auto* music = reinterpret_cast<CMilesMusic*>(platform::AIL_stream_user_data(stream, 0));
    if (music != nullptr)
        music->m_endReached.store(true, std::memory_order_release);
}

void CMilesMusic::OnSequenceEnd(platform::HSEQUENCE sequence)
{
    auto* music = reinterpret_cast<CMilesMusic*>(platform::AIL_sequence_user_data(sequence, 0));
    if (music != nullptr)
        music->m_endReached.store(true, std::memory_order_release);
}

// Passing 0 clears only the mark; the play state stays as it was.
void CMilesMusic::SetAtEnd(int atEnd)
{
    m_atEnd = atEnd;
    if (atEnd)
        m_musicState = StateStopped;
}

void CMilesMusic::CloseMidi()
{
    if (m_sequence != nullptr) {
        // Unregistering comes first so that no end report arrives for a handle that is being
        // released.
        platform::AIL_register_sequence_callback(m_sequence, nullptr);
        platform::AIL_release_sequence_handle(m_sequence);
        m_sequence = nullptr;
    }
    if (m_midiDriver != nullptr) {
        // A bank device on the same driver keeps it until the bank closes.
        platform::AIL_close_XMIDI_driver(m_midiDriver);
        // Both members may name the same driver; clearing this one keeps CloseBank from closing it
        // a second time.
        if (m_bankMidiDriver == m_midiDriver)
            m_bankMidiDriver = nullptr;
        m_midiDriver = nullptr;
    }
}

void CMilesMusic::CloseBank()
{
    if (m_bankDevice != nullptr) {
        if (m_loadedBank != 0)
            platform::AIL_DLS_unload(m_bankDevice, m_loadedBank);
        m_loadedBank = 0;
        platform::AIL_DLS_compact(m_bankDevice);
        platform::AIL_DLS_close(m_bankDevice, 2);
        m_bankDevice = nullptr;
    }
    if (m_bankMidiDriver != nullptr) {
        platform::AIL_midiOutClose(m_bankMidiDriver);
        m_bankMidiDriver = nullptr;
    }
}

void CMilesMusic::CloseStream()
{
    if (m_stream != nullptr) {
        platform::AIL_register_stream_callback(m_stream, nullptr);
        platform::AIL_close_stream(m_stream);
        m_stream = nullptr;
    }
}

void CMilesMusic::CloseMusicDevice()
{
    CloseMidi();
    CloseBank();
    CloseStream();
    m_deviceOpen = 0;
    m_loaded = 0;
}

// Closes whatever was open, then opens what the mode needs and returns nonzero on success. With a
// bank, success takes both a MIDI driver and a bank device on it; a MIDI driver alone is not
// enough.
int CMilesMusic::OpenMusicDevice(DeviceMode mode, char const* streamName)
{
    if (m_hDigDriver == nullptr)
        return 0;
    CloseMusicDevice();
    if (mode == DeviceMode::Stream) {
        if (streamName == nullptr)
            return 0;
        m_stream = platform::AIL_open_stream(m_hDigDriver, streamName, 0);
        m_deviceOpen = m_stream != nullptr;
        return m_deviceOpen;
    }
    // Tries flags 0 and then 1, stopping at the first driver that opens.
    for (uint32_t flags = 0; flags < 2 && m_midiDriver == nullptr; ++flags)
        m_midiDriver = platform::AIL_open_XMIDI_driver(m_hDigDriver, flags);
    if (mode == DeviceMode::Midi) {
        m_deviceOpen = m_midiDriver != nullptr;
        return m_deviceOpen;
    }
    if (m_midiDriver != nullptr) {
        m_bankDevice = platform::AIL_DLS_open(
            m_midiDriver, m_hDigDriver, nullptr, 0, CMiles::GetRate(), CMiles::GetBits(), CMiles::GetChannels());
        if (m_bankDevice != nullptr) {
            m_bankMidiDriver = m_midiDriver;
            m_deviceOpen = 1;
            return 1;
        }
    }
    // Either no driver opened or the bank device refused it. Each flag value now gets a fresh
    // driver, and one that cannot carry the bank device is closed before the next try.
    CloseMidi();
    for (uint32_t flags = 0; flags < 2 && m_bankDevice == nullptr; ++flags) {
        platform::HMDIDRIVER second = platform::AIL_open_XMIDI_driver(m_hDigDriver, flags);
        if (second == nullptr)
            continue;
        m_bankDevice = platform::AIL_DLS_open(
            second, m_hDigDriver, nullptr, 0, CMiles::GetRate(), CMiles::GetBits(), CMiles::GetChannels());
        if (m_bankDevice == nullptr) {
            platform::AIL_midiOutClose(second);
        } else {
            // Both members name the one driver, as on the first path; CloseMidi compares them to
            // close it once.
            m_midiDriver = second;
            m_bankMidiDriver = second;
            // The bank device holds the driver; the music holds it too.
        }
    }
    m_deviceOpen = m_bankDevice != nullptr;
    return m_deviceOpen;
}

int32_t CMilesMusic::Load(char const* fileName)
{
    Stop();
    if (fileName == nullptr)
        return 0;
    // The same file, whatever the case of its name, is rewound on the open device instead of
    // loaded again, so its volume and loop count stay as they were.
    if (m_loaded && m_fileName != nullptr && strcasecmp(m_fileName.get(), fileName) == 0) {
        Rewind();
        m_musicState = StateReady;
        m_atEnd = 0;
        return 1;
    }
    m_fileName = CopyText(fileName);
    // An end left over from the previous music would otherwise stop the new one at the next tick.
    m_endReached.store(false, std::memory_order_release);
    bool opened = false;
    // Streams bypass the cache and are opened by name. Other files go through it, where standard
    // MIDI has already become XMIDI, so the one type check admits both.
    if (IsStreamName(fileName)) {
        opened = OpenMusicDevice(DeviceMode::Stream, fileName) != 0;
    } else if (CMiles::Load(fileName) && m_pFile->GetFileType() == platform::AILFILETYPE_XMIDI) {
        bool const withBank = m_pFile->GetImageBuddy() != nullptr;
        opened = OpenMusicDevice(withBank ? DeviceMode::MidiWithBank : DeviceMode::Midi, nullptr) != 0;
        if (opened) {
            m_sequence = platform::AIL_allocate_sequence_handle(m_midiDriver);
            opened = m_sequence != nullptr;
        }
        if (opened && withBank) {
            // The bank is loaded from the cached image, which m_pFile keeps referenced.
            m_loadedBank = platform::AIL_DLS_load_memory(
                m_bankDevice, m_pFile->GetImageBuddy(), m_pFile->GetImageSizeBuddy(), 0);
            opened = m_loadedBank != 0;
            if (opened)
                platform::AIL_DLS_compact(m_bankDevice);
        }
        opened = opened && platform::AIL_init_sequence(m_sequence, m_pFile->GetImage(), m_pFile->GetImageSize(), 0) > 0;
    }
    // Failures of any kind end here: partly opened devices are closed, and with the name gone the
    // shortcut above cannot match a file that did not load.
    if (!opened) {
        CloseMusicDevice();
        m_fileName.reset();
        return 0;
    }
    // Must be set before SetVolume, which does nothing while m_loaded is 0.
    m_loaded = m_deviceOpen;
    if (m_jukeboxOn && m_jukeboxHasTracks)
        SetVolume(static_cast<int32_t>(m_jukeboxVolume));
    else
        SetLoopCount(0);
    // The object goes into slot 0 before the callback is registered, because the callback finds
    // its object there.
    if (m_stream != nullptr) {
        platform::AIL_set_stream_user_data(m_stream, 0, reinterpret_cast<intptr_t>(this));
        platform::AIL_register_stream_callback(m_stream, &CMilesMusic::OnStreamEnd);
    } else {
        platform::AIL_set_sequence_user_data(m_sequence, 0, reinterpret_cast<intptr_t>(this));
        platform::AIL_register_sequence_callback(m_sequence, &CMilesMusic::OnSequenceEnd);
    }
    m_musicState = StateReady;
    m_atEnd = 0;
    return 1;
}

int32_t CMilesMusic::Start(int loop, int wait)
{
    if (!m_loaded)
        return 0;
    // Music at its end reports success but does not start; Load or Rewind has to clear m_atEnd
    // first.
    if (m_musicState == StatePlaying || m_atEnd)
        return 1;
    if (m_stream != nullptr)
        platform::AIL_start_stream(m_stream);
    else if (m_sequence != nullptr)
        platform::AIL_start_sequence(m_sequence);
    else
        return 0;
    m_endReached.store(false, std::memory_order_release);
    m_musicState = StatePlaying;
    // The loop argument serves only to refuse the wait, since looping music may not end; the loop
    // count itself is set through SetLoopCount.
    if (wait && !loop) {
        while (IsPlaying()) {
            // A nonzero result from the handler ends the wait early, with the music still playing.
            if (xHandler() != 0)
                break;
            // Not every music object is the one the frame handler ticks.
            if (m_endReached.exchange(false, std::memory_order_acq_rel))
                SetAtEnd(1);
        }
    }
    return 1;
}

int32_t CMilesMusic::Pause()
{
    if (!m_loaded || !HasSequenceOrStream())
        return 0;
    if (m_musicState != StatePlaying)
        return 1;
    if (m_stream != nullptr)
        platform::AIL_pause_stream(m_stream, 1);
    else
        platform::AIL_stop_sequence(m_sequence);
    // StateReady stands for freshly loaded as well as paused music, and it is the only state from
    // which Resume acts.
    m_musicState = StateReady;
    return 1;
}

int32_t CMilesMusic::Resume()
{
    if (!m_loaded || !HasSequenceOrStream())
        return 0;
    if (m_musicState != StateReady || m_atEnd)
        return 1;
    if (m_stream != nullptr)
        platform::AIL_pause_stream(m_stream, 0);
    else
        platform::AIL_resume_sequence(m_sequence);
    m_musicState = StatePlaying;
    return 1;
}

int32_t CMilesMusic::Stop()
{
    if (m_musicState == StateStopped)
        return 1;
    // While the jukebox has tracks, a stop in mid-track reports success but leaves the music
    // running.
    if (m_jukeboxOn && m_jukeboxHasTracks && !m_atEnd)
        return 1;
    if (!m_loaded || !HasSequenceOrStream())
        return 0;
    if (m_stream != nullptr) {
        platform::AIL_pause_stream(m_stream, 1);
        platform::AIL_set_stream_ms_position(m_stream, 0);
    } else {
        platform::AIL_end_sequence(m_sequence);
    }
    m_musicState = StateStopped;
    return 1;
}

int32_t CMilesMusic::IsPlaying() { return m_loaded && m_musicState == StatePlaying ? 1 : 0; }

int32_t CMilesMusic::Rewind()
{
    if (!m_loaded)
        return 0;
    // The play state is left alone: playing music goes on from the start, and music that had ended
    // stays stopped until Start.
    SetPosition(0);
    m_atEnd = 0;
    m_endReached.store(false, std::memory_order_release);
    return 1;
}

int32_t CMilesMusic::SetVolume(int32_t volume)
{
    if (!m_loaded)
        return 0;
    if (m_stream != nullptr) {
        platform::HSAMPLE sample = platform::AIL_stream_sample_handle(m_stream);
        float level = 0.0f;
        float pan = 0.5f;
        // The setter takes level and pan together, so the current pan is read first and handed
        // back unchanged.
        platform::AIL_sample_volume_pan(sample, &level, &pan);
        platform::AIL_set_sample_volume_pan(sample, sound::VolumeToLevel(volume), pan);
        return 1;
    }
    if (m_sequence == nullptr)
        return 0;
    // Sequences take 0 to 127, so 255 becomes 127 and GetVolume reports 254; likewise 101 becomes
    // 50 and reads back as 100.
    platform::AIL_set_sequence_volume(m_sequence, std::clamp(volume / 2, 0, 127), 0);
    return 1;
}

int32_t CMilesMusic::GetVolume()
{
    if (!m_loaded)
        return 0;
    if (m_stream != nullptr) {
        float level = 0.0f;
        platform::AIL_sample_volume_pan(platform::AIL_stream_sample_handle(m_stream), &level, nullptr);
        return sound::LevelToVolume(level);
    }
    return m_sequence != nullptr ? platform::AIL_sequence_volume(m_sequence) * 2 : 0;
}

int32_t CMilesMusic::SetLoopCount(int32_t count)
{
    // The jukebox forces a single pass because JukeboxStep waits for the track to end. A request
    // for 5 gives 1 with the jukebox running and 5 without; a negative count becomes 0.
    int32_t const loops = m_jukeboxOn && m_jukeboxHasTracks ? 1 : std::max(0, count);
    if (m_stream != nullptr)
        platform::AIL_set_stream_loop_count(m_stream, loops);
    else if (m_sequence != nullptr)
        platform::AIL_set_sequence_loop_count(m_sequence, loops);
    else
        return 0;
    return 1;
}

int32_t CMilesMusic::GetLoopCount()
{
    if (!m_loaded)
        return 0;
    if (m_stream != nullptr)
        return platform::AIL_stream_loop_count(m_stream);
    return m_sequence != nullptr ? platform::AIL_sequence_loop_count(m_sequence) : 0;
}

int32_t CMilesMusic::GetStatus()
{
    if (!m_loaded)
        return 0;
    if (m_stream != nullptr)
        return static_cast<int32_t>(platform::AIL_stream_status(m_stream));
    return m_sequence != nullptr ? static_cast<int32_t>(platform::AIL_sequence_status(m_sequence)) : 0;
}

int32_t CMilesMusic::GetPosition()
{
    if (!m_loaded)
        return 0;
    int32_t current = 0;
    if (m_stream != nullptr)
        platform::AIL_stream_ms_position(m_stream, nullptr, &current);
    else if (m_sequence != nullptr)
        platform::AIL_sequence_ms_position(m_sequence, nullptr, &current);
    return current;
}

int32_t CMilesMusic::SetPosition(int32_t milliseconds)
{
    if (!m_loaded)
        return 0;
    if (m_stream != nullptr)
        platform::AIL_set_stream_ms_position(m_stream, milliseconds);
    else if (m_sequence != nullptr)
        platform::AIL_set_sequence_ms_position(m_sequence, milliseconds);
    else
        return 0;
    return 1;
}

void CMilesMusic::HandleAppFocus()
{
    if (!m_bMuteWhenFocusLost || glb == nullptr || glb->screenBase == nullptr)
        return;
    bool const active = s_applicationActive != nullptr ? s_applicationActive() : Render::Instance().IsApplicationActive();
    // The first call only records the starting point; later calls act on changes alone.
    if (!s_focus.started) {
        s_focus.started = true;
        s_focus.prevActiveApp = active;
        s_focus.prevMasterVolume = GetMasterVolume();
        return;
    }
    if (active == s_focus.prevActiveApp)
        return;
    s_focus.prevActiveApp = active;
    if (!active) {
        // The volume is read before it is set to 0, and the music state before Pause turns playing
        // into ready; in the other order, regaining focus would restore silence and resume
        // nothing.
        s_focus.prevMasterVolume = GetMasterVolume();
        SetMasterVolume(0);
        s_focus.prevMusicState = m_musicState;
        if (m_musicState == StatePlaying)
            Pause();
    } else {
        SetMasterVolume(s_focus.prevMasterVolume);
        if (s_focus.prevMusicState == StatePlaying)
            Resume();
    }
}

void CMilesMusic::Ticker()
{
    HandleAppFocus();
    // The flag is consumed before the jukebox part, so a track that ended since the last tick
    // already counts as ended in this tick's step.
    if (m_endReached.exchange(false, std::memory_order_acq_rel))
        SetAtEnd(1);
    int32_t const frameTime = glb != nullptr ? glb->minimumFrameTime : 0;
    bool step = false;
    if (frameTime > 0) {
        // With a frame time of 40 the countdown is set to 2000 / 40 = 50, so a step comes every 51
        // ticks; a frame time above 2000 gives 0 and a step on every tick.
        if (m_tickerCountdown == 0) {
            m_tickerCountdown = JukeboxIntervalMs / static_cast<uint32_t>(frameTime);
            step = true;
        } else {
            --m_tickerCountdown;
        }
    } else if (!m_jukeboxClockStarted || m_jukeboxClock.Elapsed() >= JukeboxIntervalMs) {
        // Without a frame time the frames cannot be counted: the clock paces the jukebox.
        m_jukeboxClockStarted = true;
        m_jukeboxClock.Update();
        step = true;
    }
    if (step && m_jukeboxOn && m_jukeboxHasTracks)
        JukeboxStep();
}

// Makes at most one move per call, so noticing the end, loading and starting fall on separate
// steps of Ticker's pacing.
void CMilesMusic::JukeboxStep()
{
    switch (s_jukeboxStep) {
    case 0:
        if (m_atEnd)
            s_jukeboxStep = 1;
        break;
    case 1: {
        int32_t const count = m_jukeboxTracks->GetNumNodes();
        // The index wraps: with 3 tracks, 2 is followed by 0. An empty list gives -1 and no track.
        // With a single track the same name comes up again, and Load just rewinds it.
        m_jukeboxTrack = count > 0 ? (m_jukeboxTrack + 1) % count : -1;
        auto const* track = m_jukeboxTrack >= 0
            ? static_cast<char const*>(m_jukeboxTracks->Get(static_cast<uint32_t>(m_jukeboxTrack)))
            : nullptr;
        // Start only acts on music that is not at its end.
        s_jukeboxStep = track != nullptr && Load(track) ? 2 : 3;
        break;
    }
    case 2:
        s_jukeboxStep = Start(0, 0) ? 0 : 3;
        break;
    default:
        break;
    }
}

int32_t CMilesMusic::SetExtraMusicPath(char const* path)
{
    if (path == nullptr)
        return 0;
    // The same folder is not scanned again, so files added to it since the last call are not
    // picked up.
    if (m_extraMusicPath != nullptr && strcasecmp(m_extraMusicPath.get(), path) == 0)
        return 1;
    m_jukeboxTracks->KillAllData();
    m_extraMusicPath = CopyText(path);
    for (char const* pattern : { "*.mp3", "*.mid", "*.xmi" })
        xAddFolderContent(m_jukeboxTracks.get(), path, pattern, 1, 0, 1);
    m_jukeboxHasTracks = m_jukeboxTracks->GetNumNodes() > 0;
    // The jukebox adds 1 before it picks a track, so -1 makes it begin with track 0.
    m_jukeboxTrack = -1;
    if (m_jukeboxHasTracks && m_jukeboxOn)
        Load(nullptr);
    return 1;
}

void CMilesMusic::SetJukebox(int on)
{
    // Compares the two as on or off, so 1 followed by 2 changes nothing.
    if ((on != 0) == (m_jukeboxOn != 0))
        return;
    // Set before the loads below, because Load depends on it: while it is on and there are tracks,
    // the Stop inside Load leaves a running track alone, and a loaded file takes the jukebox
    // volume.
    m_jukeboxOn = on;
    if (on && m_jukeboxHasTracks)
        Load(nullptr);
    else if (m_switchBackFileName != nullptr)
        Load(m_switchBackFileName.get());
}
