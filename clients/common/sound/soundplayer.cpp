/*
 * Plays named sounds and one background music on top of the Miles classes. A name is resolved
 * through the loaded definition files to a numeric id, and the sample container does the rest by
 * id; Init has to come before loading, since without a container the load calls return false. The
 * music is either a digital sample or a MIDI sequence, and three flags decide whether it runs:
 * enabled, allowed, and held off by a game. Messages change the last one, the setters the other
 * two. Tick has to be called regularly for the focus check to work.
 */
#include "common/sound/soundplayer.h"

#include "common/business/gamestartupcomm/gameexecutermessages.h"
#include "groundwork/core/globals.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/sound/milesmusic.h"
#include "groundwork/sound/milessample.h"
#include "groundwork/sound/samplecontainer.h"
#include "groundwork/text/stringhelpers.h"

#include <algorithm>

static ox::log::Log const log("common.soundplayer");

namespace common {

namespace {

    constexpr char const* kChunk = "SoundDefines";
    constexpr uint32_t kContainerPause = 110;
    constexpr int32_t kSamplePlaying = 4;
    constexpr uint32_t kFocusIntervalMs = 2000;

    std::string Mapped(std::string const& path) { return LanguageHandler::Instance().GetLanguageFilename(path); }

    // The extension may stand anywhere in the path and in any case: "Lobby.OGG" is digital,
    // "lobby.mid" is MIDI.
    bool IsDigitalMusic(std::string const& path)
    {
        std::string const lower = MakeLowerCase(path.c_str());
        for (char const* extension : { ".mp3", ".mus", ".ogg", ".wav" })
            if (lower.find(extension) != std::string::npos)
                return true;
        return false;
    }

