#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CMilesMusic;
class CMilesSample;
class CSampleContainer;
namespace msgcoord {
template<typename T> class SubscriptionHookup;
}

namespace common {

// The process-wide player of the lobby's sound effects and background music.
// Sounds are addressed by name: the names come from sound definition files
// (resource files whose chunk "SoundDefines" holds one item per sound: the
// keyword is the name, the first value the sound file) or are registered one
// by one with LoadFile. Each definition file owns a block of 10000 sample
// ids from 1000000 upward; the sounds registered one by one get ids from
// 3000000 upward. A file that fails to load gives back its ids and samples;
// a file of more sounds than its block fails. A name is looked up in the
// files in load order; the first match wins.
//
// One background music (a digital file, told by ".mp3", ".mus", ".ogg" or
// ".wav" in its name, or else MIDI) loops while sound is enabled and music is
// allowed, pauses while a game holds it off ("GameExecuter.GameLoading",
// "SoundPlayer.MuteLobbyMusic" until "GameExecuter.GameLoadFailed",
// "GameExecuter.GameExited" or "SoundPlayer.UnmuteLobbyMusic", unless that
// message carries "PPSessionLimitExceeded"), and can be muted while the
// program has no focus. Sound stays silent from Init until Enable(true).
// Main thread only.
class SoundPlayer {
public:
    // Longer sound names and file paths are refused: they come from the
    // installation's files.
    static constexpr size_t kMaxNameLength = 255;
    static constexpr size_t kMaxPathLength = 255;
    static constexpr uint32_t kFirstDefineFileId = 1000000;
    static constexpr uint32_t kDefineFileIdBlock = 10000;
    static constexpr uint32_t kLooseFileId = 3000000;

    // One named sound: its key in the container.
    class Sample {
    public:
        Sample(std::string name, uint32_t id)
            : m_name(std::move(name))
            , m_id(id)
        {
        }
        virtual ~Sample() = default;
        [[nodiscard]] std::string const& Name() const { return m_name; }
        [[nodiscard]] uint32_t Id() const { return m_id; }

    private:
        std::string m_name;
        uint32_t m_id;
    };

    // The sounds of one definition file (the empty name: those registered
    // one by one), in load order.
    class DefineFile {
    public:
        DefineFile(std::string name, uint32_t firstId)
            : m_name(std::move(name))
            , m_nextId(firstId)
        {
        }
        virtual ~DefineFile() = default;
        DefineFile(DefineFile const&) = delete;
        DefineFile& operator=(DefineFile const&) = delete;

        // Reads the file and loads its sounds into `container`. A duplicate
        // name or more sounds than an id block holds fail the whole file; a
        // sound file that cannot be loaded is left out (logged) and the rest
        // load. False (logged) on failure.
        bool Load(CSampleContainer& container);
        // Takes this file's samples out of `container` and forgets them.
        void Release(CSampleContainer& container);
        [[nodiscard]] Sample const* Find(std::string const& name) const;
        // Records the sound under the next id once the container holds it.
        bool Add(CSampleContainer& container, std::string const& name, std::string const& path, char const* caller);
        [[nodiscard]] std::string const& Name() const { return m_name; }
        [[nodiscard]] size_t Count() const { return m_samples.size(); }

    private:
        std::vector<std::unique_ptr<Sample>> m_samples;
        std::string m_name;
        uint32_t m_nextId;
    };

    static SoundPlayer& Instance();
    virtual ~SoundPlayer();
    // The subscriptions and the sound objects are this object's own.
    SoundPlayer(SoundPlayer const&) = delete;
    SoundPlayer& operator=(SoundPlayer const&) = delete;

    // Makes the container and the music objects; silent until Enable. False
    // when initialised already or a music object cannot be made.
    bool Init();
    void Enable(bool enable);
    [[nodiscard]] bool IsEnabled() const { return m_enabled; }
    void BackgroundMusicEnabled(bool allowed);
    void SetMuteWhenLostFocus(int mute);

    bool LoadDefineFile(std::string path);
    // Forgets the file's names; its samples stay loaded but cannot be named.
    bool UnloadDefineFile(std::string path);
    bool LoadFile(std::string const& name, std::string const& path);
    // Loads, without starting, the one background music; false for an empty
    // or too long path, when a music is loaded already or it cannot load.
    bool LoadBackgroundMusic(std::string path);

    // False for an unknown name. With restart false a playing sound is left
    // alone; otherwise a playing sound starts another, overlapping instance.
    // With wait (and no loop) it returns when the sound ended, running the
    // frame handler meanwhile.
    bool Play(std::string name, bool restart, bool loop, bool wait);
    void Stop(std::string name);
    // Once per business tick: mutes digital music while the program has no
    // focus (checked about every two seconds).
    void Tick();

    bool AddTypeVolume(char const* type, int32_t volume);
    // Sets the type volume of every extra container, then of the own one.
    bool SetTypeVolume(char const* type, int32_t volume);
    // Containers of other components whose type volumes follow this
    // player's; not owned, removed before they go.
    void AddSampleContainer(CSampleContainer* container);
    void RemoveSampleContainer(CSampleContainer* container);

    // Switches the container off and deletes every sound object; the
    // switches stay.
    void Exit();
    // Null before Init and after Exit.
    [[nodiscard]] CMilesSample* GetBackgroundMusicSample() const { return m_digitalMusic.get(); }

    // The numeric id a name plays under, for tests and tools; 0 when unknown.
    [[nodiscard]] uint32_t FindId(std::string const& name) const;
    // The sample a name plays, for tests and tools; null when unknown. It
    // lives until its file is released or the player exits.
    [[nodiscard]] CMilesSample* FindSound(std::string const& name) const;

protected:
    // Instance makes the process's player; tests make players of their own.
    SoundPlayer();

private:
    DefineFile* FindDefineFile(std::string const& path);
    [[nodiscard]] Sample const* FindSample(std::string const& name) const;
    void UpdateLobbyMusic();
    void HandleAppFocus();
    void StartMusic();
    void PauseMusic();
    [[nodiscard]] bool MusicPlaying() const;

    void OnDisableBackgroundMusic(std::list<std::string> const& arguments);
    void OnEnableBackgroundMusic(std::list<std::string> const& arguments);

    std::unique_ptr<msgcoord::SubscriptionHookup<SoundPlayer>> m_hookup;
    std::vector<std::unique_ptr<DefineFile>> m_defineFiles;
    std::unique_ptr<CSampleContainer> m_container;
    std::unique_ptr<CMilesMusic> m_midiMusic;
    std::string m_musicPath;
    bool m_musicLoaded { false };
    bool m_muteWhenFocusLost { false };
    bool m_pausedForGame { false };
    bool m_musicAllowed { true };
    std::unique_ptr<CMilesSample> m_digitalMusic;
    bool m_musicIsDigital { false };
    // A MIDI sequence that never ran is started rather than resumed.
    bool m_musicStarted { false };
    bool m_enabled { false };
    std::vector<CSampleContainer*> m_extraContainers;
    uint32_t m_nextDefineFileId { kFirstDefineFileId };

    // The focus check's countdown in ticks and what it remembers.
    uint32_t m_focusCountdown { 0 };
    bool m_focusStarted { false };
    bool m_wasActive { true };
    int32_t m_savedVolume { 0 };
    bool m_wasPlaying { false };
};

} // namespace common
