#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/sound/miles.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CLList;

// Background music: MIDI (standard or XMIDI, on the process's bank ".\\std.mls"
// when one exists, else on the system's General MIDI sounds) or a compressed
// stream (a name containing ".mp3" or ".mus"). The first music object made
// while the output is open becomes the process's music (sglb->music), whose
// Ticker the frame handler calls once per frame: it mutes all sound while the
// application is in the background and runs the jukebox over the files of an
// extra music folder. Main thread only; the end of the music is noticed on the
// audio thread and taken over by the next Ticker.
class CMilesMusic : public CMiles {
public:
    // Music states.
    static constexpr uint32_t StateReady = 0; // loaded or paused
    static constexpr uint32_t StatePlaying = 1;
    static constexpr uint32_t StateStopped = 2;

    CMilesMusic();
    ~CMilesMusic() override;

    int32_t Load(char const* fileName) override;
    int32_t Start(int loop, int wait) override;
    int32_t Pause() override;
    int32_t Resume() override;
    int32_t Stop() override;
    int32_t IsPlaying() override;
    int32_t SetVolume(int32_t volume) override;
    int32_t SetLoopCount(int32_t count) override;
    int32_t GetStatus() override;
    int32_t GetVolume() override;
    int32_t GetLoopCount() override;
    int32_t GetPosition() override;
    int32_t SetPosition(int32_t milliseconds) override;
    int32_t Rewind();
    // Once per frame: focus handling, the end of the music, the jukebox.
    void Ticker();

    [[nodiscard]] uint32_t GetMusicState() const { return m_musicState; }
    void SetMusicState(uint32_t state) { m_musicState = state; }
    [[nodiscard]] int GetAtEnd() const { return m_atEnd; }
    // Setting it also stops the state.
    void SetAtEnd(int atEnd);

    void SetJukebox(int on);
    [[nodiscard]] int GetJukebox() const { return m_jukeboxOn; }
    void SetJukeboxVolume(uint32_t volume) { m_jukeboxVolume = volume; }
    [[nodiscard]] uint32_t GetJukeboxVolume() const { return m_jukeboxVolume; }
    // Lists the folder's "*.mp3", "*.mid" and "*.xmi" files as the jukebox's
    // tracks. 0 for a null path.
    int32_t SetExtraMusicPath(char const* path);
    [[nodiscard]] char const* GetExtraMusicPath() const { return m_extraMusicPath.get(); }

    // Where the application's activity comes from; without one it is the
    // renderer's window state.
    static void SetApplicationActiveQuery(bool (*query)());

private:
    enum class DeviceMode { Midi = 0, MidiWithBank = 1, Stream = 2 };

    int OpenMusicDevice(DeviceMode mode, char const* streamName);
    void CloseMusicDevice();
    void CloseMidi();
    void CloseBank();
    void CloseStream();
    void HandleAppFocus();
    void JukeboxStep();
    [[nodiscard]] bool HasSequenceOrStream() const { return m_sequence != nullptr || m_stream != nullptr; }
    static void OnStreamEnd(platform::HSTREAM stream);
    static void OnSequenceEnd(platform::HSEQUENCE sequence);

    platform::HMDIDRIVER m_midiDriver { nullptr };
    platform::HMDIDRIVER m_bankMidiDriver { nullptr };
    platform::HDLSDEVICE m_bankDevice { nullptr };
    platform::HSEQUENCE m_sequence { nullptr };
    platform::HDLSFILEID m_loadedBank { 0 };
    platform::HSTREAM m_stream { nullptr };
    int m_deviceOpen { 0 };
    int m_loaded { 0 };
    uint32_t m_musicState { StateStopped };
    int m_atEnd { 0 };
    // Set by the end callbacks on the audio thread; Ticker takes it over.
    std::atomic<bool> m_endReached { false };
    int m_jukeboxHasTracks { 0 };
    std::unique_ptr<CLList> m_jukeboxTracks;
    std::unique_ptr<char[]> m_extraMusicPath;
    int m_jukeboxOn { 0 };
    uint32_t m_jukeboxVolume { 150 };
    std::unique_ptr<char[]> m_fileName;
    std::unique_ptr<char[]> m_switchBackFileName;
    int32_t m_jukeboxTrack { -1 };
    uint32_t m_tickerCountdown { 0 };
    bool m_jukeboxClockStarted { false };
    Tick m_jukeboxClock { true };

    static uint32_t m_ulObjectCounter;
};