    bool CarriesSessionLimit(std::list<std::string> const& arguments)
    {
        return std::find(arguments.begin(), arguments.end(), "PPSessionLimitExceeded") != arguments.end();
    }

} // namespace

// A failure part way leaves the sounds added so far in the container, so the caller has to call
// Release before dropping this object.
bool SoundPlayer::DefineFile::Load(CSampleContainer& container)
{
    CResData document;
    if (!document.Load(Mapped(m_name).c_str()))
        return log.Error("DefineFile::Load: Failed to load xrs-file(%s)", m_name.c_str());
    if (!document.EnterChunk(kChunk, false))
        return log.Error("DefineFile::Load: Invalid sound-defines xrs-file(%s) unable to enter chunk \"%s\"",
            m_name.c_str(), kChunk);
    document.RestartMode(0);
    for (bool more = document.FirstItem() != 0; more; more = document.NextItem(0) != 0) {
        char const* name = document.GetKeyword();
        char const* path = document.GetString(0);
        if (document.IsComment() || !name || !path || document.ItemType() == 2)
            continue;
        // Only this file's own names are compared; the same name in another definition file is
        // accepted.
        if (Find(name))
            return log.Error("DefineFile::Load: Duplicate id(%s) in sound-defines file(%s)", name, m_name.c_str());
        // The ids behind the block are the next file's.
        if (m_samples.size() >= kDefineFileIdBlock)
            return log.Error("DefineFile::Load: More than %u sounds in sound-defines file(%s)",
                static_cast<unsigned>(kDefineFileIdBlock), m_name.c_str());
        // One sound that cannot be had leaves the others playable.
        Add(container, name, path, "DefineFile::Load");
    }
    return true;
}

bool SoundPlayer::DefineFile::Add(
    CSampleContainer& container, std::string const& name, std::string const& path, char const* caller)
{
    if (name.size() > kMaxNameLength)
        return log.Error(
            "%s: Sound name too long(%.32s...) in sound-defines file(%s)", caller, name.c_str(), m_name.c_str());
    if (path.size() > kMaxPathLength)
        return log.Error("%s: Sound file name too long(%.32s...) for sound(%s)", caller, path.c_str(), name.c_str());
    // The container keeps what an id holds already and still reports success.
    if (container.FindSample(m_nextId))
        return log.Error("%s: Sample id %u is taken; sound(%s) not loaded", caller, static_cast<unsigned>(m_nextId),
            name.c_str());
    if (!container.Load(m_nextId, Mapped(path).c_str(), nullptr))
        return log.Error("%s: Unable to load sample(%s)", caller, path.c_str());
    // The id moves on only after a successful load, so sounds that fail leave no gaps: if the
    // first sound gets 1000000 and the second fails, the third gets 1000001.
    m_samples.push_back(std::make_unique<Sample>(name, m_nextId));
    ++m_nextId;
    return true;
}

void SoundPlayer::DefineFile::Release(CSampleContainer& container)
{
    // m_samples is the only record of which ids belong to this file, so it is cleared after the
    // container has let go of them.
    for (auto const& sample : m_samples)
        container.Unload(sample->Id());
    m_samples.clear();
}

SoundPlayer::Sample const* SoundPlayer::DefineFile::Find(std::string const& name) const
{
    for (auto const& sample : m_samples)
        if (sample->Name() == name)
            return sample.get();
    return nullptr;
}

SoundPlayer& SoundPlayer::Instance()
{
    static SoundPlayer player;
    return player;
}

SoundPlayer::SoundPlayer()
    : m_hookup(std::make_unique<msgcoord::SubscriptionHookup<SoundPlayer>>(this))
{
    // The subscriptions hold from construction on, so a game that starts loading before Init
    // already sets the hold on the music.
    m_hookup->Subscribe(messages::kGameExecuterGameLoading, &SoundPlayer::OnDisableBackgroundMusic);
    m_hookup->Subscribe("SoundPlayer.MuteLobbyMusic", &SoundPlayer::OnDisableBackgroundMusic);
    m_hookup->Subscribe(messages::kGameExecuterGameLoadFailed, &SoundPlayer::OnEnableBackgroundMusic);
    m_hookup->Subscribe(messages::kGameExecuterGameExited, &SoundPlayer::OnEnableBackgroundMusic);
    m_hookup->Subscribe("SoundPlayer.UnmuteLobbyMusic", &SoundPlayer::OnEnableBackgroundMusic);
}

SoundPlayer::~SoundPlayer()
{
    // The subscriptions end first, so that no message reaches the handlers while the music objects
    // are being deleted.
    m_hookup.reset();
    Exit();
}

bool SoundPlayer::Init()
{
    if (m_container)
        return false;
    m_container = std::make_unique<CSampleContainer>(kContainerPause);
    m_digitalMusic = std::make_unique<CMilesSample>();
    m_midiMusic = std::make_unique<CMilesMusic>();
    // Matches m_enabled, which starts out false; Enable(true) raises the volume to 255.
    m_midiMusic->SetMasterVolume(0);
    return true;
}

void SoundPlayer::Enable(bool enable)
{
    if (m_midiMusic)
        m_midiMusic->SetMasterVolume(enable ? 255 : 0);
    // The flag has to be set before the update, which reads it to choose between starting and
    // pausing.
    m_enabled = enable;
    UpdateLobbyMusic();
}

void SoundPlayer::BackgroundMusicEnabled(bool allowed)
{
    m_musicAllowed = allowed;
    UpdateLobbyMusic();
}

void SoundPlayer::SetMuteWhenLostFocus(int mute)
{
    // Zero and negative values both count as off here, while CMiles receives the number unchanged.
    m_muteWhenFocusLost = mute > 0;
    CMiles::SetMuteWhenFocusLost(mute);
}

bool SoundPlayer::LoadDefineFile(std::string path)
{
    if (!m_container)
        return false;
    std::string const mapped = Mapped(path);
    if (FindDefineFile(path))
        return log.Error("LoadDefineFile: Already loaded.(%s)", path.c_str());
    // The blocks must stay below the ids of the sounds registered one by one. The last block that
    // fits starts at 2990000 and ends at 2999999; from 1000000 upward that makes room for 200
    // successful loads.
    if (m_nextDefineFileId > kLooseFileId - kDefineFileIdBlock)
        return log.Error("LoadDefineFile: No sample ids left for(%s)", path.c_str());
    auto file = std::make_unique<DefineFile>(mapped, m_nextDefineFileId);
    if (!file->Load(*m_container)) {
        // Left in the container, its samples would answer the next file's ids.
        file->Release(*m_container);
        return false;
    }
    m_defineFiles.push_back(std::move(file));
    // Only a successful load uses up a block. After a failure the next file starts at the same
    // first id, which is why the samples had to be released.
    m_nextDefineFileId += kDefineFileIdBlock;
    return true;
}

bool SoundPlayer::UnloadDefineFile(std::string path)
{
    std::string const mapped = Mapped(path);
    auto const found = std::find_if(
        m_defineFiles.begin(), m_defineFiles.end(), [&mapped](auto const& file) { return file->Name() == mapped; });
    if (found == m_defineFiles.end())
        return false;
    // The samples remain in the container under their ids and the block is not given back, so
    // loading the same file again takes a new block.
    m_defineFiles.erase(found);
    return true;
}

bool SoundPlayer::LoadFile(std::string const& name, std::string const& path)
{
    if (!m_container)
        return false;
    auto loose = std::find_if(
        m_defineFiles.begin(), m_defineFiles.end(), [](auto const& file) { return file->Name().empty(); });
    // The sounds registered one by one share a definition file with an empty name, made on first
    // use. Its place in the list, and so in the lookup order, is fixed at that moment.
    if (loose == m_defineFiles.end()) {
        m_defineFiles.push_back(std::make_unique<DefineFile>(std::string(), kLooseFileId));
        loose = std::prev(m_defineFiles.end());
    }
    bool loaded = false;
    if ((*loose)->Find(name))
        log.Error("LoadFile: Duplicate id(%s) in sound-defines file(%s)", name.c_str(), (*loose)->Name().c_str());
    else
        loaded = (*loose)->Add(*m_container, name, path, "LoadFile");
    if (!loaded)
        return log.Error("LoadFile: Failed to load sample. id(%s), filename(%s)", name.c_str(), path.c_str());
    return true;
}

bool SoundPlayer::LoadBackgroundMusic(std::string path)
{
    if (path.empty() || m_musicLoaded || !m_digitalMusic || !m_midiMusic)
        return false;
    if (path.size() > kMaxPathLength)
        return log.Error("LoadBackgroundMusic: File name too long(%.32s...)", path.c_str());
    // The kind is told from the path as given, before the language mapping, and picks which of the
    // two music objects loads the file.
    bool const digital = IsDigitalMusic(path);
    std::string const mapped = Mapped(path);
    int32_t const loaded = digital ? m_digitalMusic->Load(mapped.c_str()) : m_midiMusic->Load(mapped.c_str());
    if (!loaded)
        return false;
    m_musicIsDigital = digital;
    // Nothing starts here. The music begins with the next Enable, BackgroundMusicEnabled or
    // enabling message that finds it switched on and allowed.
    m_musicLoaded = true;
    m_musicStarted = false;
    m_musicPath = path;
    return true;
}

bool SoundPlayer::Play(std::string name, bool restart, bool loop, bool wait)
{
    Sample const* sample = FindSample(name);
    if (!sample || !m_container)
        return false;
    // Leaving a playing sound alone counts as success. Loop and wait are not applied then, so the
    // call returns at once even with wait set.
    if (!restart && m_container->IsPlaying(sample->Id(), 1))
        return true;
    m_container->Play(sample->Id(), loop ? 1 : 0, wait ? 1 : 0);
    return true;
}

void SoundPlayer::Stop(std::string name)
{
    Sample const* sample = FindSample(name);
    if (sample && m_container && m_container->IsPlaying(sample->Id(), 1))
        m_container->Stop(sample->Id());
}

void SoundPlayer::Tick()
{
    // Stays false until a digital music is loaded, so with MIDI or no music the focus check does
    // not run.
    if (!m_musicIsDigital)
        return;
    if (m_focusCountdown == 0) {
        // A missing or non-positive frame time becomes 1, which keeps the division valid. With 50
        // ms the countdown is 2000 / 50 = 40: forty ticks count it down and the one after them
        // checks again. A frame time above 2000 gives 0, a check on each tick.
        int32_t const frameTime = glb && glb->minimumFrameTime > 0 ? glb->minimumFrameTime : 1;
        m_focusCountdown = kFocusIntervalMs / static_cast<uint32_t>(frameTime);
        HandleAppFocus();
    } else {
        --m_focusCountdown;
    }
}

bool SoundPlayer::AddTypeVolume(char const* type, int32_t volume)
{
    if (!m_container || !type)
        return false;
    // A static call on the container class, so there is no loop over the extra containers as in
    // SetTypeVolume.
    CSampleContainer::AddTypeVolume(type, volume);
    return true;
}

bool SoundPlayer::SetTypeVolume(char const* type, int32_t volume)
{
    if (!m_container || !type)
        return false;
    // The first container that refuses ends the call: those before it keep the new volume, those
    // after it and the player's own container keep the old one.
    for (CSampleContainer* container : m_extraContainers)
        if (!container->SetTypeVolume(type, volume))
            return false;
    return m_container->SetTypeVolume(type, volume) != 0;
}

void SoundPlayer::AddSampleContainer(CSampleContainer* container)
{
    if (container)
        m_extraContainers.push_back(container);
}

void SoundPlayer::RemoveSampleContainer(CSampleContainer* container)
{
    // Takes out one entry; a container that was added twice has to be removed twice.
    auto const found = std::find(m_extraContainers.begin(), m_extraContainers.end(), container);
    if (found != m_extraContainers.end())
        m_extraContainers.erase(found);
}

void SoundPlayer::Exit()
{
    // The container is switched off before anything is deleted. The definition files are dropped
    // without Release because the container goes right after them. All pointers are null
    // afterwards, so the destructor may call this again after an explicit Exit.
    if (m_container)
        m_container->Enable(0);
    m_defineFiles.clear();
    m_container.reset();
    m_digitalMusic.reset();
    m_midiMusic.reset();
}

uint32_t SoundPlayer::FindId(std::string const& name) const
{
    Sample const* sample = FindSample(name);
    // 0 cannot be mistaken for a sound, as the ids start at 1000000.
    return sample ? sample->Id() : 0;
}

CMilesSample* SoundPlayer::FindSound(std::string const& name) const
{
    Sample const* sample = FindSample(name);
    return sample && m_container ? m_container->FindSample(sample->Id()) : nullptr;
}

SoundPlayer::DefineFile* SoundPlayer::FindDefineFile(std::string const& path)
{
    std::string const mapped = Mapped(path);
    for (auto const& file : m_defineFiles)
        if (file->Name() == mapped)
            return file.get();
    return nullptr;
}

SoundPlayer::Sample const* SoundPlayer::FindSample(std::string const& name) const
{
    // The files are searched in the order they were added, so a name in an earlier file hides the
    // same name in a later one.
    for (auto const& file : m_defineFiles)
        if (Sample const* sample = file->Find(name))
            return sample;
    return nullptr;
}

bool SoundPlayer::MusicPlaying() const
{
    if (m_musicIsDigital)
        return m_digitalMusic && m_digitalMusic->IsPlaying();
    return m_midiMusic && m_midiMusic->IsPlaying();
}

void SoundPlayer::StartMusic()
{
    // The digital sample is asked for its own state, whereas MIDI relies on m_musicStarted, which
    // this branch leaves alone.
    if (m_musicIsDigital) {
        if (!m_digitalMusic)
            return;
        if (m_digitalMusic->IsPlaying())
            m_digitalMusic->Resume();
        else
            m_digitalMusic->Start(1, 0);
        return;
    }
    if (!m_midiMusic)
        return;
    // A sequence that never ran has nothing to resume yet.
    if (m_musicStarted)
        m_midiMusic->Resume();
    else
        m_midiMusic->Start(1, 0);
    m_musicStarted = true;
}

void SoundPlayer::PauseMusic()
{
    // Also covers the null case: MusicPlaying is false when the current music object is gone, so
    // the calls below need no check of their own.
    if (!MusicPlaying())
        return;
    if (m_musicIsDigital)
        m_digitalMusic->Pause();
    else
        m_midiMusic->Pause();
}

void SoundPlayer::UpdateLobbyMusic()
{
    // While a game holds the music off, changed switches are only remembered;
    // OnEnableBackgroundMusic reads them when the hold ends.
    if (m_pausedForGame || !m_musicLoaded)
        return;
    if (m_enabled && m_musicAllowed)
        StartMusic();
    else
        PauseMusic();
}

void SoundPlayer::HandleAppFocus()
{
    if (!m_muteWhenFocusLost || !m_digitalMusic)
        return;
    bool const active = Render::Instance().IsApplicationActive();
    // The first look only records the state and volume to compare with; action is taken on a later
    // change of focus.
    if (!m_focusStarted) {
        m_focusStarted = true;
        m_wasActive = active;
        m_savedVolume = m_digitalMusic->GetVolume();
        return;
    }
    // Acts only when the focus changes. Otherwise a second look without focus would save the muted
    // volume 0 over the real one.
    if (active == m_wasActive)
        return;
    m_wasActive = active;
    if (!active) {
        m_savedVolume = m_digitalMusic->GetVolume();
        // Remembers whether the music was really running, so that music already paused for another
        // reason is not resumed when the focus returns. Say the volume was 200 and the music
        // playing: it goes to 0 and pauses, then returns to 200 and resumes.
        m_wasPlaying = m_digitalMusic->GetStatus() == kSamplePlaying;
        m_digitalMusic->SetVolume(0);
        if (m_wasPlaying)
            m_digitalMusic->Pause();
    } else {
        m_digitalMusic->SetVolume(m_savedVolume);
        if (m_wasPlaying)
            m_digitalMusic->Resume();
    }
}

void SoundPlayer::OnDisableBackgroundMusic(std::list<std::string> const&)
{
    if (m_musicLoaded)
        PauseMusic();
    // Set even when no music is loaded, so that music loaded during the game does not start before
    // the game ends.
    m_pausedForGame = true;
}

void SoundPlayer::OnEnableBackgroundMusic(std::list<std::string> const& arguments)
{
    // Returns before the hold is cleared, so the music stays off until an enabling message without
    // this argument arrives.
    if (CarriesSessionLimit(arguments))
        return;
    // Starts the music directly, because UpdateLobbyMusic would return early while m_pausedForGame
    // is still set.
    if (m_musicLoaded && m_enabled && m_musicAllowed)
        StartMusic();
    m_pausedForGame = false;
}

} // namespace common
